#ifndef VOLPROFILE_TOOLS_TIME_DEVELOPING_STEP_H
#define VOLPROFILE_TOOLS_TIME_DEVELOPING_STEP_H

#include "instant.h"
#include "sessions.h"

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

// The end of the step that holds instant, steps of
// nLength (positive) being laid from nOrigin (a session's start) on: the first
// nOrigin + k * nLength after instant (k negative for an instant before
// nOrigin). Saturates at kLatestInstant.
Instant StepEnd(Instant nOrigin, Instant nLength, Instant instant);

// The end of the step (of a length of time) of `session` that holds nTime:
// steps laid from the session's start, or from 1970-01-01 00:00 UTC for the
// one session of a run without sessions.
inline Instant DevelopingStepEnd(const Session &session,
                                 const DevelopingStep &step, Instant nTime) {
  return StepEnd(session.m_nStart == kEarliestInstant ? 0 : session.m_nStart,
                 step.m_nLength, nTime);
}

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_DEVELOPING_STEP_H
