// The options of time checked and made into the time router's options.
#include "time_options.h"

#include "options.h"
#include "quoted_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace volprofile {
namespace cli {

std::string SessionZone(const TimeCommandLine &given) {
  return given.m_sessionZone.empty() ? given.m_zone : given.m_sessionZone;
}

// Tells the three forms of the text apart by content: empty is the default, digits alone are a
// count, anything else goes to ParseDevelopingStep as a length. With 30m periods, "2" and "1h"
// both give 2. nPeriod must be positive, since both the default and the length divide by it.
std::optional<std::string> InitialBalancePeriods(const std::string &given,
                                                 Instant nPeriod,
                                                 int &nPeriods) {
  constexpr int kMostPeriods = 1 << 20;
  if (given.empty()) {
    // The first hour, in as many periods as cover it.
    const Instant nHour = 3600 * kNanosPerSecond;
    // Rounds up, so 25m periods give 3, covering 75 minutes, and a period longer than an hour
    // gives 1. The minimum is taken as an Instant, before the cast to int, so very short periods
    // stop at kMostPeriods.
    nPeriods = static_cast<int>(
        std::min<Instant>(kMostPeriods, (nHour + nPeriod - 1) / nPeriod));
    return std::nullopt;
  }
  // The empty text has to be handled before this test, because all_of holds for an empty range and
  // stoi would then throw.
  if (std::all_of(given.begin(), given.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    // The size is tested first, so stoi sees at most seven digits and cannot overflow an int.
    // kMostPeriods is 1048576, itself seven digits. Leading zeros count towards the size.
    if (given.size() > 7 || std::stoi(given) < 1 ||
        std::stoi(given) > kMostPeriods) {
      return fmt::format("{} periods: give 1 to {}", given, kMostPeriods);
    }
    nPeriods = std::stoi(given);
    return std::nullopt;
  }
  DevelopingStep length;
  if (auto why = ParseDevelopingStep(given, length)) {
    return *why;
  }
  // "bar" must be refused by its flag: its length is 0, which would pass the remainder test and
  // give 0 periods. With 30m periods, 90m passes as 3 and 45m is refused.
  if (length.m_bEveryBar || length.m_nLength % nPeriod != 0 ||
      length.m_nLength / nPeriod > kMostPeriods) {
    return fmt::format("{} is not a whole number of TPO periods (as 1h, "
                       "or a count of periods)",
                       Quoted(given));
  }
  nPeriods = static_cast<int>(length.m_nLength / nPeriod);
  return std::nullopt;
}

// Stops at the first unusable option, so the order of the checks decides which reason is reported.
// When a reason is returned, `time` is only partly filled.
std::optional<std::string> MakeTimeOptions(const Options &options,
                                           TimeOptions &time) {
  const TimeCommandLine &given = options.m_time;
  time = TimeOptions();
  time.m_columns.m_time = given.m_timeColumn;
  time.m_columns.m_date = given.m_dateColumn;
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
  if (unit == kUnits.end()) {
    return fmt::format("--epoch-unit: {} is not auto, s, ms, us or ns",
                       Quoted(given.m_epochUnit));
  }
  time.m_text.m_epochUnit = unit->second;
  time.m_text.m_format = given.m_timeFormat;
  if (auto why = ParseSessionKind(given.m_session, time.m_sessions.m_kind)) {
    return "--session: " + *why;
  }
  // Assigned only when the option is given, so that otherwise the start minute of a fresh
  // TimeOptions stands.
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
  // With --session-tz left out, --tz sets both the zone of the times' text and that of the
  // sessions.
  time.m_sessions.m_zone = SessionZone(given);
  time.m_from = given.m_from;
  time.m_to = given.m_to;
  time.m_symbol = given.m_symbol;
  if (!given.m_developing.empty()) {
    DevelopingStep step;
    if (auto why = ParseDevelopingStep(given.m_developing, step)) {
      return "--developing: " + *why;
    }
    time.m_developing = step;
  } else if (!given.m_developingCsv.empty()) {
    return "--developing-csv needs --developing: without it there are no "
           "developing levels to write";
  }
  const bool bTpo = options.m_profile == "tpo";
  // Outside TPO these options are refused rather than ignored. When both are given, the message
  // names --period.
  if (!bTpo && (!options.m_period.empty() || !options.m_initialBalance.empty())) {
    return fmt::format("{} is for --profile tpo",
                       options.m_period.empty() ? "--initial-balance"
                                                : "--period");
  }
  if (bTpo) {
    DevelopingStep period;
    // The default goes through the same parser as a given period, so m_nTpoPeriod ends up positive
    // either way.
    const std::string text =
        options.m_period.empty() ? std::string("30m") : options.m_period;
    if (auto why = ParseDevelopingStep(text, period)) {
      return "--period: " + *why;
    }
    // A step of every bar has length 0, which InitialBalancePeriods would divide by.
    if (period.m_bEveryBar) {
      return "--period: a TPO period is a length of time (as 30m), not bar";
    }
    time.m_nTpoPeriod = period.m_nLength;
    int nPeriods = 0;
    if (auto why = InitialBalancePeriods(options.m_initialBalance,
                                         time.m_nTpoPeriod, nPeriods)) {
      return "--initial-balance: " + *why;
    }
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
    if (options.m_nFold > 0) {
      return "--fold and --profile tpo: TPO rows are of equal height; use "
             "--rows or --ticks-per-row";
    }
    if (!options.m_save.empty()) {
      return "--save and --profile tpo: saved profiles keep volume, not "
             "periods";
    }
  }
  // Without a positive --ticks-per-row, the developing levels use rows of one tick.
  time.m_nDevelopingTicksPerRow =
      options.m_nTicksPerRow > 0 ? options.m_nTicksPerRow : 1;
  time.m_bSpread = options.m_bSpread;
  time.m_dShare = options.m_dShare;
  time.m_step = options.AreaStep();
  time.m_tie = options.AreaTie();
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
