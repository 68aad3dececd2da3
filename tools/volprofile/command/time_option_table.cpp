// The options of time in the option table.
#include "command_line.h"

#include "option_groups.h"

#include <CLI/CLI.hpp>

namespace volprofile {
namespace cli {

// Binds the time options of the command line to fields of one TimeCommandLine, which CLI11 fills
// while it parses, so the struct must outlive the parse. Most values stay as typed text here; only
// closed lists of names and the --last count are checked at this stage. MakeTimeOptions later
// turns the text into settings and refuses combinations that conflict. The group given to each
// option decides the heading it is listed under in the help.
void DeclareTimeOptions(CLI::App &app, TimeCommandLine &options) {
  app.add_option("--time-column", options.m_timeColumn,
                 "Header of the time column (default: time, timestamp, "
                 "datetime, date_time, date or ts; or a date and a time "
                 "column read together)")
      ->type_name("NAME")
      ->group(kInputGroup);
  app.add_option("--date-column", options.m_dateColumn,
                 "Header of a date column read with --time-column's time of "
                 "day")
      ->type_name("NAME")
      ->group(kInputGroup);
  // The default shown in the help is whatever m_zone holds when this call runs, so the field must
  // have its initial value before the options are declared.
  app.add_option("--tz", options.m_zone,
                 "Time zone of times written without an offset (an IANA "
                 "name)")
      ->capture_default_str()
      ->type_name("ZONE")
      ->group(kTimeGroup);
  // No default is captured, since it is another option's value: an empty text here makes
  // SessionZone fall back to --tz.
  app.add_option("--session-tz", options.m_sessionZone,
                 "Time zone whose clocks cut sessions (default: --tz)")
      ->type_name("ZONE")
      ->group(kTimeGroup);
  app.add_flag("--day-first", options.m_bDayFirst,
               "Read 03/09/2026 as 3 September, not March 9")
      ->group(kTimeGroup);
  // These names are matched exactly, and must stay the same as the keys of kUnits in
  // MakeTimeOptions, which refuses a name it lacks.
  app.add_option("--epoch-unit", options.m_epochUnit,
                 "Unit of times written as numbers since 1970: auto (by "
                 "magnitude), s, ms, us or ns")
      ->capture_default_str()
      ->check(CLI::IsMember({"auto", "s", "ms", "us", "ns"}))
      ->group(kTimeGroup);
  app.add_option("--time-format", options.m_timeFormat,
                 "strftime-style format of the times (%Y-%m-%d %H:%M:%S ...), "
                 "instead of the formats recognised without it")
      ->type_name("FORMAT")
      ->group(kTimeGroup);
  app.add_option("--session", options.m_session,
                 "One profile per session: none (one profile), day, week or "
                 "month")
      ->capture_default_str()
      ->check(CLI::IsMember({"none", "day", "week", "month"}))
      ->group(kTimeGroup);
  app.add_option("--session-start", options.m_sessionStart,
                 "Wall-clock time HH:MM a day session starts at (17:00: from "
                 "17:00 to the next day's, named by the day it ends)")
      ->type_name("CLOCK")
      ->group(kTimeGroup);
  app.add_option("--session-hours", options.m_sessionHours,
                 "Keep only the trading hours HH:MM-HH:MM of each day")
      ->type_name("HOURS")
      ->group(kTimeGroup);
  app.add_option("--from", options.m_from,
                 "Keep only rows at or after this time")
      ->type_name("TIME")
      ->group(kTimeGroup);
  app.add_option("--to", options.m_to, "Keep only rows before this time")
      ->type_name("TIME")
      ->group(kTimeGroup);
  app.add_option("--symbol", options.m_symbol,
                 "Keep only this instrument of the symbol column")
      ->type_name("NAME")
      ->group(kTimeGroup);
  // Accepted here as free text; a malformed step is reported only when MakeTimeOptions parses it.
  app.add_option("--developing", options.m_developing,
                 "The point of control and value area at the end of each "
                 "step of each session: bar, or a length as 30m, 1h, 90s, "
                 "1d")
      ->type_name("STEP")
      ->group(kTimeGroup);
  app.add_option("--developing-csv", options.m_developingCsv,
                 "Write the developing levels' CSV to this file; the CSV "
                 "output then keeps each session's rows (without it, "
                 "--format csv gives the steps in place of the rows)")
      ->type_name("FILE")
      ->group(kOutputGroup);
  // The range includes both ends, so --last 0 is refused during parsing.
  app.add_option("--last", options.m_nLast,
                 "Show only the last N sessions' profiles")
      ->check(CLI::Range(1, 1 << 30))
      ->type_name("N")
      ->group(kTimeGroup);
  app.add_flag("--composite", options.m_bComposite,
               "Merge the selected sessions into one profile")
      ->group(kTimeGroup);
}

} // namespace cli
} // namespace volprofile
