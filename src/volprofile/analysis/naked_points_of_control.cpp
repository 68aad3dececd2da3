// Points of control that no later session's range has reached.
#include <volprofile/analysis/naked_points_of_control.h>

#include <volprofile/platform/exceptions.h>

#include <map>
#include <new>

namespace volprofile {

namespace {

// The order of the naked prices. A type of this file, so that the tree's
// instantiation stays inside the library instead of joining its exports.
struct ByPrice {
  bool operator()(int a, int b) const { return a < b; }
};

} // namespace

int FindNakedPointsOfControl(const CSessionRange *pSessions, int nCount,
                             int *pnTouchedBy) {
  if (nCount < 0 || (nCount > 0 && (pSessions == nullptr || pnTouchedBy == nullptr))) {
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
    std::multimap<int, int, ByPrice> naked;
    for (int j = 0; j < nCount; ++j) {
      const CSessionRange &session = pSessions[j];
      auto it = naked.lower_bound(session.m_nLow);
      while (it != naked.end() && it->first <= session.m_nHigh) {
        pnTouchedBy[it->second] = j;
        it = naked.erase(it);
      }
      pnTouchedBy[j] = -1;
      naked.emplace(session.m_nPointOfControl, j);
    }
    int nNaked = 0;
    for (const auto &point : naked) {
      if (point.second != nCount - 1) {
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
