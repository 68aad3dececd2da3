// --profile tpo: the sessions' periods made into TPO profiles and rendered.
#include "tpo_run.h"

#include "failure.h"
#include "output_dispatch.h"
#include "row_layout.h"
#include "session_merge.h"
#include "session_run.h"

#include <volprofile/analysis/tpo_letters.h>

#include <fmt/format.h>

#include <algorithm>
#include <climits>

namespace volprofile {
namespace cli {

namespace {

// The row height of every session: what the row options give over the
// range of all of them together, as for volume profiles by session.
int CommonTpoRowHeight(const std::vector<const SessionProfile *> &shown,
                       const Options &options, const Decimal &unit) {
  // The limits start reversed so that the first period replaces both. Periods of 100 to 110 and 95
  // to 105 give a range of 95 to 110.
  int nLow = INT_MAX;
  int nHigh = INT_MIN;
  for (const SessionProfile *pProfile : shown) {
    // The pointers are followed unchecked: MakeTpoReport passes only sessions that have periods, a
    // builder and trades.
    for (const CTpoPeriod &period : pProfile->m_periods->Builder()->GetPeriods()) {
      nLow = std::min(nLow, period.m_nLow);
      nHigh = std::max(nHigh, period.m_nHigh);
    }
  }
  // An impossible height is refused with the usual message.
  return RowHeightOver(nLow, nHigh,
                       {options.m_nTicksPerRow, options.m_nRows, 0}, unit);
}

// Builds one session's report in three steps: the analysis, which also fills the grid, then the
// list of periods, then the rows copied from the grid. The profile must have a builder, as the
// sessions chosen by MakeTpoReport do.
TpoSessionReport MakeSession(const SessionProfile &profile,
                             const CTpoOptions &tpo) {
  const SessionPeriods &kept = *profile.m_periods;
  const CTpoPeriodBuilder &periods = *kept.Builder();
  TpoSessionReport session;
  session.m_symbol = profile.m_symbol;
  session.m_session = profile.m_session;
  session.m_nPeriodsStart = periods.GetSessionStart();
  // The open and close the volume profile of the session reports (a bar's
  // open column, not its stored price), the periods' own without them.
  const SessionPrices prices = profile.Prices();
  // Open and close test the same flag, so both come from the same source and are never mixed.
  session.m_nOpen = prices.m_bPriced ? prices.m_nOpen : kept.Open();
  session.m_nClose = prices.m_bPriced ? prices.m_nClose : kept.Close();
  CSessionArray grid;
  try {
    session.m_analysis =
        AnalyzeTpoSession(periods.GetPeriods(), session.m_nOpen,
                          session.m_nClose, tpo, grid);
    // Letter, start and end follow from the period's own index, not from its place in this list.
    for (const CTpoPeriod &period : periods.GetPeriods()) {
      session.m_periods.push_back(
          {period.m_nIndex, TpoLetter(period.m_nIndex),
           periods.GetPeriodStart(period.m_nIndex),
           periods.GetPeriodEnd(period.m_nIndex), period.m_nHigh,
           period.m_nLow});
    }
  } catch (CException *e) {
    // The library throws exceptions as pointers, so they are caught as such and rethrown as the
    // tool's own failure.
    throw LibraryFailure(e, LibraryStep::kValueArea, "");
  }
  session.m_rows.reserve(static_cast<std::size_t>(grid.fnGetSize()));
  for (int i = 0; i < grid.fnGetSize(); ++i) {
    const CSession &row = grid.fnGetSession(i);
    // In this grid a row's volume is its count of TPOs, held as a floating-point number: 3.0
    // becomes 3.
    const int nCount = static_cast<int>(row.m_dVolume);
    session.m_rows.push_back({row.m_nLow, row.m_nHigh, nCount});
    session.m_nTotalCount += nCount;
  }
  return session;
}

} // namespace

TpoReport MakeTpoReport(const Options &options,
                        const ReportSettings &settings, const Decimal &unit,
                        Instant nPeriod, SessionProfiles &profiles,
                        const std::string &title) {
  std::vector<const SessionProfile *> shown;
  for (const SessionProfile *pProfile : profiles.InOrder()) {
    // The order matters: each test guards the pointer the next one follows.
    if (pProfile->m_periods && pProfile->m_periods->Builder() != nullptr &&
        pProfile->m_periods->Builder()->HasTrades()) {
      shown.push_back(pProfile);
    }
  }
  // Must come before the row height is computed, since with no sessions the range there would stay
  // reversed.
  if (shown.empty()) {
    throw Failure(kExitBadInput,
                  "no rows in any session (of the time window, the trading "
                  "hours and the symbol kept) to make a TPO profile of");
  }
  TpoReport report;
  report.m_unit = unit;
  // One height for all sessions, taken before any is analysed, so that their rows can be compared.
  report.m_nTicksPerRow = CommonTpoRowHeight(shown, options, unit);
  report.m_nPeriod = nPeriod;
  // Checked with the other time options: a usable length or count.
  if (InitialBalancePeriods(options.m_initialBalance, nPeriod,
                            report.m_nInitialBalancePeriods)) {
    // Reaching this is an internal error, not bad input, because the user's value should have been
    // refused earlier.
    throw Failure(kExitInternal, "the initial balance was not checked");
  }
  report.m_dShare = settings.m_dShare;
  report.m_title = title;
  report.m_zone = SessionZone(options.m_time);
  CTpoOptions tpo;
  tpo.m_nTicksPerRow = report.m_nTicksPerRow;
  tpo.m_nInitialBalancePeriods = report.m_nInitialBalancePeriods;
  tpo.m_dValueAreaPercent = settings.m_dShare;
  tpo.m_valueAreaStep = settings.m_step;
  tpo.m_valueAreaTie = settings.m_tie;
  // Sessions outside --last are analysed and kept in the report too, and they count towards the
  // common height; m_nFirstShown marks where the shown ones begin.
  for (const SessionProfile *pProfile : shown) {
    report.m_sessions.push_back(MakeSession(*pProfile, tpo));
  }
  report.m_nFirstShown =
      FirstOfLast(report.m_sessions.size(), options.m_time.m_nLast);
  return report;
}

// Builds the report first, so a failure there leaves outputs untouched.
void RenderTpoSessions(const Options &options,
                       const ReportSettings &settings, const Decimal &unit,
                       Instant nPeriod, SessionProfiles &profiles,
                       const std::string &title,
                       std::vector<RenderedOutput> &outputs) {
  const TpoReport report =
      MakeTpoReport(options, settings, unit, nPeriod, profiles, title);
  // The renderers hold the local report by reference, so they must be run before this function
  // returns. No saved text is passed, as MakeTimeOptions refuses --save with a TPO profile.
  AddOutputs(options, settings.m_format, title,
             {[&] { return RenderTpoCsv(report); },
              [&] { return RenderTpoJson(report); },
              [&](int nWidth, bool) { return RenderTpoTable(report, nWidth); },
              [&] { return RenderTpoSvg(report); }},
             nullptr, outputs);
}

} // namespace cli
} // namespace volprofile
