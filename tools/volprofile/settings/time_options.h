#ifndef VOLPROFILE_TOOLS_SETTINGS_TIME_OPTIONS_H
#define VOLPROFILE_TOOLS_SETTINGS_TIME_OPTIONS_H

#include "time_router.h"

#include <optional>
#include <string>

namespace volprofile {
namespace cli {

struct Options;

// The options of time, sessions, instruments and developing levels as
// given, before they are checked.
struct TimeCommandLine {
  std::string m_timeColumn;
  std::string m_dateColumn;
  std::string m_zone = "UTC";
  std::string m_sessionZone; // empty: the --tz
  bool m_bDayFirst = false;
  std::string m_epochUnit = "auto";
  std::string m_timeFormat;
  std::string m_session = "none";
  std::string m_sessionStart;
  std::string m_sessionHours;
  std::string m_from;
  std::string m_to;
  std::string m_symbol;
  std::string m_developing;
  // --developing-csv: the developing steps' CSV, apart from the rows
  std::string m_developingCsv;
  int m_nLast = 0; // 0: every session
  bool m_bComposite = false;
};

// The zone whose wall clock lays out sessions: --session-tz, else --tz.
std::string SessionZone(const TimeCommandLine &given);

// The periods of nPeriod in the TPO initial balance `given` (a length of
// time, a count of periods, or empty for the first hour, rounded up to whole
// periods) into nPeriods; the reason when it is neither, or a length that
// is not a whole number of periods.
std::optional<std::string> InitialBalancePeriods(const std::string &given,
                                                 Instant nPeriod,
                                                 int &nPeriods);

// Checks them and fills `time`. Returns the reason when one is unusable or
// they contradict the other options.
std::optional<std::string> MakeTimeOptions(const Options &options,
                                           TimeOptions &time);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_SETTINGS_TIME_OPTIONS_H
