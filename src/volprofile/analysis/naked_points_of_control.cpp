// Points of control that no later session's range has reached.
#include <volprofile/analysis/naked_points_of_control.h>

#include <volprofile/platform/exceptions.h>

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
    if (pSessions[i].m_nLow > pSessions[i].m_nHigh) {
      AfxThrowInvalidArgException();
    }
  }
  try {
    // The points of control not reached yet, by price: each session takes
    // out the run its range holds, then adds its own.
    NakedPrices naked;
    for (int j = 0; j < nCount; ++j) {
      const CSessionRange &session = pSessions[j];
      auto it = naked.lower_bound(session.m_nLow);
      while (it != naked.end() && it->first <= session.m_nHigh) {
        pnTouchedBy[it->second.m_nSession] = j;
        it = naked.erase(it);
      }
      pnTouchedBy[j] = -1;
      naked.insert(
          NakedPrices::value_type{session.m_nPointOfControl, FromSession{j}});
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
