#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_BUILD_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_BUILD_H

#include <volprofile/containers/array.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

struct SortAndMergeRun;

// Whether the levels are strictly ascending by price (and there is at least
// one): then they are their own walk, the tree a chain of right links.
bool AreOwnWalk(const CArray<CSession, CSession &> &levels);

// Builds the price tree over `levels` in linear time: in one pass where all
// prices lie within a window of at most a third as many values as there are
// levels, after a radix sort where they span more values than there are
// levels, and through a table of first indices otherwise, with a chain of
// right links for levels that are their own walk. `nodes` holds one childless
// node per level. Afterwards `nodes` is exactly the array that placing level
// 1, 2, ... from the root gives, and each price's levels have been merged into
// its first level in index order, as that placement merges them.
//
// The tree of the distinct prices placed in order of first appearance is
// their Cartesian tree: in price order, with the smaller first index above.
// One stack pass over the first indices in price order builds it.
//
// With a run, sizes the run's output to the number of distinct prices and
// lists the walk's order in it (see SortAndMergeRun). Every allocation comes
// before the first merge: the memory exception leaves `levels` as they were.
void BuildMergedPriceTree(CArray<CSession, CSession &> &levels,
                          CArray<CNode, CNode &> &nodes, SortAndMergeRun *run);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_BUILD_H
