// Shrinking to a target number of levels: fnShrink.
#include <volprofile/distribution/internal/level_folding.h>
#include <volprofile/distribution/internal/levels.h>
#include <volprofile/distribution/session_array.h>

namespace {

// Makes the folds in the order of the volumes' octaves where that gives the
// scan's folds. False when it does not apply or its tables cannot be had (before any
// fold): the scan, which needs no memory, then makes them.
bool FoldInVolumeOrder(CArray<CSession, CSession &> &levels,
                       long long iterations) {
  if (levels.GetSize() < 3 ||
      !volprofile::internal::HasOnlyNonNegativeVolumes(levels)) {
    return false;
  }
  try {
    volprofile::internal::FoldSmallestByOctaves(levels, iterations);
  } catch (CMemoryException *exception) {
    exception->Delete();
    return false;
  }
  return true;
}

} // namespace

int CSessionArray::fnShrink(int nCount) {
  const int n = m_arrSession.GetSize();
  // Counted in 64 bits: a target far below 0 would overflow the difference.
  const long long nIterations = static_cast<long long>(n) - nCount;
  if (nIterations > 0 && !FoldInVolumeOrder(m_arrSession, nIterations)) {
    for (long long i = 0; i < nIterations; ++i) {
      volprofile::internal::FoldSmallestByScan(m_arrSession);
    }
  }
  const CSession *pLevels = m_arrSession.GetData();
  volprofile::internal::RemoveLevelsWhere(
      m_arrSession, [pLevels](int p) { return pLevels[p].m_dVolume == 0; });
  return 1;
}
