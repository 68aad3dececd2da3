#ifndef VOLPROFILE_TOOLS_TIME_TIME_WINDOW_H
#define VOLPROFILE_TOOLS_TIME_TIME_WINDOW_H

#include "instant.h"
#include "time_text.h"

#include <optional>
#include <string>

namespace volprofile {
namespace cli {

// The rows kept by --from and --to: from m_nFrom on, before m_nTo; an end
// at kLatestInstant is none (the latest instant is kept too).
struct TimeWindow {
  Instant m_nFrom = kEarliestInstant;
  Instant m_nTo = kLatestInstant;
  bool Contains(Instant instant) const {
    return instant >= m_nFrom &&
           (instant < m_nTo || m_nTo == kLatestInstant);
  }
  bool IsEverything() const {
    return m_nFrom == kEarliestInstant && m_nTo == kLatestInstant;
  }
};

// Reads --from and --to (empty: no bound) with the parser, so in the formats
// and zone of the rows' times (--to 2026-03-10 ends at that midnight). Fills
// window and returns nothing, or the reason when a bound is no time or the
// window holds nothing (--from not before --to).
std::optional<std::string> MakeTimeWindow(const std::string &from,
                                          const std::string &to,
                                          TimeParser &parser,
                                          TimeWindow &window);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_TIME_WINDOW_H
