// The options of time: their table entries and their checks.
#include "time_options.h"

#include "options.h"
#include "quoted_text.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <map>

namespace volprofile {
namespace cli {

// Declares the time options, then turns what they were given into the TimeOptions the run works
// from. Parsing fills a TimeCommandLine, mostly with plain text, and an empty text means the
// option was not given. MakeTimeOptions must run after the parse: it converts each text and checks
// the time options against each other and against the TPO profile's. Problems come back as a
// message to print, not as an exception.
void DeclareTimeOptions(CLI::App &app, TimeCommandLine &options) {
  app.add_option("--time-column", options.m_timeColumn,
                 "Header of the time column (default: time, timestamp, "
                 "datetime, date_time, date or ts; or a date and a time "
                 "column read together)");
  app.add_option("--date-column", options.m_dateColumn,
                 "Header of a date column read with --time-column's time of "
                 "day");
  app.add_option("--tz", options.m_zone,
                 "Time zone of times written without an offset (an IANA "
                 "name)")
      ->capture_default_str();
  app.add_option("--session-tz", options.m_sessionZone,
                 "Time zone whose clocks cut sessions (default: --tz)");
  app.add_flag("--day-first", options.m_bDayFirst,
               "Read 03/09/2026 as 3 September, not March 9");
  app.add_option("--epoch-unit", options.m_epochUnit,
                 "Unit of times written as numbers since 1970: auto (by "
                 "magnitude), s, ms, us or ns")
      ->capture_default_str()
      ->check(CLI::IsMember({"auto", "s", "ms", "us", "ns"}));
  app.add_option("--time-format", options.m_timeFormat,
                 "strftime-style format of the times (%Y-%m-%d %H:%M:%S ...), "
                 "instead of the formats recognised without it");
  app.add_option("--session", options.m_session,
                 "One profile per session: none (one profile), day, week or "
                 "month")
      ->capture_default_str()
      ->check(CLI::IsMember({"none", "day", "week", "month"}));
  app.add_option("--session-start", options.m_sessionStart,
                 "Wall-clock time HH:MM a day session starts at (17:00: from "
                 "17:00 to the next day's, named by the day it ends)");
  app.add_option("--session-hours", options.m_sessionHours,
                 "Keep only the trading hours HH:MM-HH:MM of each day");
  app.add_option("--from", options.m_from,
                 "Keep only rows at or after this time");
  app.add_option("--to", options.m_to, "Keep only rows before this time");
  app.add_option("--symbol", options.m_symbol,
                 "Keep only this instrument of the symbol column");
  app.add_option("--developing", options.m_developing,
                 "The point of control and value area at the end of each "
                 "step of each session: bar, or a length as 30m, 1h, 90s, "
                 "1d");
  app.add_option("--last", options.m_nLast,
                 "Show only the last N sessions' profiles")
      ->check(CLI::Range(1, 1 << 30));
  app.add_flag("--composite", options.m_bComposite,
               "Merge the selected sessions into one profile");
}

// MakeTimeOptions cuts sessions by this zone and both report builders name it, so the fallback is
// kept in one place for them to agree.
std::string SessionZone(const TimeCommandLine &given) {
  return given.m_sessionZone.empty() ? given.m_zone : given.m_sessionZone;
}

// Returns nothing on success, or a message for the first problem found, in the order of the checks
// below. On a message, time may be only partly filled and should not be used.
std::optional<std::string> MakeTimeOptions(const Options &options,
                                           TimeOptions &time) {
  const TimeCommandLine &given = options.m_time;
  // Starts from defaults, so nothing set by an earlier call survives for options not given this
  // time.
  time = TimeOptions();
  time.m_columns.m_time = given.m_timeColumn;
  time.m_columns.m_date = given.m_dateColumn;
  // Only this direction is an error: a time column may be named alone, as it may hold the date
  // too.
  if (!given.m_dateColumn.empty() && given.m_timeColumn.empty()) {
    return "--date-column needs --time-column: the two are read together";
  }
  time.m_text.m_zone = given.m_zone;
  time.m_text.m_bDayFirst = given.m_bDayFirst;
  static const std::map<std::string, EpochUnit> kUnits = {
      {"auto", EpochUnit::kByMagnitude},
      {"s", EpochUnit::kSeconds},
      {"ms", EpochUnit::kMilliseconds},
      {"us", EpochUnit::kMicroseconds},
      {"ns", EpochUnit::kNanoseconds}};
  const auto unit = kUnits.find(given.m_epochUnit);
  // The declared option already limits the names, but the lookup is tested all the same, as
  // reading the end iterator below would be undefined.
  if (unit == kUnits.end()) {
    return fmt::format("--epoch-unit: {} is not auto, s, ms, us or ns",
                       Quoted(given.m_epochUnit));
  }
  time.m_text.m_epochUnit = unit->second;
  time.m_text.m_format = given.m_timeFormat;
  // The parsers used here return a message on failure and nothing on success; the option's name is
  // put in front so that the user sees which value was wrong.
  if (auto why = ParseSessionKind(given.m_session, time.m_sessions.m_kind)) {
    return "--session: " + *why;
  }
  // When not given, the start minute keeps the value TimeOptions began with.
  if (!given.m_sessionStart.empty()) {
    int nMinute = 0;
    if (auto why = ParseClockTime(given.m_sessionStart, nMinute)) {
      return "--session-start: " + *why;
    }
    time.m_sessions.m_startMinute = nMinute;
  }
  if (!given.m_sessionHours.empty()) {
    if (auto why = ParseSessionHours(given.m_sessionHours, time.m_sessions)) {
      return "--session-hours: " + *why;
    }
  }
  // Two zones are kept apart: m_text.m_zone reads times written without an offset, this one cuts
  // the sessions. With --tz UTC and --session-tz America/New_York, times are read as UTC but days
  // are cut by New York clocks.
  time.m_sessions.m_zone = SessionZone(given);
  time.m_from = given.m_from;
  time.m_to = given.m_to;
  time.m_symbol = given.m_symbol;
  if (!given.m_developing.empty()) {
    DevelopingStep step;
    if (auto why = ParseDevelopingStep(given.m_developing, step)) {
      return "--developing: " + *why;
    }
    // Stored before the TPO checks, which test this field to see whether --developing was given.
    time.m_developing = step;
    if (given.m_bComposite) {
      return "--developing and --composite: the developing levels are per "
             "session; give one";
    }
  }
  const bool bTpo = options.m_profile == "tpo";
  // The TPO options are refused for other profiles instead of being ignored. If both were given,
  // the message names --period.
  if (!bTpo && (!options.m_period.empty() || options.m_nInitialBalance > 0)) {
    return fmt::format("{} is for --profile tpo",
                       options.m_period.empty() ? "--initial-balance"
                                                : "--period");
  }
  if (bTpo) {
    DevelopingStep period;
    // A TPO run without --period uses periods of 30 minutes.
    const std::string text =
        options.m_period.empty() ? std::string("30m") : options.m_period;
    if (auto why = ParseDevelopingStep(text, period)) {
      return "--period: " + *why;
    }
    // The parser is shared with --developing, where bar is a valid step; it has no fixed length,
    // so it has to be turned away here before m_nLength is used.
    if (period.m_bEveryBar) {
      return "--period: a TPO period is a length of time (as 30m), not bar";
    }
    time.m_nTpoPeriod = period.m_nLength;
    if (time.m_developing) {
      return "--developing and --profile tpo: the developing levels are "
             "those of the volume profile; give one";
    }
    if (given.m_bComposite) {
      return "--composite and --profile tpo: a TPO profile is read per "
             "session; give one";
    }
    if (!options.m_loads.empty()) {
      return "--load and --profile tpo: saved profiles keep no periods";
    }
    // MakeTpoReport passes a fold of 0 when it chooses the row height, so a fold let through here
    // would have no effect.
    if (options.m_nFold > 0) {
      return "--fold and --profile tpo: TPO rows are of equal height; use "
             "--rows or --ticks-per-row";
    }
    if (!options.m_save.empty()) {
      return "--save and --profile tpo: saved profiles keep volume, not "
             "periods";
    }
  }
  // Developing levels need a row height while rows are still being read, before the full price
  // range is known: --ticks-per-row 5 gives 5, while --rows 40 alone gives 1.
  time.m_nDevelopingTicksPerRow =
      options.m_nTicksPerRow > 0 ? options.m_nTicksPerRow : 1;
  time.m_bSpread = options.m_bSpread;
  time.m_dShare = options.m_dShare;
  time.m_step =
      options.m_bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow;
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
