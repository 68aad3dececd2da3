#ifndef VOLPROFILE_TOOLS_TIME_INSTANT_H
#define VOLPROFILE_TOOLS_TIME_INSTANT_H

#include <cstdint>
#include <limits>

namespace volprofile {
namespace cli {

// A point in time: nanoseconds since 1970-01-01 00:00:00 UTC. 64 bits of
// nanoseconds reach from 1677-09-21 to 2262-04-11, which every market file
// lies within.
using Instant = std::int64_t;

constexpr Instant kNanosPerSecond = 1000000000;
constexpr Instant kNanosPerMinute = 60 * kNanosPerSecond;
constexpr Instant kNanosPerHour = 60 * kNanosPerMinute;
constexpr Instant kNanosPerDay = 24 * kNanosPerHour;

// The ends of the instants, for windows and sessions without a bound.
constexpr Instant kEarliestInstant = std::numeric_limits<Instant>::min();
constexpr Instant kLatestInstant = std::numeric_limits<Instant>::max();

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_INSTANT_H
