#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_FOLDING_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_FOLDING_H

// The folds behind fnShrink. The words are those of ../GLOSSARY.md.
#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// One fold found by scanning: the first interior level of smallest volume
// among those with volume != 0 (a negative volume taken whenever the best so
// far is not positive), folded into the nearest levels of volume > 0 on each
// side. With no such interior level the chosen position is 0, which has no
// lower neighbour: the invalid-argument exception, nothing changed.
void FoldSmallestByScan(CArray<CSession, CSession &> &levels);

// Whether every volume is >= 0 and none is NaN: then the scan's choice is
// the smallest (volume, position) among the interior levels of volume > 0,
// and FoldSmallestByOctaves makes the same folds.
bool HasOnlyNonNegativeVolumes(const CArray<CSession, CSession &> &levels);

// `iterations` folds as FoldSmallestByScan makes them, for at least three
// levels with only non-negative volumes (subnormal and infinite ones
// included), in the order of the volumes' octaves, so that the next levels to
// fold are known ahead. Raises what the scan raises, at the same fold, with
// the same folds made before it. Raises the memory exception before any fold
// when its tables cannot be had.
void FoldSmallestByOctaves(CArray<CSession, CSession &> &levels,
                           long long iterations);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_FOLDING_H
