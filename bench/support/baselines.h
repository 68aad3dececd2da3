#ifndef VOLPROFILE_BENCH_SUPPORT_BASELINES_H
#define VOLPROFILE_BENCH_SUPPORT_BASELINES_H

#include "inputs.h"

#include <vector>

// What a host would write itself to merge levels by price: each replaces
// `levels` by one level per price in ascending order, the first level of each
// price keeping its fields and taking the highest high, the lowest low and the
// sum of the volumes in arrival order.
namespace bench {

// std::map from price to the merged level.
void MapAggregate(std::vector<Level> &levels);

// std::unordered_map from price to the merged level's slot, then std::sort of
// the distinct levels by price.
void UnorderedAggregate(std::vector<Level> &levels);

// A stable least-significant-digit radix sort of (price, index) keys, then one
// merging pass over the sorted keys.
void RadixAggregate(std::vector<Level> &levels);

} // namespace bench

#endif // VOLPROFILE_BENCH_SUPPORT_BASELINES_H
