// Reading the step of the developing levels, and where each step ends.
#include "developing_step.h"

namespace volprofile {
namespace cli {

std::optional<std::string> ParseDevelopingStep(std::string_view text,
                                               DevelopingStep &step) {
  if (text == "bar") {
    step = DevelopingStep{true, 0};
    return std::nullopt;
  }
  const std::string reason =
      "--developing \"" + std::string(text) +
      "\" is neither bar nor a length such as 90s, 30m, 1h or 1d";
  if (text.size() < 2) {
    return reason;
  }
  Instant nUnit = 0;
  switch (text.back()) {
  case 's':
    nUnit = kNanosPerSecond;
    break;
  case 'm':
    nUnit = kNanosPerMinute;
    break;
  case 'h':
    nUnit = kNanosPerHour;
    break;
  case 'd':
    nUnit = kNanosPerDay;
    break;
  default:
    return reason;
  }
  Instant nCount = 0;
  for (char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9' || __builtin_mul_overflow(nCount, 10, &nCount) ||
        __builtin_add_overflow(nCount, c - '0', &nCount)) {
      return reason;
    }
  }
  Instant nLength = 0;
  if (nCount == 0 || __builtin_mul_overflow(nCount, nUnit, &nLength)) {
    return reason;
  }
  step = DevelopingStep{false, nLength};
  return std::nullopt;
}

Instant StepEnd(Instant nOrigin, Instant nLength, Instant instant) {
  // In 128 bits: an origin at kEarliestInstant and an instant near the top
  // are further apart than an Instant holds, and an instant before the
  // origin (a row before 1970 without sessions) is a step a negative number
  // of steps on, rounded down.
  __extension__ typedef __int128 Wide;
  const Wide nSince = static_cast<Wide>(instant) - nOrigin;
  Wide nSteps = nSince / nLength;
  if (nSince % nLength != 0 && nSince < 0) {
    --nSteps;
  }
  const Wide nEnd = nOrigin + (nSteps + 1) * nLength;
  return nEnd > kLatestInstant ? kLatestInstant : static_cast<Instant>(nEnd);
}

} // namespace cli
} // namespace volprofile
