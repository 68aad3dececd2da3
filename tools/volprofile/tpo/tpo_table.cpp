// The TPO table for people: per session a heading, one line per row
// (highest price on top) with its count, its marks and its letters cut to
// the width, then what the periods show.
#include "session_report.h"
#include "session_text.h"
#include "tpo_report.h"

#include <volprofile/analysis/tpo_letters.h>

#include <fmt/format.h>

#include <algorithm>

namespace volprofile {
namespace cli {

namespace {

// A space that Wrapped does not break a line at: written as a space.
constexpr char kKeptSpace = '\x01';

// The marks of row i, in a fixed order.
std::string RowMarks(const TpoSessionReport &session, int i) {
  // Marks can share a row: a value area one row high gives "POC VAH VAL". SessionTable calls this
  // once to measure the column and again to print it, so both calls must give the same text.
  const CTpoSession &tpo = session.m_analysis;
  const CGridValueArea &area = tpo.m_valueArea;
  const int nTop = static_cast<int>(session.m_rows.size()) - 1;
  const TpoRowReport &row = session.m_rows[static_cast<std::size_t>(i)];
  std::string marks;
  const auto add = [&marks](const char *mark) {
    marks += marks.empty() ? "" : " ";
    marks += mark;
  };
  if (i == area.m_area.m_nPointOfControl) {
    add("POC");
  }
  if (i == area.m_area.m_nLast) {
    add("VAH");
  }
  if (i == area.m_area.m_nFirst) {
    add("VAL");
  }
  // The initial balance is kept in ticks, not as row indexes, so its ends are looked up in the
  // row's range. Both edges count: with rows 2730-2739 and 2740-2749, a balance high of 2739 marks
  // the first row only.
  const CInitialBalance &balance = tpo.m_initialBalance;
  if (balance.m_bPresent && balance.m_nHigh >= row.m_nLow &&
      balance.m_nHigh <= row.m_nHigh) {
    add("IBH");
  }
  if (balance.m_bPresent && balance.m_nLow >= row.m_nLow &&
      balance.m_nLow <= row.m_nHigh) {
    add("IBL");
  }
  if (session.InSinglePrint(i)) {
    add("SP");
  }
  if (session.InTail(i)) {
    add("TAIL");
  }
  // Rows run from the lowest up, so a poor high belongs to the last index and a poor low to index
  // 0; in a profile of one row either flag marks that row, once.
  if ((i == nTop && tpo.m_bPoorHigh) || (i == 0 && tpo.m_bPoorLow)) {
    add("POOR");
  }
  if (i == tpo.m_nOpenRow) {
    add("OPEN");
  }
  if (i == tpo.m_nCloseRow) {
    add("CLOSE");
  }
  return marks;
}

// Joins the price spans with ", ", as in "27.30-27.39, 27.60-27.69". The space after the comma is
// where Wrapped may break the line.
std::string Runs(const TpoReport &report, const std::vector<CTpoRowRun> &runs) {
  std::string text;
  for (const CTpoRowRun &run : runs) {
    text += (text.empty() ? "" : ", ") +
            report.Span(run.m_nLowEdge, run.m_nHighEdge);
  }
  return text.empty() ? "none" : text;
}

// Writes each extension as its period's letter and its prices, such as "C 27.40-27.55". The two
// prices go through min and max, so Span gets the lower one first whichever way the extension
// runs.
std::string Extensions(const TpoReport &report,
                       const std::vector<CTpoExtension> &extensions) {
  std::string text;
  for (const CTpoExtension &extension : extensions) {
    // The letter stays on the line of its prices (kKeptSpace).
    text += fmt::format(
        "{}{}{}{}", text.empty() ? "" : ", ",
        TpoLetter(extension.m_nPeriod), kKeptSpace,
        report.Span(std::min(extension.m_nFrom, extension.m_nTo),
                    std::max(extension.m_nFrom, extension.m_nTo)));
  }
  return text.empty() ? "none" : text;
}

// Columns of a text: "│" is three bytes and one column.
std::size_t Columns(const std::string &text) {
  // Counts the bytes that start a UTF-8 character; continuation bytes have 10 as their top bits.
  // For "│" (E2 94 82) only E2 counts, which gives 1. Every character is taken to be one column
  // wide.
  std::size_t nColumns = 0;
  for (unsigned char c : text) {
    nColumns += (c & 0xC0) != 0x80 ? 1 : 0;
  }
  return nColumns;
}

// Text after `lead` broken into lines of at most nWidth columns at its
// spaces (a word longer than that stands alone), each line ended; the lines
// after the first start under the text's first word.
std::string Wrapped(const std::string &lead, const std::string &text,
                    int nWidth) {
  const std::size_t nIndent = Columns(lead);
  std::string lines = lead;
  std::size_t nLine = nIndent;
  bool bFirst = true; // no word on this line yet
  std::size_t nAt = 0;
  // The test is <= so that an empty text still makes one pass and yields the lead alone; after the
  // last word nAt is size + 1, which ends the loop.
  while (nAt <= text.size()) {
    std::size_t nEnd = text.find(' ', nAt);
    if (nEnd == std::string::npos) {
      nEnd = text.size();
    }
    const std::string word = text.substr(nAt, nEnd - nAt);
    const std::size_t nColumns = Columns(word);
    // The 1 is the space before the word. With a lead of 18 columns and a width of 30,
    // "27.30-27.39," fills the line exactly, and a next word of 11 would need 42, so it moves
    // down. The bFirst test keeps a word that is too long from breaking again on a fresh line.
    if (!bFirst && nLine + 1 + nColumns > static_cast<std::size_t>(nWidth)) {
      lines += "\n" + std::string(nIndent, ' ');
      nLine = nIndent;
      bFirst = true;
    }
    if (!bFirst) {
      lines += " ";
      ++nLine;
    }
    lines += word;
    nLine += nColumns;
    bFirst = false;
    nAt = nEnd + 1;
  }
  // Must come after the breaking, or the loop would split at these spaces too. The kept byte
  // already counted as one column, so the swap leaves the line widths right.
  std::replace(lines.begin(), lines.end(), kKeptSpace, ' ');
  return lines + "\n";
}

// Goes over the rows twice, first to measure the columns and then to print them, because the room
// for letters depends on the widest price, count and marks of the whole session. The summary of
// the analysis follows.
void SessionTable(const TpoReport &report, const TpoSessionReport &session,
                  int nWidth, fmt::memory_buffer &out) {
  auto to = std::back_inserter(out);
  const CTpoSession &tpo = session.m_analysis;
  const int n = static_cast<int>(session.m_rows.size());
  // The first two start at the widths of their headings, "price" and "TPOs". The marks start at 0,
  // so that their column and its gap vanish when no row has a mark.
  std::size_t nPriceWidth = 5;
  std::size_t nCountWidth = 4;
  std::size_t nMarksWidth = 0;
  for (int i = 0; i < n; ++i) {
    const TpoRowReport &row = session.m_rows[static_cast<std::size_t>(i)];
    nPriceWidth =
        std::max(nPriceWidth, report.Span(row.m_nLow, row.m_nHigh).size());
    nCountWidth = std::max(nCountWidth, std::to_string(row.m_nCount).size());
    nMarksWidth = std::max(nMarksWidth, RowMarks(session, i).size());
  }
  // The letters get what the width leaves, and never wrap: a row with more
  // is cut at a whole letter and marked "»".
  const int nFixed = static_cast<int>(2 + nPriceWidth + 2 + nCountWidth + 2 +
                                      nMarksWidth + (nMarksWidth > 0 ? 2 : 0));
  // CutLetters needs at least 2 columns, so a very narrow width makes the line run over instead.
  // With price 11, count 4 and marks 11 wide, nFixed is 34, and a width of 80 leaves 46 for
  // letters.
  const std::size_t nRoom =
      static_cast<std::size_t>(std::max(2, nWidth - nFixed));
  fmt::format_to(to, "  {:>{}}  {:>{}}  {:<{}}{}letters\n", "price",
                 nPriceWidth, "TPOs", nCountWidth, nMarksWidth > 0 ? "marks" : "",
                 nMarksWidth, nMarksWidth > 0 ? "  " : "");
  // Runs downwards to put the highest price on top, as m_rows is lowest first. The bar or blank
  // plus a space takes the same two columns as the heading's indent.
  for (int i = n - 1; i >= 0; --i) {
    const TpoRowReport &row = session.m_rows[static_cast<std::size_t>(i)];
    fmt::format_to(to, "{} {:>{}}  {:>{}}  {:<{}}{}{}\n",
                   session.InArea(i) ? "│" : " ",
                   report.Span(row.m_nLow, row.m_nHigh), nPriceWidth,
                   row.m_nCount, nCountWidth, RowMarks(session, i), nMarksWidth,
                   nMarksWidth > 0 ? "  " : "",
                   CutLetters(tpo.m_vRowLetters[static_cast<std::size_t>(i)],
                              nRoom));
  }
  const CGridValueArea &area = tpo.m_valueArea;
  const TpoRowReport &poc =
      session.m_rows[static_cast<std::size_t>(area.m_area.m_nPointOfControl)];
  // front() and back() need at least one period, which rests on MakeTpoReport passing over
  // sessions without trades.
  const TpoPeriodReport &first = session.m_periods.front();
  const TpoPeriodReport &last = session.m_periods.back();
  // The value area shows two percentages: the share asked for in its label and the share its whole
  // rows really hold at the end. With 70 asked, 42 of 58 TPOs print as 72.4%. The area's m_dVolume
  // is a count of TPOs, hence the cast to a whole number.
  fmt::format_to(
      to,
      "\nperiods           {} of {} ({} to {}) from {}\n"
      "rows              {} of {} tick{} ({})\n"
      "TPOs              {}\n"
      "point of control  {} ({} TPOs)\n"
      "value area {:g}%    {} to {} ({} rows, {} TPOs, {:.1f}%)\n",
      session.m_periods.size(), DurationText(report.m_nPeriod), first.m_letter,
      last.m_letter, IsoInstant(session.m_nPeriodsStart), n,
      report.m_nTicksPerRow, report.m_nTicksPerRow == 1 ? "" : "s",
      FormatTicks(report.m_nTicksPerRow, report.m_unit), session.m_nTotalCount,
      report.Span(poc.m_nLow, poc.m_nHigh), poc.m_nCount, report.m_dShare,
      report.Price(area.m_nLowEdge), report.Price(area.m_nHighEdge),
      area.m_area.GetLevelCount(), static_cast<long>(area.m_area.m_dVolume),
      100.0 * area.m_area.m_dVolume / area.m_area.m_dTotalVolume);
  const CInitialBalance &balance = tpo.m_initialBalance;
  // Extensions are measured from the initial balance, so their line appears only when there is
  // one.
  if (balance.m_bPresent) {
    fmt::format_to(to, "initial balance   {} to {} (first {} period{})\n",
                   report.Price(balance.m_nLow), report.Price(balance.m_nHigh),
                   report.m_nInitialBalancePeriods,
                   report.m_nInitialBalancePeriods == 1 ? "" : "s");
    fmt::format_to(to, "{}",
                   Wrapped("extensions        ",
                           fmt::format("above: {}; below: {}",
                                       Extensions(report, balance.m_vAbove),
                                       Extensions(report, balance.m_vBelow)),
                           nWidth));
  } else {
    fmt::format_to(to, "initial balance   none (no trade in the first {} "
                       "period{})\n",
                   report.m_nInitialBalancePeriods,
                   report.m_nInitialBalancePeriods == 1 ? "" : "s");
  }
  fmt::format_to(to, "{}",
                 Wrapped("single prints     ",
                         Runs(report, tpo.m_vSinglePrints), nWidth));
  // A tail's edges are read only when its flag is set; otherwise the line says "none".
  fmt::format_to(
      to,
      "tails             selling {}; buying {}\n"
      "poor high, low    {}, {}\n"
      "open, close       {}, {}\n",
      tpo.m_bSellingTail ? report.Span(tpo.m_sellingTail.m_nLowEdge,
                                       tpo.m_sellingTail.m_nHighEdge)
                         : std::string("none"),
      tpo.m_bBuyingTail ? report.Span(tpo.m_buyingTail.m_nLowEdge,
                                      tpo.m_buyingTail.m_nHighEdge)
                        : std::string("none"),
      tpo.m_bPoorHigh ? "poor" : "not poor",
      tpo.m_bPoorLow ? "poor" : "not poor", report.Price(session.m_nOpen),
      report.Price(session.m_nClose));
  // Unlike the single prints, gaps get no line at all when there are none, so the "none" from Runs
  // does not show up here.
  if (!tpo.m_vGaps.empty()) {
    fmt::format_to(to, "{}",
                   Wrapped("gaps              ", Runs(report, tpo.m_vGaps),
                           nWidth));
  }
}

} // namespace

// Each session is a heading followed by its table, and the key to the marks comes once at the end.
// This function and SessionTable append to the same buffer, so the order of the calls is the order
// of the text.
std::string RenderTpoTable(const TpoReport &report, int nWidth) {
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  for (std::size_t i = report.m_nFirstShown; i < report.m_sessions.size();
       ++i) {
    const TpoSessionReport &session = report.m_sessions[i];
    fmt::format_to(to, "{}",
                   SessionTableHeading(session.m_symbol, session.m_session,
                                       i == report.m_nFirstShown));
    SessionTable(report, session, nWidth, out);
  }
  // With an empty lead the later lines start at column 0. The text contains "│", which is why
  // Wrapped measures in columns and not in bytes.
  fmt::format_to(to, "\n{}",
                 Wrapped("", fmt::format(
                             "marks: POC point of control, VAH/VAL value area "
                             "high/low (│ the value area), IBH/IBL initial "
                             "balance high/low, SP single print, TAIL tail, "
                             "POOR poor high or low, OPEN/CLOSE the rows of "
                             "the open and the close; letters A-Z, a-z, then "
                             "A2, B2, ... per period of {}",
                             DurationText(report.m_nPeriod)),
                         nWidth));
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
