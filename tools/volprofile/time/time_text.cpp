// Time texts to instants: a fixed-position fast path for the common ISO form,
// and a general path of date::parse formats, numbers since the epoch and
// offsets read by hand.
#include "time_text.h"

// GCC's -O3 flow analysis takes a variable of date::from_stream's seconds
// parsing for uninitialised (it is set on every path that reads it).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>

#include "decimal.h"
#include "quoted_text.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <sstream>

namespace volprofile {
namespace cli {

namespace {

using Nanoseconds = std::chrono::nanoseconds;

// The years whose every instant an Instant holds.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the n digits from position at, or -1 when one is no digit.
int DigitsAt(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!IsDigit(text[i])) {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Wall-clock nanoseconds of a date and a time of day, or nothing when the
// date lies outside the years an Instant holds (then no offset brings it in).
std::optional<std::int64_t> LocalNanosOf(const date::year_month_day &ymd,
                                         std::int64_t nNanosOfDay) {
  const int nYear = static_cast<int>(ymd.year());
  if (!ymd.ok() || nYear < kFirstYear || nYear > kLastYear) {
    return std::nullopt;
  }
  const std::int64_t nDays = date::sys_days(ymd).time_since_epoch().count();
  return nDays * kNanosPerDay + nNanosOfDay;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// An offset at the end of text, after its time of day: Z, +HH:MM, +HHMM or
// +HH (or -), optionally after one space. Returns false when text ends in a
// sign and digits after the time of day that are no offset; otherwise text
// loses the offset, and offset receives it in nanoseconds east of UTC when
// there was one.
bool SplitOffset(std::string_view &text, std::optional<std::int64_t> &offset) {
  const std::size_t nColon = text.find(':');
  if (nColon == std::string_view::npos) {
    return true; // no time of day, so a dash is the date's
  }
  if (text.back() == 'Z' || text.back() == 'z') {
    text.remove_suffix(1);
    offset = 0;
    return true;
  }
  const std::size_t nSign = text.find_last_of("+-");
  if (nSign == std::string_view::npos || nSign < nColon) {
    return true;
  }
  const std::string_view digits = text.substr(nSign + 1);
  int nHours = -1;
  int nMinutes = 0;
  if (digits.size() == 2) {
    nHours = DigitsAt(digits, 0, 2);
  } else if (digits.size() == 4) {
    nHours = DigitsAt(digits, 0, 2);
    nMinutes = DigitsAt(digits, 2, 2);
  } else if (digits.size() == 5 && digits[2] == ':') {
    nHours = DigitsAt(digits, 0, 2);
    nMinutes = DigitsAt(digits, 3, 2);
  }
  if (nHours < 0 || nHours > 23 || nMinutes < 0 || nMinutes > 59) {
    return false;
  }
  const std::int64_t nOffset =
      nHours * kNanosPerHour + nMinutes * kNanosPerMinute;
  offset = text[nSign] == '-' ? -nOffset : nOffset;
  text = text.substr(0, nSign);
  if (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return true;
}

// The fixed-position form YYYY-MM-DD[ T]HH:MM:SS[.f{1,9}][Z|+HH:MM|-HH:MM]
// with every digit checked. Returns false for anything else, which the
// general path then reads (or explains).
bool ParseIsoFast(std::string_view text, std::int64_t &nLocal,
                  std::optional<std::int64_t> &offset) {
  const std::size_t n = text.size();
  if (n < 19 || text[4] != '-' || text[7] != '-' ||
      (text[10] != ' ' && text[10] != 'T') || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  const int nYear = DigitsAt(text, 0, 4);
  const int nMonth = DigitsAt(text, 5, 2);
  const int nDay = DigitsAt(text, 8, 2);
  const int nHour = DigitsAt(text, 11, 2);
  const int nMinute = DigitsAt(text, 14, 2);
  const int nSecond = DigitsAt(text, 17, 2);
  if (nYear < 0 || nMonth < 0 || nDay < 0 || nHour < 0 || nHour > 23 ||
      nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59) {
    return false;
  }
  std::size_t at = 19;
  std::int64_t nFraction = 0;
  if (at < n && text[at] == '.') {
    ++at;
    std::size_t nDigits = 0;
    while (at < n && IsDigit(text[at]) && nDigits < 9) {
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
  std::optional<std::int64_t> parsedOffset;
  if (at + 1 == n && text[at] == 'Z') {
    parsedOffset = 0;
  } else if (at + 6 == n && (text[at] == '+' || text[at] == '-') &&
             text[at + 3] == ':') {
    const int nHours = DigitsAt(text, at + 1, 2);
    const int nMinutes = DigitsAt(text, at + 4, 2);
    if (nHours < 0 || nHours > 23 || nMinutes < 0 || nMinutes > 59) {
      return false;
    }
    const std::int64_t nOffset =
        nHours * kNanosPerHour + nMinutes * kNanosPerMinute;
    parsedOffset = text[at] == '-' ? -nOffset : nOffset;
  } else if (at != n) {
    return false;
  }
  const date::year_month_day ymd{date::year{nYear},
                                 date::month{static_cast<unsigned>(nMonth)},
                                 date::day{static_cast<unsigned>(nDay)}};
  const std::optional<std::int64_t> local =
      LocalNanosOf(ymd, nHour * kNanosPerHour + nMinute * kNanosPerMinute +
                            nSecond * kNanosPerSecond + nFraction);
  if (!local) {
    return false;
  }
  nLocal = *local;
  offset = parsedOffset;
  return true;
}

// A number since the epoch: an optional minus, digits, an optional point and
// more digits. Returns false when text is not of that shape; otherwise
// instant receives the number in the unit, or reason why it cannot be one.
bool ParseEpoch(std::string_view text, EpochUnit unit, Instant &instant,
                std::optional<std::string> &reason) {
  std::size_t at = 0;
  const bool bNegative = !text.empty() && text[0] == '-';
  if (bNegative) {
    ++at;
  }
  const std::size_t nIntegerStart = at;
  while (at < text.size() && IsDigit(text[at])) {
    ++at;
  }
  const std::size_t nIntegerDigits = at - nIntegerStart;
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') {
    fraction = text.substr(at + 1);
    for (char c : fraction) {
      if (!IsDigit(c)) {
        return false;
      }
    }
  } else if (at != text.size()) {
    return false;
  }
  if (nIntegerDigits == 0) {
    return false;
  }
  // Nineteen digits hold every Instant; more are out of range in any unit.
  std::uint64_t nValue = 0;
  if (nIntegerDigits > 19) {
    reason = "time " + Quoted(text) + " is out of range";
    return true;
  }
  for (std::size_t i = nIntegerStart; i < nIntegerStart + nIntegerDigits; ++i) {
    nValue = nValue * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (unit == EpochUnit::kByMagnitude) {
    unit = nValue < 100000000000ULL         ? EpochUnit::kSeconds
           : nValue < 100000000000000ULL    ? EpochUnit::kMilliseconds
           : nValue < 100000000000000000ULL ? EpochUnit::kMicroseconds
                                            : EpochUnit::kNanoseconds;
  }
  std::int64_t nPerUnit = 1;
  std::size_t nFractionDigits = 0;
  switch (unit) {
  case EpochUnit::kSeconds:
    nPerUnit = kNanosPerSecond;
    nFractionDigits = 9;
    break;
  case EpochUnit::kMilliseconds:
    nPerUnit = 1000000;
    nFractionDigits = 6;
    break;
  case EpochUnit::kMicroseconds:
    nPerUnit = 1000;
    nFractionDigits = 3;
    break;
  default:
    break;
  }
  // Digits finer than a nanosecond are dropped.
  std::int64_t nFraction = 0;
  for (std::size_t i = 0; i < nFractionDigits; ++i) {
    nFraction = nFraction * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  }
  std::int64_t nNanos = 0;
  if (nValue > static_cast<std::uint64_t>(kLatestInstant) ||
      __builtin_mul_overflow(static_cast<std::int64_t>(nValue), nPerUnit,
                             &nNanos) ||
      __builtin_add_overflow(nNanos, nFraction, &nNanos)) {
    reason = "time " + Quoted(text) + " is out of range";
    return true;
  }
  instant = bNegative ? -nNanos : nNanos;
  return true;
}

// A compact date YYYYMMDD of the years 1900 to 2199, which is read as a date
// and not as seconds since the epoch.
bool IsCompactDate(std::string_view text) {
  if (text.size() != 8) {
    return false;
  }
  const int nYear = DigitsAt(text, 0, 4);
  const int nMonth = DigitsAt(text, 4, 2);
  const int nDay = DigitsAt(text, 6, 2);
  return nYear >= 1900 && nYear <= 2199 && nMonth >= 0 && nDay >= 0 &&
         date::year_month_day{date::year{nYear},
                              date::month{static_cast<unsigned>(nMonth)},
                              date::day{static_cast<unsigned>(nDay)}}
             .ok();
}

// The formats of the general path, without offsets (SplitOffset takes
// those off first). Two-digit years come before four-digit ones: %Y would
// take "26" as the year 26, while %y stops after two digits of "2026" and
// the rest then fails to match.
constexpr std::array<const char *, 28> kMonthFirstFormats = {
    "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S",
    "%Y-%m-%dT%H:%M",    "%Y-%m-%d %H:%M",
    "%Y-%m-%d",          "%Y.%m.%d %H:%M:%S",
    "%Y.%m.%d %H:%M",    "%Y.%m.%d",
    "%Y/%m/%d %H:%M:%S", "%Y/%m/%d %H:%M",
    "%Y/%m/%d",          "%m/%d/%y %H:%M:%S",
    "%m/%d/%y %H:%M",    "%m/%d/%y",
    "%m/%d/%Y %H:%M:%S", "%m/%d/%Y %H:%M",
    "%m/%d/%Y",          "%d-%b-%y %H:%M:%S",
    "%d-%b-%y %H:%M",    "%d-%b-%y",
    "%d-%b-%Y %H:%M:%S", "%d-%b-%Y %H:%M",
    "%d-%b-%Y",          "%Y%m%d %H:%M:%S",
    "%Y%m%d-%H:%M:%S",   "%Y%m%d %H:%M",
    "%Y%m%dT%H%M%S",     "%Y%m%d"};

// The same with the day first in slashed dates.
std::array<const char *, 28> DayFirstFormats() {
  std::array<const char *, 28> formats = kMonthFirstFormats;
  for (const char *&format : formats) {
    const std::string_view f = format;
    if (f == "%m/%d/%y %H:%M:%S")
      format = "%d/%m/%y %H:%M:%S";
    if (f == "%m/%d/%y %H:%M")
      format = "%d/%m/%y %H:%M";
    if (f == "%m/%d/%y")
      format = "%d/%m/%y";
    if (f == "%m/%d/%Y %H:%M:%S")
      format = "%d/%m/%Y %H:%M:%S";
    if (f == "%m/%d/%Y %H:%M")
      format = "%d/%m/%Y %H:%M";
    if (f == "%m/%d/%Y")
      format = "%d/%m/%Y";
  }
  return formats;
}

const std::array<const char *, 28> kDayFirstFormats = DayFirstFormats();

// date::from_stream takes a minute or a second of 60 and carries it into the
// next hour or minute; a clock never shows one (a leap second aside, which
// an Instant has no room for). Checks the digits after the first colon and
// after a second one, and the HHMMSS after a T of the compact form.
bool ClockFieldsInRange(std::string_view text) {
  const auto below60 = [&text](std::size_t at) {
    int nValue = 0;
    std::size_t nDigits = 0;
    for (; at < text.size() && IsDigit(text[at]) && nDigits < 3;
         ++at, ++nDigits) {
      nValue = nValue * 10 + (text[at] - '0');
    }
    return nValue < 60;
  };
  const std::size_t nColon = text.find(':');
  if (nColon != std::string_view::npos) {
    if (!below60(nColon + 1)) {
      return false;
    }
    const std::size_t nSecond = text.find(':', nColon + 1);
    return nSecond == std::string_view::npos || below60(nSecond + 1);
  }
  const std::size_t nT = text.find('T');
  if (nT != std::string_view::npos && nT + 7 == text.size()) {
    return DigitsAt(text, nT + 3, 2) < 60 && DigitsAt(text, nT + 5, 2) < 60;
  }
  return true;
}

// Reads the whole of text with one format into wall-clock nanoseconds (and
// the offset, when the format has one). Returns false unless all of text
// matches and gives a date an Instant can hold.
// Sets bOutOfRange (and returns false) for a text that is a valid date of
// a year beyond the range of instants.
bool ParseWithFormat(std::istringstream &in, std::string_view text,
                     const char *format, std::int64_t &nLocal,
                     std::optional<std::int64_t> &offset, bool bWantOffset,
                     bool &bOutOfRange) {
  in.clear();
  in.str(std::string(text));
  date::fields<Nanoseconds> fields;
  std::chrono::minutes parsedOffset{std::chrono::minutes::min()};
  date::from_stream(in, format, fields, static_cast<std::string *>(nullptr),
                    bWantOffset ? &parsedOffset : nullptr);
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) {
    return false;
  }
  // %H takes 24, which is no hour of a day.
  if (fields.has_tod &&
      (fields.tod.hours().count() > 23 || !ClockFieldsInRange(text))) {
    return false;
  }
  const std::int64_t nNanosOfDay =
      fields.has_tod ? fields.tod.to_duration().count() : 0;
  const std::optional<std::int64_t> local =
      LocalNanosOf(fields.ymd, nNanosOfDay);
  if (!local) {
    bOutOfRange = bOutOfRange || fields.ymd.ok();
    return false;
  }
  nLocal = *local;
  if (bWantOffset && parsedOffset != std::chrono::minutes::min()) {
    offset = parsedOffset.count() * kNanosPerMinute;
  }
  return true;
}

} // namespace

std::optional<std::string>
TimeParser::Configure(const TimeTextOptions &options) {
  if (!options.m_format.empty() &&
      options.m_format.find('%') == std::string::npos) {
    return "--time-format " + Quoted(options.m_format) +
           " has no fields (such as %Y-%m-%d %H:%M:%S)";
  }
  ZoneClock zone;
  if (auto reason = zone.Open(options.m_zone)) {
    return reason;
  }
  m_options = options;
  m_zone = zone;
  m_nLastFormat = 0;
  m_hour = KnownHour();
  m_bLastPrefix = false;
  const std::string &f = options.m_format;
  m_bFormatHasOffset = f.find("%z") != std::string::npos ||
                       f.find("%Ez") != std::string::npos ||
                       f.find("%Oz") != std::string::npos;
  return std::nullopt;
}

std::optional<std::string> TimeParser::Parse(std::string_view text,
                                             Instant &instant) {
  if (m_options.m_format.empty()) {
    if (ReadInKnownHour(text, instant) || ReadEpochDigits(text, instant)) {
      return std::nullopt;
    }
    std::int64_t nLocal = 0;
    std::optional<std::int64_t> offset;
    if (ParseIsoFast(text, nLocal, offset)) {
      std::optional<std::string> why = FromLocal(nLocal, offset, text, instant);
      if (!why) {
        NoteHour(text, nLocal, offset);
      }
      return why;
    }
  }
  return ParseGeneral(text, instant);
}

void TimeParser::NoteHour(std::string_view text, std::int64_t nLocal,
                          std::optional<std::int64_t> offset) {
  if (!m_bLastPrefix || std::memcmp(m_lastPrefix, text.data(), 14) != 0) {
    // Kept from the second text of an hour on, so that times out of order
    // cost no more than before.
    std::memcpy(m_lastPrefix, text.data(), 14);
    m_bLastPrefix = true;
    return;
  }
  m_hour.m_bKnown = false;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    for (std::size_t nDigits = 0;
         at < text.size() && IsDigit(text[at]) && nDigits < 9; ++nDigits) {
      ++at;
    }
  }
  const std::int64_t nHourLocal = FloorDiv(nLocal, kNanosPerHour) * kNanosPerHour;
  Instant nStart = 0;
  Instant nLast = 0;
  if (FromLocal(nHourLocal, offset, text, nStart) ||
      FromLocal(nHourLocal + kNanosPerHour - 1, offset, text, nLast) ||
      nLast - nStart != kNanosPerHour - 1) {
    return; // the offset changes within the hour
  }
  const std::string_view suffix = text.substr(at);
  if (suffix.size() > sizeof m_hour.m_suffix) {
    return;
  }
  std::memcpy(m_hour.m_prefix, text.data(), 14);
  std::memcpy(m_hour.m_suffix, suffix.data(), suffix.size());
  m_hour.m_nSuffix = suffix.size();
  m_hour.m_nStart = nStart;
  m_hour.m_bKnown = true;
}

std::optional<std::string>
TimeParser::ParseWithoutFastPath(std::string_view text, Instant &instant) {
  return ParseGeneral(text, instant);
}

std::optional<std::string> TimeParser::ParseDateAndTime(std::string_view date,
                                                        std::string_view time,
                                                        Instant &instant) {
  m_joined.assign(Trimmed(date));
  m_joined += ' ';
  m_joined.append(Trimmed(time));
  return Parse(m_joined, instant);
}

std::optional<std::string> TimeParser::ParseGeneral(std::string_view text,
                                                    Instant &instant) {
  const std::string_view whole = text;
  text = Trimmed(text);
  std::int64_t nLocal = 0;
  std::optional<std::int64_t> offset;
  bool bOutOfRange = false;
  const auto outOfRange = [whole] {
    return "time " + Quoted(whole) + " is out of range (years " +
           std::to_string(kFirstYear) + " to " + std::to_string(kLastYear) +
           ")";
  };
  if (!m_options.m_format.empty()) {
    if (!ParseWithFormat(m_in, text, m_options.m_format.c_str(), nLocal, offset,
                         m_bFormatHasOffset, bOutOfRange)) {
      if (bOutOfRange) {
        return outOfRange();
      }
      return "time " + Quoted(whole) + " does not match --time-format " +
             Quoted(m_options.m_format);
    }
    return FromLocal(nLocal, offset, whole, instant);
  }

  if (m_options.m_epochUnit != EpochUnit::kByMagnitude ||
      !IsCompactDate(text)) {
    std::optional<std::string> reason;
    Instant nEpoch = 0;
    if (ParseEpoch(text, m_options.m_epochUnit, nEpoch, reason)) {
      if (reason) {
        return reason;
      }
      instant = nEpoch;
      return std::nullopt;
    }
  }
  if (!SplitOffset(text, offset)) {
    return "time " + Quoted(whole) +
           " has a bad offset (give Z, +HH:MM, +HHMM or +HH)";
  }
  const auto &formats =
      m_options.m_bDayFirst ? kDayFirstFormats : kMonthFirstFormats;
  // A file keeps to one format: the one that read the last text is tried
  // first. No text is read whole by two formats of the table (a two-digit
  // year read by %Y is out of range), so the order of the tries does not
  // change what a text means.
  const std::size_t nLast = m_nLastFormat;
  if (nLast < formats.size() &&
      ParseWithFormat(m_in, text, formats[nLast], nLocal, offset, false,
                      bOutOfRange)) {
    return FromLocal(nLocal, offset, whole, instant);
  }
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i != nLast &&
        ParseWithFormat(m_in, text, formats[i], nLocal, offset, false,
                        bOutOfRange)) {
      m_nLastFormat = i;
      return FromLocal(nLocal, offset, whole, instant);
    }
  }
  if (bOutOfRange) {
    return outOfRange();
  }
  return "cannot read " + Quoted(whole) +
         " as a time (ISO 8601, a date, a number since the epoch, "
         "03/09/2026, 19-Sep-03 or 20260309; --time-format reads others)";
}

std::optional<std::string>
TimeParser::FromLocal(std::int64_t nLocal, std::optional<std::int64_t> offset,
                      std::string_view text, Instant &instant) {
  if (offset) {
    Instant nInstant = 0;
    if (__builtin_sub_overflow(nLocal, *offset, &nInstant)) {
      return "time " + Quoted(text) + " is out of range";
    }
    instant = nInstant;
    return std::nullopt;
  }
  const std::optional<Instant> zoned =
      m_zone.ToInstant(nLocal, LocalTimeRule::kRefuseSkipped);
  if (!zoned) {
    return "time " + Quoted(text) + " does not exist in " + m_zone.Name() +
           " (the clocks skip it when daylight saving starts)";
  }
  instant = *zoned;
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
