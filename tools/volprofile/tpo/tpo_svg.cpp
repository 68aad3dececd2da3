// TPO profiles side by side along the time axis: one column per session, in
// time order, each with its letters packed from the column's left edge (the
// classic TPO chart), the value area as a band behind them, the TPO point
// of control's row outlined, the initial balance as a bar at the column's
// left and the single prints as a bar beside it. Rows too thin for a letter
// are drawn as cells.
#include "price_axis_svg.h"
#include "session_report.h"
#include "session_text.h"
#include "text_escape.h"
#include "tpo_report.h"

#include <volprofile/analysis/tpo_letters.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr double kLeft = 90;   // price labels
constexpr double kRight = 20;
constexpr double kTop = 60;    // title
constexpr double kBottom = 100; // session names, times and the legend
constexpr double kMarkSpace = 16; // the IB and single-print bars
constexpr double kColumnGap = 14;

const char *const kAreaColour = "#dbe7f7";
const char *const kPocColour = "#e8772e";
const char *const kBalanceColour = "#2e8b57";
const char *const kSingleColour = "#c2185b";
const char *const kLetterColour = "#333333";

// The tokens of a row's letters: a letter and the digits after it.
std::vector<std::string> Tokens(const std::string &letters) {
  std::vector<std::string> tokens;
  for (char c : letters) {
    if (std::isalpha(static_cast<unsigned char>(c)) || tokens.empty()) {
      tokens.emplace_back(1, c);
    } else {
      tokens.back() += c;
    }
  }
  return tokens;
}

// Where period A starts, short enough for a column: "13:30Z", with the
// date too when the column's name may not say it ("2026-03-09 13:30Z").
std::string ClockText(Instant nStart) {
  const std::string iso = IsoInstant(nStart); // 2026-03-09T13:30:00Z
  if (iso.size() < 16) {
    return iso;
  }
  return iso.substr(11, 5) + "Z";
}

// The number of the period a token names: its letter's place in the round
// (A-Z, a-z) and the round (the digits after it, 1 without).
int PeriodOf(const std::string &token) {
  const char c = token[0];
  const int nInRound = c >= 'a' ? 26 + (c - 'a') : c - 'A';
  const int nRound = token.size() > 1 ? std::stoi(token.substr(1)) : 1;
  return (nRound - 1) * kTpoLettersPerRound + nInRound;
}

} // namespace

std::string RenderTpoSvg(const TpoReport &report) {
  const std::size_t nFirst = report.m_nFirstShown;
  const std::size_t nShown = report.m_sessions.size() - nFirst;
  const std::int64_t nHeight = report.m_nTicksPerRow;
  // The common price axis, in rows of the common height.
  std::int64_t nBottom = INT64_MAX;
  std::int64_t nTop = INT64_MIN;
  std::size_t nWidest = 1;      // the most tokens in a row of any session
  std::size_t nWidestText = 1;  // the longest letters of a row, in characters
  for (std::size_t i = nFirst; i < report.m_sessions.size(); ++i) {
    const TpoSessionReport &session = report.m_sessions[i];
    nBottom = std::min<std::int64_t>(nBottom, session.m_rows.front().m_nLow);
    nTop = std::max<std::int64_t>(nTop, session.m_rows.back().m_nHigh + 1);
    for (const TpoRowReport &row : session.m_rows) {
      nWidest = std::max(nWidest, static_cast<std::size_t>(row.m_nCount));
    }
    for (const std::string &letters : session.m_analysis.m_vRowLetters) {
      nWidestText = std::max(nWidestText, letters.size());
    }
  }
  const double dRows = static_cast<double>((nTop - nBottom) / nHeight);
  const double dRowPx = std::clamp(900.0 / dRows, 2.0, 13.0);
  const double dPlotHeight = dRows * dRowPx;
  const bool bLetters = dRowPx >= 7;
  const double dFont = std::min(12.0, dRowPx * 0.92);
  // Letters in a monospaced face, a row's tokens written one after another
  // as its text is ("zA2B2"); cells one per token.
  const double dChar = dFont * 0.62;
  const double dCell = dRowPx;
  const double dLettersWidth =
      bLetters ? dChar * static_cast<double>(nWidestText)
               : dCell * static_cast<double>(nWidest);
  const double dColumn = std::max(70.0, kMarkSpace + dLettersWidth + 6);
  // Wide enough for the title and the legend however few the columns.
  const double dWidth = std::max(
      520.0,
      kLeft + (dColumn + kColumnGap) * static_cast<double>(nShown) + kRight);
  const double dTotalHeight = kTop + dPlotHeight + kBottom;
  const PriceAxis axis{nBottom, nTop, kTop, dPlotHeight};
  const auto y = [&axis](std::int64_t nTick) { return axis.Y(nTick); };

  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{}", SvgStart(dWidth, dTotalHeight));
  fmt::format_to(to,
                 "<text x=\"{:.0f}\" y=\"28\" font-size=\"15\">{}, {} "
                 "session{}, periods of {}</text>\n",
                 kLeft, XmlEscaped(report.m_title), nShown,
                 nShown == 1 ? "" : "s", DurationText(report.m_nPeriod));
  fmt::format_to(to, "{}",
                 PriceGrid(axis, kLeft, dWidth - kRight, report.m_unit));

  for (std::size_t i = nFirst; i < report.m_sessions.size(); ++i) {
    const TpoSessionReport &session = report.m_sessions[i];
    const CTpoSession &tpo = session.m_analysis;
    const double dLeft =
        kLeft + kColumnGap / 2 +
        (dColumn + kColumnGap) * static_cast<double>(i - nFirst);
    const double dLetters = dLeft + kMarkSpace;
    // The value area behind the letters, and the column's name and start.
    const CGridValueArea &area = tpo.m_valueArea;
    fmt::format_to(to,
                   "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.1f}\" "
                   "height=\"{:.2f}\" fill=\"{}\"/>\n",
                   dLetters - 2, y(std::int64_t{area.m_nHighEdge} + 1),
                   dColumn - kMarkSpace + 2,
                   y(area.m_nLowEdge) - y(std::int64_t{area.m_nHighEdge} + 1),
                   kAreaColour);
    const std::string name = SessionName(session.m_symbol, session.m_session);
    fmt::format_to(to,
                   "<text x=\"{:.1f}\" y=\"{:.0f}\" text-anchor=\"middle\">{}"
                   "</text>\n<text x=\"{:.1f}\" y=\"{:.0f}\" "
                   "text-anchor=\"middle\" font-size=\"9\" fill=\"#666666\">"
                   "A at {}</text>\n",
                   dLeft + dColumn / 2, kTop + dPlotHeight + 18,
                   XmlEscaped(name), dLeft + dColumn / 2,
                   kTop + dPlotHeight + 32,
                   XmlEscaped(ClockText(session.m_nPeriodsStart)));
    // The letters, or cells where rows are too thin for them. A row's
    // letters are one text in a monospaced face, written as the row's
    // letters are; those of the initial balance, which come first (periods
    // in order), in its colour.
    for (std::size_t r = 0; r < session.m_rows.size(); ++r) {
      const TpoRowReport &row = session.m_rows[r];
      const double dRowTop = y(std::int64_t{row.m_nHigh} + 1);
      const double dRowBottom = y(row.m_nLow);
      const std::vector<std::string> tokens = Tokens(tpo.m_vRowLetters[r]);
      std::size_t nBalance = 0; // tokens of the initial balance's periods
      while (nBalance < tokens.size() &&
             PeriodOf(tokens[nBalance]) < report.m_nInitialBalancePeriods) {
        ++nBalance;
      }
      if (tokens.empty()) {
        continue;
      }
      if (bLetters) {
        std::string balance;
        std::string rest;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
          (k < nBalance ? balance : rest) += tokens[k];
        }
        fmt::format_to(
            to,
            "<text x=\"{:.1f}\" y=\"{:.1f}\" font-size=\"{:.1f}\" "
            "font-family=\"monospace\" fill=\"{}\">{}{}</text>\n",
            dLetters,
            dRowBottom - (dRowBottom - dRowTop - dFont) / 2 - dFont * 0.15,
            dFont, kLetterColour,
            balance.empty() ? std::string()
                            : fmt::format("<tspan fill=\"{}\">{}</tspan>",
                                          kBalanceColour, XmlEscaped(balance)),
            XmlEscaped(rest));
        continue;
      }
      for (std::size_t k = 0; k < tokens.size(); ++k) {
        fmt::format_to(to,
                       "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
                       "height=\"{:.2f}\" fill=\"{}\"/>\n",
                       dLetters + dCell * static_cast<double>(k), dRowTop,
                       std::max(0.5, dCell - 0.4),
                       std::max(0.5, dRowBottom - dRowTop - 0.3),
                       k < nBalance ? kBalanceColour : "#8a8a8a");
      }
    }
    // The TPO point of control's row, outlined across the column.
    const TpoRowReport &poc =
        session.m_rows[static_cast<std::size_t>(area.m_area.m_nPointOfControl)];
    fmt::format_to(to,
                   "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.1f}\" "
                   "height=\"{:.2f}\" fill=\"none\" stroke=\"{}\" "
                   "stroke-width=\"1.5\"/>\n",
                   dLetters - 2, y(std::int64_t{poc.m_nHigh} + 1),
                   dColumn - kMarkSpace + 2,
                   y(poc.m_nLow) - y(std::int64_t{poc.m_nHigh} + 1),
                   kPocColour);
    // The initial balance and the single prints, as bars at the left.
    const CInitialBalance &balance = tpo.m_initialBalance;
    if (balance.m_bPresent) {
      fmt::format_to(to,
                     "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"4\" "
                     "height=\"{:.2f}\" fill=\"{}\"/>\n",
                     dLeft + 2, y(std::int64_t{balance.m_nHigh} + 1),
                     y(balance.m_nLow) - y(std::int64_t{balance.m_nHigh} + 1),
                     kBalanceColour);
    }
    for (const CTpoRowRun &run : tpo.m_vSinglePrints) {
      fmt::format_to(to,
                     "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"4\" "
                     "height=\"{:.2f}\" fill=\"{}\"/>\n",
                     dLeft + 8, y(std::int64_t{run.m_nHighEdge} + 1),
                     y(run.m_nLowEdge) - y(std::int64_t{run.m_nHighEdge} + 1),
                     kSingleColour);
    }
  }
  // The legend, on lines short enough for a narrow picture.
  const std::string legend[] = {
      "letters: one per period at each row it traded (A-Z, a-z, then A2 ...),",
      fmt::format("packed from the left; green: the initial balance (first {} "
                  "period{}) and its bar;",
                  report.m_nInitialBalancePeriods,
                  report.m_nInitialBalancePeriods == 1 ? "" : "s"),
      "magenta bar: single prints; orange outline: TPO point of control;",
      fmt::format("blue band: TPO value area ({:g}%)", report.m_dShare)};
  double dLegendY = kTop + dPlotHeight + 50;
  for (const std::string &line : legend) {
    fmt::format_to(to,
                   "<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"10\" "
                   "fill=\"#444444\">{}</text>\n",
                   kLeft, dLegendY, XmlEscaped(line));
    dLegendY += 12;
  }
  fmt::format_to(to, "</svg>\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
