#ifndef VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H
#define VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H

#include <volprofile/distribution/session_array.h>

namespace volprofile {
namespace internal {

// The total volume of a profile that the analysis can read: non-empty,
// strictly ascending prices, every volume finite and not negative, and a
// positive total. Raises the invalid-argument exception otherwise.
double CheckedTotalVolume(CSessionArray &profile);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_INTERNAL_PROFILE_CHECKS_H
