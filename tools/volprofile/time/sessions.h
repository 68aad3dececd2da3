#ifndef VOLPROFILE_TOOLS_TIME_SESSIONS_H
#define VOLPROFILE_TOOLS_TIME_SESSIONS_H

#include "instant.h"
#include "zone_clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// How rows are cut into sessions (--session).
enum class SessionKind { kNone, kDay, kWeek, kMonth };

// The options --session, --session-start, --session-hours, --session-tz.
struct SessionOptions {
  SessionKind m_kind = SessionKind::kNone;
  std::optional<int> m_startMinute; // minutes after midnight (0 to 1439)
  std::optional<int> m_openMinute;  // trading hours: open, in minutes
  std::optional<int> m_closeMinute; // and close (the close is not kept)
  std::string m_zone = "UTC";       // the zone whose clocks cut sessions
};

// "none", "day", "week" or "month"; the reason for anything else.
std::optional<std::string> ParseSessionKind(std::string_view text,
                                            SessionKind &kind);
// "HH:MM" (00:00 to 23:59) into minutes after midnight.
std::optional<std::string> ParseClockTime(std::string_view text, int &minute);
// "HH:MM-HH:MM" into open and close, which must differ; a close before the
// open runs overnight (18:00-17:00).
std::optional<std::string> ParseSessionHours(std::string_view text,
                                             SessionOptions &options);

// One session: its name and the instants [m_nStart, m_nEnd) it holds.
struct Session {
  std::string m_name;
  Instant m_nStart = kEarliestInstant;
  Instant m_nEnd = kLatestInstant;
};

// Finds the session of each instant, on the session zone's wall clock.
//
// Day sessions run from the session start (default 00:00, or the open of the
// trading hours when only those are given) to the same wall-clock time the
// next day, whatever daylight saving does in between: a 17:00 start is 17:00
// on both sides of a change, so that day is 23 or 25 hours long. A session
// is named by its date, YYYY-MM-DD: the day it begins when it begins before
// noon, the day it ends when it begins at noon or later (futures' 17:00
// session of Sunday to Monday is Monday's).
//
// With trading hours, only instants from the open to the close of their
// session's day are kept (Find gives nothing for the others), and a day
// session's start and end are its open and close.
//
// Week sessions are ISO weeks of the day sessions' names, Monday to Sunday,
// named YYYY-Www (the ISO week-numbering year): a week starts with the start
// of its Monday's session (Monday 00:00, or Sunday 17:00 with a 17:00 start)
// and ends where the next week starts. Month sessions are calendar months of
// the day sessions' names, named YYYY-MM, from the start of their first
// day's session to the next month's. Trading hours filter them but do not
// move their starts and ends. Without a session kind there is one session
// named "" holding every instant (trading hours still filter).
//
// Keeps the last day's bounds, so a run of instants in one session costs two
// comparisons. Not thread-safe: one per reader.
class SessionCutter {
public:
  // One session holding everything, in UTC.
  SessionCutter();

  // Returns the reason when the zone is unknown, a minute is out of range,
  // or the trading hours would run past the next session's start (hours of
  // 18:00-17:00 with a start at 00:00); the cutter is then as it was.
  std::optional<std::string> Configure(const SessionOptions &options);

  // The session that holds instant, or nullptr when instant lies outside the
  // trading hours. Valid until the next call.
  const Session *Find(Instant instant) {
    if (instant >= m_nDayBegin && instant < m_nDayEnd) {
      return instant < m_nOpen || instant > m_nLastOpen ? nullptr : &m_current;
    }
    return FindInAnotherDay(instant);
  }

private:
  const Session *FindInAnotherDay(Instant instant);
  // Fills the day bounds, the hours and m_current for instant.
  void Cut(Instant instant);
  // The instant a session day (days since the epoch, on the wall clock)
  // starts at.
  Instant DayStart(std::int64_t nDay);
  // The instant of a time of day on a session day, held at the ends of the
  // range of instants.
  Instant AtWallClock(std::int64_t nDay, Instant nTimeOfDay);
  Instant WallClockInstant(std::int64_t nLocal);

  SessionOptions m_options;
  ZoneClock m_zone;
  Instant m_nStart = 0; // the session start, in nanoseconds after midnight
  // The day session last cut: instants [m_nDayBegin, m_nDayEnd), trading
  // hours [m_nOpen, m_nLastOpen] (the last instant before the close, so that
  // without hours every instant, kLatestInstant too, is in them).
  Instant m_nDayBegin = 0;
  Instant m_nDayEnd = 0;
  Instant m_nOpen = kEarliestInstant;
  Instant m_nLastOpen = kLatestInstant;
  Session m_current;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_SESSIONS_H
