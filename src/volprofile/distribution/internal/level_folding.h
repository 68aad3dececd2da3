#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_FOLDING_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_FOLDING_H

#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Folds the level at `chosen` into its lower neighbour `below` or its upper
// neighbour `above`: the nearer one by price (distances in 64 bits), at equal
// distance the one of larger volume, then the one towards the nearer end of
// the array, and down when that ties too. The receiver widens its range and
// takes the volume; the chosen level is left with volume 0. The three levels
// are fetched above, chosen, below first through bounds-checked access, so a
// missing neighbour (-1 below, the size above) raises the invalid-argument
// exception with nothing changed. Returns the receiver's position.
int FoldLevel(CArray<CSession, CSession &> &levels, int chosen, int below,
              int above);

// One fold found by scanning: the first interior level of smallest volume
// among those with volume != 0 (a negative volume taken whenever the best so
// far is not positive), folded into the nearest levels of volume > 0 on each
// side. With no such interior level the chosen position is 0, which has no
// lower neighbour: the invalid-argument exception, nothing changed.
void FoldSmallestByScan(CArray<CSession, CSession &> &levels);

// Whether every volume is >= 0 and none is NaN: then the scan's choice is
// the smallest (volume, position) among the interior levels of volume > 0,
// and FoldSmallestByHeap makes the same folds.
bool HasOnlyNonNegativeVolumes(const CArray<CSession, CSession &> &levels);

// `iterations` folds as FoldSmallestByScan makes them, for levels with only
// non-negative volumes and at least three levels, in O(log n) each: a heap of
// the interior levels keyed (volume, position) and a list of the levels of
// volume > 0. Raises what the scan raises, at the same fold, with the same
// folds made before it. Raises the memory exception before any fold when its
// tables cannot be had.
void FoldSmallestByHeap(CArray<CSession, CSession &> &levels,
                        long long iterations);

// Whether no interior level has a volume that is subnormal (nonzero and
// below the smallest normal double): FoldSmallestByOctaves needs that.
bool HasOnlyNormalInteriorVolumes(const CArray<CSession, CSession &> &levels);

// FoldSmallestByHeap for levels whose interior volumes are also normal (or
// 0 or infinite): the same folds, the same exception at the same fold, in
// the order of the volumes' octaves, so that the next levels to fold are
// known ahead. Raises the memory exception before any fold when its tables
// cannot be had.
void FoldSmallestByOctaves(CArray<CSession, CSession &> &levels,
                           long long iterations);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_FOLDING_H
