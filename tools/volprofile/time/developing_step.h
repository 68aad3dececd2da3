#ifndef VOLPROFILE_TOOLS_TIME_DEVELOPING_STEP_H
#define VOLPROFILE_TOOLS_TIME_DEVELOPING_STEP_H

#include "instant.h"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// The step of --developing: a length of time, or every bar (row).
struct DevelopingStep {
  bool m_bEveryBar = false;
  Instant m_nLength = 0; // nanoseconds, when not every bar
};

// "bar", or a positive whole number with a unit: s (seconds), m (minutes),
// h (hours) or d (days), as "90s", "30m", "1h". Returns the reason for
// anything else, or a length past the Instant range.
std::optional<std::string> ParseDevelopingStep(std::string_view text,
                                               DevelopingStep &step);

// The end of the step that holds instant (at or after nOrigin), steps of
// nLength (positive) being laid from nOrigin (a session's start) on: the first
// nOrigin + k * nLength after instant. Saturates at kLatestInstant.
Instant StepEnd(Instant nOrigin, Instant nLength, Instant instant);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_DEVELOPING_STEP_H
