#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_COMPACTION_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_COMPACTION_H

#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Removes every level at a position p for which isRemoved(p) holds, keeping
// the order of the others, in one sweep: the survivors move down once each and
// the tail goes with a single RemoveAt. The result equals removing each run of
// such levels with its own RemoveAt, capacity included (RemoveAt never frees).
// isRemoved(p) is asked once per position, in ascending order, before any
// level at p or above has been overwritten.
template <class IsRemoved>
void RemoveLevelsWhere(CArray<CSession, CSession &> &levels,
                       IsRemoved isRemoved) {
  const int n = levels.GetSize();
  CSession *data = levels.GetData();
  int kept = 0;
  for (int p = 0; p < n; ++p) {
    if (isRemoved(p)) {
      continue;
    }
    if (kept != p) {
      data[kept] = data[p];
    }
    ++kept;
  }
  if (kept < n) {
    levels.RemoveAt(kept, n - kept);
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_COMPACTION_H
