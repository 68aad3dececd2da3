#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_SORT_AND_MERGE_RUN_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_SORT_AND_MERGE_RUN_H

#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// What one fnSortAndMerge call shares with the steps it runs.
struct SortAndMergeRun {
  // The call's output array. The tree build sizes it to the number of
  // distinct prices before its first merge.
  CArray<CSession, CSession &> *output = nullptr;
  // Set by the tree build when it has listed the walk's order in the output:
  // slot k's m_nPrice holds the index of the level that the walk of the tree
  // emits k-th (the first level of the k-th smallest price).
  bool listed = false;
};

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_SORT_AND_MERGE_RUN_H
