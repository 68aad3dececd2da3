#ifndef VOLPROFILE_TOOLS_CORE_VOLUME_DECIMALS_H
#define VOLPROFILE_TOOLS_CORE_VOLUME_DECIMALS_H

#include <string_view>

namespace volprofile {
namespace cli {

// The most decimals the table shows a volume with.
constexpr int kMaxVolumeDecimals = 6;

// The decimals a volume's text carries, which the table shows volumes with:
// "12" 0, "12.50" 2, "1.5e3" 0, "25e-3" 3; at most kMaxVolumeDecimals.
int VolumeTextDecimals(std::string_view text);

// The same for a volume known only as a number (a saved profile's level):
// 0 when it is whole, 2 otherwise.
int VolumeValueDecimals(double dVolume);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_VOLUME_DECIMALS_H
