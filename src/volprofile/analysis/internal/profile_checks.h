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

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H
