// Lengths of time for people and messages.
#include "duration_text.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

// Takes as many of each unit as fit and hands the remainder to the next smaller one, so kUnits
// must stay in descending order: 5400 seconds give "1h", then "30m".
std::string DurationText(Instant nLength) {
  struct Unit {
    Instant m_nNanos;
    const char *m_name;
  };
  static const Unit kUnits[] = {{kNanosPerDay, "d"},
                                {kNanosPerHour, "h"},
                                {kNanosPerMinute, "m"},
                                {kNanosPerSecond, "s"},
                                {1000000, "ms"},
                                {1000, "us"},
                                {1, "ns"}};
  if (nLength <= 0) {
    return "0s";
  }
  std::string text;
  // Units that do not fit are left out, as in "1d5s". The last unit, 1 ns, leaves no remainder.
  for (const Unit &unit : kUnits) {
    if (nLength >= unit.m_nNanos) {
      text += fmt::format("{}{}", nLength / unit.m_nNanos, unit.m_name);
      nLength %= unit.m_nNanos;
    }
  }
  return text;
}

} // namespace cli
} // namespace volprofile
