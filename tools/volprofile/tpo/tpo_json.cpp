// TPO profiles as one JSON array, one object per (symbol, session): its
// session and prices as the per-session volume output writes them, and a
// "tpo" object with the periods, the rows and what they show. Prices are
// JSON numbers in their exact decimal text.
#include "session_report.h"
#include "session_text.h"
#include "text_escape.h"
#include "tpo_report.h"

#include <volprofile/analysis/tpo_letters.h>

#include <fmt/format.h>

namespace volprofile {
namespace cli {

namespace {

// Gives one run of rows as a JSON object. Its edges go through report.Price, which yields decimal
// text, so they stand unquoted as numbers, while the two row indexes count from the lowest row.
// Doubled braces in the format are literal ones.
std::string Run(const TpoReport &report, const CTpoRowRun &run) {
  return fmt::format("{{\"low\": {}, \"high\": {}, \"first_index\": {}, "
                     "\"last_index\": {}}}",
                     report.Price(run.m_nLowEdge),
                     report.Price(run.m_nHighEdge), run.m_nFirstRow,
                     run.m_nLastRow);
}

// Joins the runs into a JSON array, each after the first preceded by a comma; no runs give "[]",
// not null.
std::string Runs(const TpoReport &report, const std::vector<CTpoRowRun> &runs) {
  std::string text = "[";
  for (std::size_t k = 0; k < runs.size(); ++k) {
    text += (k > 0 ? ", " : "") + Run(report, runs[k]);
  }
  return text + "]";
}

// Works as Runs does, for the extensions on one side of the initial balance. The letter is derived
// here from the period number, so the two agree; period 0 gives A.
std::string Extensions(const TpoReport &report,
                       const std::vector<CTpoExtension> &extensions) {
  std::string text = "[";
  for (std::size_t k = 0; k < extensions.size(); ++k) {
    const CTpoExtension &extension = extensions[k];
    text += fmt::format("{}{{\"letter\": {}, \"index\": {}, \"from\": {}, "
                        "\"to\": {}}}",
                        k > 0 ? ", " : "",
                        JsonQuoted(TpoLetter(extension.m_nPeriod)),
                        extension.m_nPeriod, report.Price(extension.m_nFrom),
                        report.Price(extension.m_nTo));
  }
  return text + "]";
}

// Appends one session object to out, with no comma or newline after it; RenderTpoJson adds those.
// The pieces are written in order and depend on each other's punctuation, so a key added or moved
// must keep the commas right.
void SessionJson(const TpoReport &report, const TpoSessionReport &session,
                 fmt::memory_buffer &out) {
  // The iterators that format_to returns can be ignored, because a back inserter appends at the
  // end of out on every call.
  auto to = std::back_inserter(out);
  const CTpoSession &tpo = session.m_analysis;
  fmt::format_to(
      to, "{}{}", SessionJsonStart(session.m_symbol, session.m_session, report.m_zone),
      OhlcJson(report.Price(session.m_nOpen), report.Price(tpo.m_nHigh),
               report.Price(tpo.m_nLow), report.Price(session.m_nClose)));
  // The period length is divided as a double so that a part of a second survives: 500 milliseconds
  // gives 0.5, where integer division would give 0.
  fmt::format_to(to,
                 " \"tpo\": {{\"title\": {}, \"tick_size\": {}, "
                 "\"ticks_per_row\": {}, \"period\": {}, "
                 "\"period_seconds\": {}, \"periods_start\": {},\n",
                 JsonQuoted(report.m_title), FormatDecimal(report.m_unit),
                 report.m_nTicksPerRow,
                 JsonQuoted(DurationText(report.m_nPeriod)),
                 static_cast<double>(report.m_nPeriod) / kNanosPerSecond,
                 JsonQuoted(IsoInstant(session.m_nPeriodsStart)));
  fmt::format_to(to, "  \"periods\": [");
  for (std::size_t k = 0; k < session.m_periods.size(); ++k) {
    const TpoPeriodReport &period = session.m_periods[k];
    // The index written is the period's own number, not its place k in this array, so readers
    // should match periods by index.
    fmt::format_to(to,
                   "{}\n   {{\"letter\": {}, \"index\": {}, \"start\": {}, "
                   "\"end\": {}, \"high\": {}, \"low\": {}}}",
                   k > 0 ? "," : "", JsonQuoted(period.m_letter),
                   period.m_nIndex, JsonQuoted(IsoInstant(period.m_nStart)),
                   JsonQuoted(IsoInstant(period.m_nEnd)),
                   report.Price(period.m_nHigh), report.Price(period.m_nLow));
  }
  fmt::format_to(to, "],\n  \"rows\": [");
  for (std::size_t r = 0; r < session.m_rows.size(); ++r) {
    // Rows and letters are parallel lists: m_vRowLetters must have an entry for each row, in the
    // same order. A row's "price" is its low edge.
    const TpoRowReport &row = session.m_rows[r];
    fmt::format_to(to,
                   "{}\n   {{\"price\": {}, \"low\": {}, \"high\": {}, "
                   "\"count\": {}, \"letters\": {}}}",
                   r > 0 ? "," : "", report.Price(row.m_nLow),
                   report.Price(row.m_nLow), report.Price(row.m_nHigh),
                   row.m_nCount, JsonQuoted(tpo.m_vRowLetters[r]));
  }
  const CGridValueArea &area = tpo.m_valueArea;
  // The index is used unchecked, so the session needs at least one row and a point of control
  // within m_rows.
  const TpoRowReport &poc =
      session.m_rows[static_cast<std::size_t>(area.m_area.m_nPointOfControl)];
  // The area's total is held as a double; the cast writes it as a whole count of TPOs. The share
  // is a percentage, 70 by default, not 0.7.
  fmt::format_to(to,
                 "],\n  \"total_count\": {},\n"
                 "  \"point_of_control\": {{\"index\": {}, \"price\": {}, "
                 "\"low\": {}, \"high\": {}, \"count\": {}}},\n"
                 "  \"value_area\": {{\"share\": {}, \"low\": {}, \"high\": "
                 "{}, \"first_index\": {}, \"last_index\": {}, \"rows\": {}, "
                 "\"count\": {}}},\n",
                 session.m_nTotalCount, area.m_area.m_nPointOfControl,
                 report.Price(poc.m_nLow), report.Price(poc.m_nLow),
                 report.Price(poc.m_nHigh), poc.m_nCount, report.m_dShare,
                 report.Price(area.m_nLowEdge), report.Price(area.m_nHighEdge),
                 area.m_area.m_nFirst, area.m_area.m_nLast,
                 area.m_area.GetLevelCount(),
                 static_cast<long>(area.m_area.m_dVolume));
  const CInitialBalance &balance = tpo.m_initialBalance;
  // The key is written either way, so readers can test for null instead of a missing key.
  if (balance.m_bPresent) {
    fmt::format_to(to,
                   "  \"initial_balance\": {{\"periods\": {}, \"low\": {}, "
                   "\"high\": {}, \"extensions_above\": {}, "
                   "\"extensions_below\": {}}},\n",
                   report.m_nInitialBalancePeriods,
                   report.Price(balance.m_nLow), report.Price(balance.m_nHigh),
                   Extensions(report, balance.m_vAbove),
                   Extensions(report, balance.m_vBelow));
  } else {
    fmt::format_to(to, "  \"initial_balance\": null,\n");
  }
  // An absent tail becomes null, while lists without runs stay empty arrays. The last three
  // literal braces close "close", "tpo" and the session object.
  fmt::format_to(
      to,
      "  \"single_prints\": {},\n  \"selling_tail\": {},\n"
      "  \"buying_tail\": {},\n  \"gaps\": {},\n"
      "  \"poor_high\": {}, \"poor_low\": {},\n"
      "  \"open\": {{\"price\": {}, \"index\": {}}}, "
      "\"close\": {{\"price\": {}, \"index\": {}}}}}}}",
      Runs(report, tpo.m_vSinglePrints),
      tpo.m_bSellingTail ? Run(report, tpo.m_sellingTail) : "null",
      tpo.m_bBuyingTail ? Run(report, tpo.m_buyingTail) : "null",
      Runs(report, tpo.m_vGaps), tpo.m_bPoorHigh ? "true" : "false",
      tpo.m_bPoorLow ? "true" : "false", report.Price(session.m_nOpen),
      tpo.m_nOpenRow, report.Price(session.m_nClose), tpo.m_nCloseRow);
}

} // namespace

// Starts at the first shown session, and the comma test uses the full list's size: with 5 sessions
// shown from 3, session 3 gets a comma and session 4 none. With nothing to show, the result is
// still a valid empty array.
std::string RenderTpoJson(const TpoReport &report) {
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), "[\n");
  for (std::size_t k = report.m_nFirstShown; k < report.m_sessions.size();
       ++k) {
    SessionJson(report, report.m_sessions[k], out);
    fmt::format_to(std::back_inserter(out), "{}\n",
                   k + 1 < report.m_sessions.size() ? "," : "");
  }
  fmt::format_to(std::back_inserter(out), "]\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
