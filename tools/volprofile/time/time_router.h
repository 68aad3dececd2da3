#ifndef VOLPROFILE_TOOLS_TIME_TIME_ROUTER_H
#define VOLPROFILE_TOOLS_TIME_TIME_ROUTER_H

#include "csv_fields.h"
#include "developing_step.h"
#include "row_router.h"
#include "session_profiles.h"
#include "sessions.h"
#include "time_columns.h"
#include "time_text.h"
#include "time_window.h"

#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// What the rows' times and instruments do to a run: the options of time.
struct TimeOptions {
  TimeColumnNames m_columns; // --time-column, --date-column
  TimeTextOptions m_text;    // --tz, --day-first, --epoch-unit, --time-format
  SessionOptions m_sessions; // --session, --session-start, --session-hours,
                             // --session-tz
  std::string m_from;        // --from, --to: empty for no bound
  std::string m_to;
  std::string m_symbol; // --symbol: keep only this instrument; empty: all
  std::optional<DevelopingStep> m_developing; // --developing
  // The developing levels' rows where the session's are not laid out (a
  // folded profile, a reader of sessions' raw profiles).
  int m_nDevelopingTicksPerRow = 1;
  bool m_bSpread = false; // --spread: a bar's volume spread over its ticks
  Instant m_nTpoPeriod = 0; // --profile tpo: the period length; 0: no TPO
  double m_dShare = 70.0;
  ValueAreaStep m_step = ValueAreaStep::kOneRow;
  ValueAreaTie m_tie = ValueAreaTie::kAbove;
  // Whether any option asks for time (a session kind, a window, developing
  // levels, TPO periods): the files must then have a time column.
  bool NeedsTime() const;
};

// The headers that name a row's instrument, without regard to case.
std::optional<std::string> FindSymbolColumn(const std::vector<Field> &header,
                                            int &nColumn);

// Sends each row to the profile of its instrument and session: reads the
// row's time, keeps the rows of the window, the trading hours and the chosen
// symbol, and finds (or makes) the profile in `profiles`. Sessions come from
// each row's own time, so rows out of time order still land in the sessions
// their times belong to. Not thread-safe (its parser and cutter keep state):
// one per reader.
class TimeRouter {
public:
  explicit TimeRouter(SessionProfiles &profiles) : m_profiles(profiles) {}

  // Returns the reason when an option is unusable (a zone, a format, a
  // window bound).
  std::optional<std::string> Configure(const TimeOptions &options);

  // For each file, after its header: finds its time and symbol columns.
  // Returns the reason, naming `file`, when the options need a time column
  // and there is none, or a time column is ambiguous or missing.
  std::optional<std::string> BeginFile(const std::vector<Field> &header,
                                       const std::string &file);
  // After BeginFile: whether the file's rows are bars, whose length TPO
  // periods must hold.
  void SetBarFile(bool bBars) { m_barSpacing.BeginFile(m_file, bBars); }
  // After BeginFile, for a file whose rows were read elsewhere (in ranges):
  // the times of its rows taken, in file order, as Took would have seen
  // them; bBars as SetBarFile's.
  void AddBarTimes(bool bBars, const BarSpacing &times) {
    m_barSpacing.BeginFile(m_file, bBars);
    m_barSpacing.Merge(times);
  }
  // The fields a row needs for the time and symbol columns.
  std::size_t NeededFields() const { return m_nNeeded; }
  // True when this file's rows all go to the one profile of no session (no
  // time option, no symbol column): the reader then routes nothing.
  bool PassesThrough() const { return m_bPassThrough; }
  // True once a file had a symbol column or any option cut the rows into
  // sessions or instruments: the outputs are then per session.
  bool PerSession() const;

  // What happens to one row.
  enum class Fate { kTake, kDrop, kBad };
  struct Routed {
    Fate m_fate = Fate::kTake;
    SessionProfile *m_pProfile = nullptr; // kTake
    int m_nColumn = 0;                    // kBad: where, and why
    std::string m_why;
  };
  // Routes a row of fields (as many as NeededFields()).
  Routed Route(const std::vector<Field> &fields);
  // After the row Route took was added: its volume, its stored price (for
  // the developing levels), its open and close (a tick's price; a bar's
  // open, or its close without an open column, and its close) and its range
  // in ticks, for the session's volumes, open, high, low, close and
  // developing levels.
  void Took(SessionProfile &profile, double dVolume, int nDecimals, int nPrice,
            int nOpen, int nClose, int nHigh, int nLow);
  // Whether a bar's open column gives its session's open: with sessions.
  bool ReadsBarOpens() const {
    return m_options.m_sessions.m_kind != SessionKind::kNone;
  }
  // Scales every profile to a finer tick (SessionProfiles::Scale).
  bool Scale(std::int64_t nFactor) { return m_profiles.Scale(nFactor); }
  // After the last file: throws Failure (bad input) when its bars are longer
  // than the TPO period. The developing steps stay in the sessions, for
  // WalkSteps on the rows each session is laid out on.
  void Finish();
  // The one profile of a run without sessions.
  SessionProfile &Whole();

  // The options and this file's columns, for the routers of rows read on
  // other threads.
  const TimeOptions &Options() const { return m_options; }
  // What sets up a RowRouter to route the current file's rows as this one.
  RowRouter::Setup RowSetup() const { return m_rows.GetSetup(); }
  // The run's profiles, for rows routed elsewhere.
  SessionProfiles &Profiles() { return m_profiles; }

private:

  SessionProfiles &m_profiles;
  TimeOptions m_options;
  RowRouter m_rows;
  RowRouter::Place m_place; // of the row Route reads, kept for its buffers
  std::string m_symbol;
  std::size_t m_nNeeded = 0;
  bool m_bPassThrough = true;
  bool m_bSymbols = false; // a file had a symbol column
  Instant m_nRowTime = 0;  // of the row Route took last
  std::string m_file;      // the file BeginFile began
  BarSpacing m_barSpacing; // of its bars, for TPO periods
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_TIME_ROUTER_H
