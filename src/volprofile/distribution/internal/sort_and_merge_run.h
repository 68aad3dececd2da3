#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_SORT_AND_MERGE_RUN_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_SORT_AND_MERGE_RUN_H

#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// What one fnSortAndMerge call shares with the steps it runs.
struct SortAndMergeRun {
  // The call's output array. The tree build sizes it to the number of
  // distinct prices before its first merge, unless the levels are already
  // strictly ascending.
  CArray<CSession, CSession &> *output = nullptr;
  // Set by the tree build when the levels are strictly ascending by price:
  // they are then their own walk, and no output is needed.
  bool ascending = false;
};

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_SORT_AND_MERGE_RUN_H
