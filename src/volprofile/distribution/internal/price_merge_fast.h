#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_MERGE_FAST_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_MERGE_FAST_H

#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Leaves `levels` exactly as building the price tree, walking it and copying
// the walk back leaves them: one level per price in ascending order, each the
// lowest-indexed level of its price with the highest high, the lowest low and
// the volumes added in index order (later + sum). Strictly ascending levels
// are their own result and are not touched; an empty array loses its buffer.
//
// No tree is built. Few distinct prices are gathered in a hash table; many
// are ordered by a stable radix sort of (price, index) keys. The temporaries
// take at most as many bytes as the tree's node array and the distinct
// levels. Raises the memory exception before anything is changed when they
// cannot be had.
void SortAndMergeLevels(CArray<CSession, CSession &> &levels);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_MERGE_FAST_H
