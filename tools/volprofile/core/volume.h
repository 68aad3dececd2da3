#ifndef VOLPROFILE_TOOLS_CORE_VOLUME_H
#define VOLPROFILE_TOOLS_CORE_VOLUME_H

#include <string_view>

namespace volprofile {
namespace cli {

// Reads a volume: a finite, non-negative number in the usual decimal or
// exponent notation, correctly rounded to the nearest double
// (std::from_chars). Returns the reason it is not one ("is negative", ...),
// or nullptr with dVolume set.
const char *ParseVolume(std::string_view text, double &dVolume);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_VOLUME_H
