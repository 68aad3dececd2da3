#ifndef VOLPROFILE_TOOLS_TIME_DURATION_TEXT_H
#define VOLPROFILE_TOOLS_TIME_DURATION_TEXT_H

#include "instant.h"

#include <string>

namespace volprofile {
namespace cli {

// A length of time as the options write it, largest units first: "30m",
// "1h", "90s" as "1m30s", "1d"; "0s" for none.
std::string DurationText(Instant nLength);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_DURATION_TEXT_H
