#ifndef VOLPROFILE_TOOLS_TIME_TIME_TEXT_H
#define VOLPROFILE_TOOLS_TIME_TIME_TEXT_H

#include "instant.h"
#include "zone_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// The unit of a time written as a number since the epoch.
enum class EpochUnit {
  kByMagnitude, // seconds, milliseconds, microseconds or nanoseconds, by size
  kSeconds,
  kMilliseconds,
  kMicroseconds,
  kNanoseconds
};

// How time texts are read: the options --tz, --day-first, --epoch-unit and
// --time-format.
struct TimeTextOptions {
  std::string m_zone = "UTC"; // zone of a time written without an offset
  bool m_bDayFirst = false;   // 03/09/2026 is 3 September, not March 9
  EpochUnit m_epochUnit = EpochUnit::kByMagnitude;
  std::string m_format; // strftime-style; empty: the formats below
};

// Reads the time of one row into an Instant.
//
// Without a format, these are recognised (offsets: Z, +HH:MM, +HHMM or +HH,
// after the time of day, optionally after one space):
//   2026-03-09T14:30:00.123456789+01:00   ISO 8601, T or a space, 0 to 9
//   2026-03-09 14:30[:00[.f]]             decimals of a second, offset or none
//   2026-03-09                            a date alone: its midnight
//   2026.03.09 and 2026/03/09 [time]      year first
//   03/09/2026 [time]                     month first (day first on request);
//   3/9/26 [time]                         two-digit years are 1969 to 2068
//   19-Sep-03, 09-Mar-2026 [time]         day, English month, year
//   20260309, 20260309 14:30:00,          compact dates; the FIX protocol's
//   20260309-14:30:00.123                 form, with a dash
//   1741530600, 1741530600.25             numbers since the epoch (below)
// A number since the epoch is read by magnitude unless a unit is given:
// below 10^11 seconds (to the year 5138), below 10^14 milliseconds, below
// 10^17 microseconds, otherwise nanoseconds; a fraction is of that unit.
// Eight digits that form a date from 1900 to 2199 are a compact date, not
// seconds (which would fall in 1970-1973). With a format, only the format:
// date::parse's strftime-like fields (%Y %m %d %H %M %S %b %z ...).
//
// A time without an offset is wall-clock time in the zone; of a time the
// clocks show twice (daylight saving ending) the earlier instant is taken,
// and a time the clocks skip (daylight saving starting) is refused.
//
// The common ISO form is read by a fixed-position fast path; everything it
// does not take (including what it finds wrong) goes the general way, so
// both give the same instants and the same reasons. The general path tries
// the format that read the last text first. Not thread-safe (the zone's kept
// period, the stream): one parser per reader.
class TimeParser {
public:
  // UTC, the formats without options.
  TimeParser() = default;

  // Sets the options. Returns the reason when the zone is unknown or the
  // format is empty of fields; the parser is then as it was.
  std::optional<std::string> Configure(const TimeTextOptions &options);

  // Reads text into instant. Returns the reason when it is no time that the
  // options allow, the wall-clock time does not exist in the zone, a date
  // lies outside the years 1678 to 2261, or a number since the epoch lies
  // outside the Instant range; instant is then unchanged.
  std::optional<std::string> Parse(std::string_view text, Instant &instant);

  // Reads a date and a time of day from two columns, as "date time".
  std::optional<std::string> ParseDateAndTime(std::string_view date,
                                              std::string_view time,
                                              Instant &instant);

  // Reads an ISO text of the hour the parser keeps (see KnownHour) from its
  // minutes on, as Parse would read it; false, leaving instant, for any
  // other text. Inline, for the rows of a file read in parallel.
  bool ReadInKnownHour(std::string_view text, Instant &instant) const {
    const std::size_t n = text.size();
    if (!m_hour.m_bKnown || n < 19 || text[16] != ':') {
      return false;
    }
    // The 14 bytes of the date and hour as two loads of 8 that overlap.
    std::uint64_t nText[2];
    std::uint64_t nHour[2];
    std::memcpy(&nText[0], text.data(), 8);
    std::memcpy(&nText[1], text.data() + 6, 8);
    std::memcpy(&nHour[0], m_hour.m_prefix, 8);
    std::memcpy(&nHour[1], m_hour.m_prefix + 6, 8);
    if (nText[0] != nHour[0] || nText[1] != nHour[1]) {
      return false;
    }
    const unsigned nMinute1 = static_cast<unsigned>(text[14] - '0');
    const unsigned nMinute2 = static_cast<unsigned>(text[15] - '0');
    const unsigned nSecond1 = static_cast<unsigned>(text[17] - '0');
    const unsigned nSecond2 = static_cast<unsigned>(text[18] - '0');
    if (nMinute1 > 5 || nMinute2 > 9 || nSecond1 > 5 || nSecond2 > 9) {
      return false;
    }
    // As the fast path: 1 to 9 decimals.
    std::size_t at = 19;
    std::int64_t nFraction = 0;
    if (at < n && text[at] == '.') {
      ++at;
      std::size_t nDigits = 0;
      while (at < n && static_cast<unsigned>(text[at] - '0') < 10 &&
             nDigits < 9) {
        nFraction = nFraction * 10 + (text[at] - '0');
        ++at;
        ++nDigits;
      }
      if (nDigits == 0) {
        return false;
      }
      for (; nDigits < 9; ++nDigits) {
        nFraction *= 10;
      }
    }
    if (n - at != m_hour.m_nSuffix ||
        (m_hour.m_nSuffix > 0 &&
         std::memcmp(text.data() + at, m_hour.m_suffix, m_hour.m_nSuffix) !=
             0)) {
      return false;
    }
    instant = m_hour.m_nStart +
              (nMinute1 * 10 + nMinute2) * kNanosPerMinute +
              (nSecond1 * 10 + nSecond2) * kNanosPerSecond + nFraction;
    return true;
  }

  // Reads a whole number since the epoch (digits only, as many as 18, not a
  // compact date's 8 when the unit goes by magnitude) as Parse would read
  // it; false, leaving instant, for any other text, and for one out of
  // range, whose reason Parse gives. Inline, for the rows of a file read in
  // parallel.
  bool ReadEpochDigits(std::string_view text, Instant &instant) const {
    const std::size_t n = text.size();
    EpochUnit unit = m_options.m_epochUnit;
    if (!m_options.m_format.empty() || n == 0 || n > 18 ||
        (n == 8 && unit == EpochUnit::kByMagnitude)) {
      return false;
    }
    std::uint64_t nValue = 0;
    std::size_t at = 0;
    // Eight digits at a time, as one word: each byte less '0' must be below
    // 10, and the bytes then fold pairwise into the number they spell.
    for (; at + 8 <= n; at += 8) {
      std::uint64_t nWord = 0;
      std::memcpy(&nWord, text.data() + at, 8);
      nWord -= 0x3030303030303030ULL;
      if (((nWord + 0x7676767676767676ULL) | nWord) & 0x8080808080808080ULL) {
        return false;
      }
      nWord = nWord * 10 + (nWord >> 8);
      nWord = (((nWord & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
               (((nWord >> 16) & 0x000000FF000000FFULL) *
                (1 + (10000ULL << 32)))) >>
              32;
      nValue = nValue * 100000000ULL + nWord;
    }
    for (; at < n; ++at) {
      const unsigned nDigit = static_cast<unsigned>(text[at] - '0');
      if (nDigit > 9) {
        return false;
      }
      nValue = nValue * 10 + nDigit;
    }
    if (unit == EpochUnit::kByMagnitude) {
      unit = nValue < 100000000000ULL         ? EpochUnit::kSeconds
             : nValue < 100000000000000ULL    ? EpochUnit::kMilliseconds
             : nValue < 100000000000000000ULL ? EpochUnit::kMicroseconds
                                              : EpochUnit::kNanoseconds;
    }
    const std::int64_t nPerUnit = unit == EpochUnit::kSeconds ? kNanosPerSecond
                                  : unit == EpochUnit::kMilliseconds ? 1000000
                                  : unit == EpochUnit::kMicroseconds ? 1000
                                                                     : 1;
    std::int64_t nNanos = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(nValue), nPerUnit,
                               &nNanos)) {
      return false;
    }
    instant = nNanos;
    return true;
  }

  // The general path alone, for tests that compare it with the fast path.
  std::optional<std::string> ParseWithoutFastPath(std::string_view text,
                                                  Instant &instant);

private:
  std::optional<std::string> ParseGeneral(std::string_view text,
                                          Instant &instant);
  std::optional<std::string> FromLocal(std::int64_t nLocal,
                                       std::optional<std::int64_t> offset,
                                       std::string_view text, Instant &instant);

  // After the fast path read text (at nLocal, with its offset): keeps its
  // hour for the texts after it, once two texts in a row share it.
  void NoteHour(std::string_view text, std::int64_t nLocal,
                std::optional<std::int64_t> offset);

  // The hour of the last ISO texts: a file's times come mostly in order,
  // many to an hour, so a text of the same date, hour and offset as the one
  // that filled this is that hour's instant plus its minutes, seconds and
  // decimals. Kept only for an hour whose offset holds throughout (no
  // daylight-saving change in it), so that the sum is what reading the whole
  // text gives.
  struct KnownHour {
    bool m_bKnown = false;
    char m_prefix[14] = {};  // "2026-03-09 14:"
    char m_suffix[6] = {};   // the offset: "", "Z" or "+01:00"
    std::size_t m_nSuffix = 0;
    Instant m_nStart = 0;    // the instant of its minute 0
  };
  KnownHour m_hour;
  char m_lastPrefix[14] = {}; // of the last text read by the fast path
  bool m_bLastPrefix = false;

  TimeTextOptions m_options;
  ZoneClock m_zone;
  bool m_bFormatHasOffset = false;
  std::string m_joined;          // ParseDateAndTime's "date time"
  std::istringstream m_in;       // reused: a stream is dear to construct
  std::size_t m_nLastFormat = 0; // the format that read the last text
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_TIME_TEXT_H
