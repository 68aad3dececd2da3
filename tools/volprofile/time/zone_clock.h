#ifndef VOLPROFILE_TOOLS_TIME_ZONE_CLOCK_H
#define VOLPROFILE_TOOLS_TIME_ZONE_CLOCK_H

#include "instant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace date {
class time_zone;
}

namespace volprofile {
namespace cli {

// Wall-clock time in a zone: nanoseconds since 1970-01-01 00:00:00 on that
// zone's clocks, as if the zone had no offset.
using LocalNanos = std::int64_t;

// How a wall-clock time that the clocks show twice (the hour repeated when
// daylight saving ends) or never (the hour skipped when it starts) becomes
// an instant.
enum class LocalTimeRule {
  kRefuseSkipped,      // twice: the earlier instant; never: no instant
  kSkippedIsTransition // twice: the earlier instant; never: the instant the
                       // clocks jumped, so a boundary in the gap falls there
};

// The clocks of one time zone, from the system's zone database through the
// date/tz library, with the offset of the last period asked about kept, so
// that a run of times in one period needs no look-up. UTC needs no
// database at all. Not thread-safe (the kept period): one per reader.
class ZoneClock {
public:
  // UTC.
  ZoneClock() = default;

  // Finds the zone by its database name ("America/New_York", "UTC").
  // Returns the reason when there is no such zone; the clock is then UTC.
  std::optional<std::string> Open(const std::string &name);

  const std::string &Name() const { return m_name; }
  bool IsUtc() const { return m_pZone == nullptr; }

  // The wall-clock time at an instant.
  LocalNanos ToLocal(Instant instant);

  // The instant of a wall-clock time, under the rule; nothing for a time the
  // clocks skip under kRefuseSkipped, or a result out of the Instant range.
  std::optional<Instant> ToInstant(LocalNanos local, LocalTimeRule rule);

private:
  const date::time_zone *m_pZone = nullptr;
  std::string m_name = "UTC";
  // The last period: instants [m_nBegin, m_nEnd) have offset m_nOffset.
  Instant m_nBegin = 0;
  Instant m_nEnd = 0;
  Instant m_nOffset = 0;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_ZONE_CLOCK_H
