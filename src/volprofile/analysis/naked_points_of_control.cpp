// Points of control whose rows no later session's range has reached.
#include <volprofile/analysis/naked_points_of_control.h>

#include <volprofile/platform/exceptions.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <new>

namespace volprofile {

namespace {

// The order of the naked prices and the session of each. Types of this
// file, so that the tree's instantiations stay inside the library instead
// of joining its exports (an unoptimised build emits them out of line).
struct ByPrice {
  bool operator()(int a, int b) const { return a < b; }
};
struct FromSession {
  int m_nSession;
  int m_nTop; // the row's top tick
};
using NakedPrices = std::multimap<int, FromSession, ByPrice>;

} // namespace

int FindNakedPointsOfControl(const CSessionRange *pSessions, int nCount,
                             int *pnTouchedBy) {
  if (nCount < 0 ||
      (nCount > 0 && (pSessions == nullptr || pnTouchedBy == nullptr))) {
    AfxThrowInvalidArgException();
  }
  for (int i = 0; i < nCount; ++i) {
    const CSessionRange &session = pSessions[i];
    if (session.m_nLow > session.m_nHigh ||
        session.m_nPointOfControlTicks < 1 ||
        session.m_nPointOfControl >
            INT_MAX - (session.m_nPointOfControlTicks - 1)) {
      AfxThrowInvalidArgException();
    }
  }
  try {
    // The point of control rows not reached yet, by their low edge: each
    // session takes out those its range overlaps, then adds its own. A row
    // whose low edge lies below the session's low can still reach into it,
    // but only one starting less than the tallest row's height below.
    NakedPrices naked;
    int nTallest = 1;
    for (int j = 0; j < nCount; ++j) {
      const CSessionRange &session = pSessions[j];
      const std::int64_t nFrom =
          std::int64_t{session.m_nLow} - (nTallest - 1);
      auto it = naked.lower_bound(
          static_cast<int>(std::max<std::int64_t>(nFrom, INT_MIN)));
      while (it != naked.end() && it->first <= session.m_nHigh) {
        if (it->second.m_nTop >= session.m_nLow) {
          pnTouchedBy[it->second.m_nSession] = j;
          it = naked.erase(it);
        } else {
          ++it;
        }
      }
      pnTouchedBy[j] = -1;
      nTallest = std::max(nTallest, session.m_nPointOfControlTicks);
      naked.insert(NakedPrices::value_type{
          session.m_nPointOfControl,
          FromSession{j, session.m_nPointOfControl +
                             (session.m_nPointOfControlTicks - 1)}});
    }
    int nNaked = 0;
    for (const auto &point : naked) {
      if (point.second.m_nSession != nCount - 1) {
        ++nNaked;
      }
    }
    return nNaked;
  } catch (const std::bad_alloc &) {
    AfxThrowMemoryException();
  }
  return 0;
}

} // namespace volprofile
