// The window of time that --from and --to keep.
#include "time_window.h"

namespace volprofile {
namespace cli {

// Parses each bound that was given into a fresh window, where a bound left out keeps its end of
// the Instant range, and copies that window out once the two are in order.
std::optional<std::string> MakeTimeWindow(const std::string &from,
                                          const std::string &to,
                                          TimeParser &parser,
                                          TimeWindow &window) {
  TimeWindow made;
  if (!from.empty()) {
    if (auto reason = parser.Parse(from, made.m_nFrom)) {
      return "--from: " + *reason;
    }
  }
  if (!to.empty()) {
    if (auto reason = parser.Parse(to, made.m_nTo)) {
      return "--to: " + *reason;
    }
  }
  if (made.m_nFrom >= made.m_nTo) {
    return "--from " + from + " is not before --to " + to +
           ": the window holds no time";
  }
  // Reached on success alone, so a refused bound leaves the caller's window as it was.
  window = made;
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
