#ifndef VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H
#define VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H

#include <volprofile/distribution/session_array.h>

namespace volprofile {
namespace internal {

// Raises the invalid-argument exception unless the profile is in merged
// form: non-empty, strictly ascending prices, every volume finite and not
// negative.
void CheckMergedLevels(CSessionArray &profile);

// The total volume of a profile that the analysis can read: in merged form
// (CheckMergedLevels) with a positive, finite total. Raises the
// invalid-argument exception otherwise.
double CheckedTotalVolume(CSessionArray &profile);

// Raises the invalid-argument exception unless nTicksPerRow is at least 1 and
// the levels are a grid as BuildRowGrid lays it out: non-empty, contiguous
// rows nTicksPerRow ticks apart, the first at a multiple of nTicksPerRow, the
// last ending within the int range. The volumes are not read.
void CheckRowGrid(CSessionArray &grid, int nTicksPerRow);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H
