// Cutting instants into day, week and month sessions on a zone's clocks.
#include "sessions.h"

#include <date/date.h>
#include <date/iso_week.h>

#include <cstdio>

namespace volprofile {
namespace cli {

namespace {

// Turns an instant into the named session that holds it, working on local wall-clock time and
// converting back to instants only for the boundaries. The parsers fill options, and Configure
// checks them and opens the zone before adopting anything. Cut then finds the session day, its
// trading hours and the day, week or month around it, and leaves them in members that Find reads
// again for later instants of the same day. The day is counted from the date a session begins,
// which differs from the date that names it when the start is at noon or later.
constexpr Instant kNoon = 12 * kNanosPerHour;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division in C++ truncates toward zero, so a negative remainder needs one step down: with b =
  // 10, a = -1 gives 0 and then -1, while -10 divides evenly and stays -1. Without this, times
  // shortly before the epoch would land in day 0. Holds for positive b only.
  if (a % b != 0 && a < 0) {
    --q;
  }
  return q;
}

date::sys_days DayOf(std::int64_t nDay) {
  return date::sys_days{date::days{nDay}};
}

std::int64_t DayNumber(date::sys_days day) {
  return day.time_since_epoch().count();
}

std::string DayName(std::int64_t nDay) {
  const date::year_month_day ymd{DayOf(nDay)};
  char text[16];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

} // namespace

std::optional<std::string> ParseSessionKind(std::string_view text,
                                            SessionKind &kind) {
  if (text == "none") {
    kind = SessionKind::kNone;
  } else if (text == "day") {
    kind = SessionKind::kDay;
  } else if (text == "week") {
    kind = SessionKind::kWeek;
  } else if (text == "month") {
    kind = SessionKind::kMonth;
  } else {
    return "--session \"" + std::string(text) +
           "\" is none of none, day, week, month";
  }
  return std::nullopt;
}

std::optional<std::string> ParseClockTime(std::string_view text, int &minute) {
  const auto digit = [&text](std::size_t i) {
    // The -100 outweighs whatever the other digit adds: "1x" gives 10 - 100 = -90 and "x9" gives
    // -991, so one range check below rejects non-digits too.
    return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -100;
  };
  if (text.size() == 5 && text[2] == ':') {
    const int nHour = digit(0) * 10 + digit(1);
    const int nMinute = digit(3) * 10 + digit(4);
    if (nHour >= 0 && nHour < 24 && nMinute >= 0 && nMinute < 60) {
      minute = nHour * 60 + nMinute;
      return std::nullopt;
    }
  }
  return "\"" + std::string(text) +
         "\" is no time of day HH:MM (00:00 to 23:59)";
}

std::optional<std::string> ParseSessionHours(std::string_view text,
                                             SessionOptions &options) {
  const std::size_t nDash = text.find('-');
  int nOpen = 0;
  int nClose = 0;
  // A parser's result is true when it holds a reason, so this branch is the failure path. Both
  // times go into locals, leaving options untouched unless the whole text is good. A second dash
  // fails as well, because it makes the closing part longer than five characters.
  if (nDash == std::string_view::npos ||
      ParseClockTime(text.substr(0, nDash), nOpen) ||
      ParseClockTime(text.substr(nDash + 1), nClose)) {
    return "--session-hours \"" + std::string(text) +
           "\" is not HH:MM-HH:MM (such as 09:30-16:00)";
  }
  if (nOpen == nClose) {
    return "--session-hours \"" + std::string(text) +
           "\" opens and closes at one time";
  }
  options.m_openMinute = nOpen;
  options.m_closeMinute = nClose;
  return std::nullopt;
}

SessionCutter::SessionCutter() { m_current.m_name.clear(); }

std::optional<std::string>
SessionCutter::Configure(const SessionOptions &options) {
  const auto bad = [](const std::optional<int> &minute) {
    return minute && (*minute < 0 || *minute >= 24 * 60);
  };
  if (bad(options.m_startMinute) || bad(options.m_openMinute) ||
      bad(options.m_closeMinute) ||
      options.m_openMinute.has_value() != options.m_closeMinute.has_value()) {
    return std::string("session start or hours out of range");
  }
  // The start falls back to the hours' open, then to midnight, so hours given alone make sessions
  // that begin at the open.
  const int nStartMinute =
      options.m_startMinute.value_or(options.m_openMinute.value_or(0));
  if (options.m_openMinute) {
    // The hours open at the first opening time at or after the session's
    // start; they must close before the next session starts, or the rest
    // of them would belong to no session's hours.
    constexpr int kDay = 24 * 60;
    // Adding kDay before the remainder keeps it from going negative. A 17:00 start with hours
    // 09:30-16:00 gives (570 - 1020 + 1440) % 1440 = 990 minutes to the open and 390 of trading,
    // 1380 in all, which fits. Hours 18:00-17:00 with a 00:00 start give 1080 + 1380 = 2460 and
    // are refused.
    const int nOpenAfterStart =
        (*options.m_openMinute - nStartMinute + kDay) % kDay;
    const int nLength =
        (*options.m_closeMinute - *options.m_openMinute + kDay) % kDay;
    if (nOpenAfterStart + nLength > kDay) {
      return std::string("the session hours run past the start of the next "
                         "session (give a --session-start at or before the "
                         "hours' open)");
    }
  }
  // Opened in a local, so that a failure returns before any member has changed.
  ZoneClock zone;
  if (auto reason = zone.Open(options.m_zone)) {
    return reason;
  }
  m_options = options;
  m_zone = zone;
  m_nStart = nStartMinute * kNanosPerMinute;
  // An empty range matches no instant, which forces the next Find to cut anew under the new
  // options.
  m_nDayBegin = m_nDayEnd = 0; // nothing kept
  m_current = Session{};
  return std::nullopt;
}

Instant SessionCutter::WallClockInstant(std::int64_t nLocal) {
  // A start in the hour the clocks skip falls at the jump.
  const std::optional<Instant> instant =
      m_zone.ToInstant(nLocal, LocalTimeRule::kSkippedIsTransition);
  // A local time with no instant is clamped to the end of the range on its side of the epoch, so
  // boundaries stay usable in comparisons.
  return instant.value_or(nLocal < 0 ? kEarliestInstant : kLatestInstant);
}

Instant SessionCutter::AtWallClock(std::int64_t nDay, Instant nTimeOfDay) {
  // Days at the ends of the range of instants lie partly beyond it.
  __extension__ typedef __int128 Wide;
  const Wide nLocal = static_cast<Wide>(nDay) * kNanosPerDay + nTimeOfDay;
  if (nLocal < kEarliestInstant) {
    return kEarliestInstant;
  }
  if (nLocal > kLatestInstant) {
    return kLatestInstant;
  }
  return WallClockInstant(static_cast<std::int64_t>(nLocal));
}

Instant SessionCutter::DayStart(std::int64_t nDay) {
  return AtWallClock(nDay, m_nStart);
}

const Session *SessionCutter::FindInAnotherDay(Instant instant) {
  Cut(instant);
  if (instant < m_nOpen || instant > m_nLastOpen) {
    return nullptr;
  }
  return &m_current;
}

void SessionCutter::Cut(Instant instant) {
  const LocalNanos nLocal = m_zone.ToLocal(instant);
  // The session day: days since the epoch of the wall-clock date on which the
  // session begins. Its bounds are instants fixed by the calendar alone, a
  // start in a repeated hour at its first occurrence, so the session of an
  // instant is the day whose bounds hold it: the wall clock's reading is one
  // day off for the instants between a start's first occurrence and its
  // second (the clock reads earlier than the start again there).
  std::int64_t nDay =
      nLocal < kEarliestInstant + m_nStart
          ? FloorDiv(nLocal, kNanosPerDay) - 1 // held at the earliest
          : FloorDiv(nLocal - m_nStart, kNanosPerDay);
  Instant nBegin = DayStart(nDay);
  Instant nEnd = DayStart(nDay + 1);
  // (Bounds beyond the range of instants are held at its ends.)
  if (instant >= nEnd && nEnd != kLatestInstant) {
    ++nDay;
    nBegin = nEnd;
    nEnd = DayStart(nDay + 1);
  } else if (instant < nBegin && nBegin != kEarliestInstant) {
    --nDay;
    nEnd = nBegin;
    nBegin = DayStart(nDay);
  }
  m_nOpen = kEarliestInstant;
  m_nLastOpen = kLatestInstant;
  Instant nClose = kLatestInstant;
  if (m_options.m_openMinute) {
    // The hours open on the session's day, or the next when they open
    // before its start, and close after they open.
    const Instant nOpenTime = *m_options.m_openMinute * kNanosPerMinute;
    const Instant nCloseTime = *m_options.m_closeMinute * kNanosPerMinute;
    const std::int64_t nOpenDay = nDay + (nOpenTime < m_nStart ? 1 : 0);
    const std::int64_t nCloseDay = nOpenDay + (nCloseTime > nOpenTime ? 0 : 1);
    m_nOpen = AtWallClock(nOpenDay, nOpenTime);
    nClose = AtWallClock(nCloseDay, nCloseTime);
    m_nLastOpen = nClose == kEarliestInstant ? nClose : nClose - 1;
  }
  // Kept only when instant lies in them (always, but at the ends of the
  // range of instants).
  if (instant >= nBegin && instant < nEnd) {
    m_nDayBegin = nBegin;
    m_nDayEnd = nEnd;
  } else {
    m_nDayBegin = m_nDayEnd = 0;
  }

  const std::int64_t nLateStart = m_nStart >= kNoon ? 1 : 0;
  const std::int64_t nNameDay = nDay + nLateStart;
  switch (m_options.m_kind) {
  case SessionKind::kNone:
    m_current = Session{};
    break;
  case SessionKind::kDay:
    m_current.m_name = DayName(nNameDay);
    m_current.m_nStart = m_options.m_openMinute ? m_nOpen : nBegin;
    m_current.m_nEnd = m_options.m_openMinute ? nClose : nEnd;
    break;
  case SessionKind::kWeek: {
    const date::sys_days day = DayOf(nNameDay);
    const iso_week::year_weeknum_weekday week{day};
    const std::int64_t nMonday =
        nNameDay - (static_cast<unsigned>(week.weekday()) - 1);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-W%02u",
                  static_cast<int>(week.year()),
                  static_cast<unsigned>(week.weeknum()));
    m_current.m_name = text;
    m_current.m_nStart = DayStart(nMonday - nLateStart);
    m_current.m_nEnd = DayStart(nMonday + 7 - nLateStart);
    break;
  }
  case SessionKind::kMonth: {
    const date::year_month_day ymd{DayOf(nNameDay)};
    const date::year_month month = ymd.year() / ymd.month();
    const std::int64_t nFirst = DayNumber(date::sys_days{month / 1});
    const std::int64_t nNext =
        DayNumber(date::sys_days{(month + date::months{1}) / 1});
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()));
    m_current.m_name = text;
    m_current.m_nStart = DayStart(nFirst - nLateStart);
    m_current.m_nEnd = DayStart(nNext - nLateStart);
    break;
  }
  }
}

} // namespace cli
} // namespace volprofile
