#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_H

// The price tree's procedures behind fnSortAndMerge and its member steps:
// the build (with the merge by price), the walk and the copy back. The words
// are those of ../GLOSSARY.md.
#include <volprofile/containers/array.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Whether the levels are strictly ascending by price (and there is at least
// one): then they are their own walk, the tree a chain of right links.
bool AreOwnWalk(const CArray<CSession, CSession &> &levels);

// from + into, with a fixed choice where both are NaN. The processor then
// returns one of the two, and which one depends on the order in which the
// compiler happens to place the operands; taking `from`'s (quieted) makes
// every path that merges volumes give the same bits.
inline double AddVolumes(double from, double into) {
  if (from != from && into != into) {
    return from + 0.0;
  }
  return from + into;
}

// Merges level `from` into level `into` of the same price: `into` takes the
// higher high, the lower low and the volume AddVolumes(from, into), so that
// every build of the price tree adds alike. `from` and the price of `into`
// stay as they are.
inline void MergeLevelInto(CSession &into, const CSession &from) {
  if (from.m_nHigh > into.m_nHigh) {
    into.m_nHigh = from.m_nHigh;
  }
  if (from.m_nLow < into.m_nLow) {
    into.m_nLow = from.m_nLow;
  }
  into.m_dVolume = AddVolumes(from.m_dVolume, into.m_dVolume);
}

// Builds the price tree over `levels` in linear time: in one pass where all
// prices lie within a window of at most a third as many values as there are
// levels, after a radix sort where they span more values than there are
// levels, and through a table of first indices otherwise. `nodes` holds one
// childless node per level. Afterwards `nodes` is exactly the array that
// placing level 1, 2, ... from the root gives, and each price's levels have
// been merged into its first level in index order, as that placement merges
// them.
//
// The tree of the distinct prices placed in order of first appearance is
// their Cartesian tree: in price order, with the smaller first index above.
// One stack pass over the first indices in price order builds it.
//
// With `walkOrder`, sizes it to the number of distinct prices and lists the
// walk's order in it: ListedIndex(slot k) is the index of the level that the
// walk emits k-th (the first level of the k-th smallest price); without it,
// levels that are their own walk get their chain of right links directly.
// Every allocation comes before the first merge: the memory exception leaves
// `levels` as they were.
void BuildMergedPriceTree(CArray<CSession, CSession &> &levels,
                          CArray<CNode, CNode &> &nodes,
                          CArray<CSession, CSession &> *walkOrder);

// The index of the level that a slot of the walk order names. The walk order
// lives in the output array itself, whose slots the gather then overwrites:
// a separate list would add 4 bytes per distinct price to the peak memory,
// which is exactly the node array and the distinct levels.
inline int &ListedIndex(CSession &slot) { return slot.m_nPrice; }

// Emits the subtree of `nodes` rooted at `node` in price order (left subtree,
// node, right subtree) into `out` from slot `count` on, advancing `count`.
// A node at or beyond the number of levels ends its chain. Accesses are
// bounds-checked: a bad index raises the invalid-argument exception; a stack
// that cannot grow raises the memory exception.
void WalkPriceTree(const CArray<CNode, CNode &> &nodes,
                   const CArray<CSession, CSession &> &levels, int node,
                   CArray<CSession, CSession &> &out, int &count);

// The walk's output when its order is listed: for each slot k of `out`,
// copies level ListedIndex(out[k]) of `levels` (its data fields, as the
// assignment does) into slot k. The listed indices must be valid levels.
void EmitListedLevels(const CArray<CSession, CSession &> &levels,
                      CArray<CSession, CSession &> &out);

// Makes `levels` an element-wise copy of `out`, as Copy does (SetSize, then
// the data fields of each element), without a call per element.
void CopyLevelsBack(CArray<CSession, CSession &> &levels,
                    const CArray<CSession, CSession &> &out);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_H
