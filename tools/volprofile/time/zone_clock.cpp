// Wall-clock time in a zone and back, with the last period's offset kept.
#include "zone_clock.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

namespace volprofile {
namespace cli {

namespace {

// Seconds as nanoseconds, held at the ends of the Instant range: the first
// and last periods of a zone reach far beyond it.
Instant SaturatedNanos(std::int64_t nSeconds) {
  Instant nNanos = 0;
  if (__builtin_mul_overflow(nSeconds, kNanosPerSecond, &nNanos)) {
    return nSeconds < 0 ? kEarliestInstant : kLatestInstant;
  }
  return nNanos;
}

std::int64_t FloorSeconds(std::int64_t nNanos) {
  std::int64_t q = nNanos / kNanosPerSecond;
  if (nNanos % kNanosPerSecond != 0 && nNanos < 0) {
    --q;
  }
  return q;
}

std::int64_t Seconds(const date::sys_seconds &time) {
  return time.time_since_epoch().count();
}

} // namespace

std::optional<std::string> ZoneClock::Open(const std::string &name) {
  m_pZone = nullptr;
  m_name = "UTC";
  m_nBegin = m_nEnd = m_nOffset = 0;
  if (name == "UTC" || name == "Etc/UTC") {
    return std::nullopt;
  }
  try {
    m_pZone = date::locate_zone(name);
  } catch (const std::exception &) {
    // The library reports an unknown name (and an unreadable database) by
    // throwing; the message names what the user typed.
    return "unknown time zone \"" + name +
           "\" (give a zone database name such as America/New_York)";
  }
  m_name = name;
  return std::nullopt;
}

LocalNanos ZoneClock::ToLocal(Instant instant) {
  if (m_pZone == nullptr) {
    return instant;
  }
  if (!(instant >= m_nBegin && instant < m_nEnd)) {
    const date::sys_info info = m_pZone->get_info(
        date::sys_seconds{std::chrono::seconds{FloorSeconds(instant)}});
    m_nBegin = SaturatedNanos(Seconds(info.begin));
    m_nEnd = SaturatedNanos(Seconds(info.end));
    m_nOffset = SaturatedNanos(info.offset.count());
  }
  LocalNanos local = 0;
  if (__builtin_add_overflow(instant, m_nOffset, &local)) {
    return instant < 0 ? kEarliestInstant : kLatestInstant;
  }
  return local;
}

std::optional<Instant> ZoneClock::ToInstant(LocalNanos local,
                                            LocalTimeRule rule) {
  if (m_pZone == nullptr) {
    return local;
  }
  Instant candidate = 0;
  // A wall-clock time more than a day from either end of the kept period is
  // shown once, in that period: no zone's offset changes by a day.
  if (m_nEnd > m_nBegin &&
      !__builtin_sub_overflow(local, m_nOffset, &candidate) &&
      candidate >= m_nBegin + kNanosPerDay &&
      candidate < m_nEnd - kNanosPerDay) {
    return candidate;
  }
  const date::local_info info = m_pZone->get_info(
      date::local_seconds{std::chrono::seconds{FloorSeconds(local)}});
  if (info.result == date::local_info::nonexistent) {
    if (rule == LocalTimeRule::kRefuseSkipped) {
      return std::nullopt;
    }
    return SaturatedNanos(Seconds(info.first.end));
  }
  // Unique, or shown twice: the first period gives the earlier instant.
  const Instant nOffset = SaturatedNanos(info.first.offset.count());
  if (__builtin_sub_overflow(local, nOffset, &candidate)) {
    return std::nullopt;
  }
  if (info.result == date::local_info::unique) {
    m_nBegin = SaturatedNanos(Seconds(info.first.begin));
    m_nEnd = SaturatedNanos(Seconds(info.first.end));
    m_nOffset = nOffset;
  }
  return candidate;
}

} // namespace cli
} // namespace volprofile
