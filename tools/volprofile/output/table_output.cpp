// The table for people: one line per row, highest price on top, each with
// the prices it covers and a bar drawn in block characters. With order flow
// each row shows its delta too, and its bar is split by side (or is the
// delta, or selling and buying back to back: --profile).
#include "render.h"
#include "trade_side.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace volprofile {
namespace cli {

namespace {

// A bar of nEighths eighths of a character cell.
std::string SolidBar(long nEighths) {
  // The index is the number of eighths left over after the whole cells, so 21 eighths draw two
  // full blocks and then kPartial[5], a five-eighths block. Entry 0 is empty so that an exact
  // multiple of 8 adds nothing. nEighths must not be negative, since the remainder would then
  // index before the array.
  static const char *const kPartial[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  std::string bar;
  for (long i = 0; i < nEighths / 8; ++i) {
    bar += "█";
  }
  bar += kPartial[nEighths % 8];
  return bar;
}

// Outside the value area: light shade, whole cells only.
std::string ShadedBar(long nEighths) {
  std::string bar;
  // Adding 4 before the division rounds to the nearest whole cell: 11 eighths give one cell, 12
  // give two, and 3 or fewer give no bar at all.
  for (long i = 0; i < (nEighths + 4) / 8; ++i) {
    bar += "░";
  }
  return bar;
}

// The labels after row i's bar, where i indexes m_rows and, with order flow, the flow rows too. A
// row can carry several: a value area of one row gets both VAH and VAL. Rows run from the lowest
// price up, so the area's last row is its high edge and its first row the low one.
std::string Marks(const Report &report, int i) {
  std::string marks;
  if (i == report.m_area.m_nPointOfControl) {
    marks += " POC";
  }
  if (i == report.m_area.m_nLast) {
    marks += " VAH";
  }
  if (i == report.m_area.m_nFirst) {
    marks += " VAL";
  }
  if (report.m_bMarkNodes) {
    // NodeAt gives a null pointer for a row that is no node, and such a row gets no label.
    if (const CVolumeNode *node = report.NodeAt(i)) {
      marks += node->m_kind == VolumeNodeKind::kHigh ? " HVN" : " LVN";
    }
  }
  if (report.m_flow) {
    const ReportFlowRow &flow =
        report.m_flow->m_rows[static_cast<std::size_t>(i)];
    if (flow.m_bBuyingImbalance) {
      marks += " +IMB";
    }
    if (flow.m_bSellingImbalance) {
      marks += " -IMB";
    }
  }
  // The arrow is added only when there is a label to point from, so plain rows end right after
  // their bar.
  return marks.empty() ? marks : " ◀" + marks;
}

// The three sides as the table draws them: a colour each on a terminal,
// else a shade each.
struct SidePaint {
  bool m_bColour;
  bool m_bBlueOrange;

  // nCells cells of one side's paint. A count of zero or less gives an empty string, without
  // colour codes, so FlowBar can pass differences of rounded numbers unchecked.
  std::string Cells(TradeSide side, long nCells) const {
    if (nCells <= 0) {
      return "";
    }
    std::string cells;
    // With colour the cells are full blocks whatever the side, since the colour tells the sides
    // apart. Without it buying keeps the full block, and selling and unknown take two lighter
    // shades.
    const char *cell = !m_bColour && side == TradeSide::kSell      ? "▒"
                       : !m_bColour && side == TradeSide::kUnknown ? "░"
                                                                   : "█";
    for (long i = 0; i < nCells; ++i) {
      cells += cell;
    }
    if (!m_bColour) {
      return cells;
    }
    const char *colour =
        side == TradeSide::kBuy    ? (m_bBlueOrange ? "\x1b[38;5;33m" : "\x1b[32m")
        : side == TradeSide::kSell ? (m_bBlueOrange ? "\x1b[38;5;208m" : "\x1b[31m")
                                   : "\x1b[90m";
    // The reset at the end keeps the colour from running on into the next segment or the marks.
    return colour + cells + "\x1b[0m";
  }
};

// A volume with its sign: "+1,200", "-35", "0".
std::string SignedVolume(double dVolume, int nDecimals) {
  // The sign is left out of the formatted number and put in front afterwards, by the value's own
  // sign.
  const std::string text = ReadableVolume(std::fabs(dVolume), nDecimals);
  if (dVolume > 0) {
    return "+" + text;
  }
  // A small negative volume can be formatted as "0" or "0.00". Such a text holds nothing but zeros
  // and separators and is returned without a minus, so that "-0" is not printed.
  if (dVolume < 0 && text.find_first_not_of("0.,") != std::string::npos) {
    return "-" + text;
  }
  return text;
}

long CellsOf(double dVolume, double dScale, int nCells) {
  // A scale of 0 means there is nothing to draw, as when each row's delta is 0, and the test
  // avoids dividing by it. Otherwise the length is rounded to the nearest cell: 30 on a scale of
  // 120 over 50 cells is 12.5, which becomes 13.
  return dScale > 0 ? std::lround(dVolume / dScale * nCells) : 0;
}

// Row i's bar with order flow, nBarWidth cells, as --profile asks.
std::string FlowBar(const Report &report, int i, int nBarWidth,
                    const SidePaint &paint, double dScale) {
  const ReportFlowRow &flow =
      report.m_flow->m_rows[static_cast<std::size_t>(i)];
  const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
  if (report.m_view == ProfileView::kVolume) {
    // Cumulative rounding, so that the whole bar is the total's length.
    const long nSell = CellsOf(flow.m_dSelling, dScale, nBarWidth);
    // The end of the buying part is rounded, not its length. With selling, buying and unknown of 1
    // each, a scale of 3 and 10 cells, the ends fall at 3, 7 and 10, so the parts take 3, 4 and 3
    // cells. Rounded one by one they would take 3 each and leave the bar a cell short.
    const long nSellBuy =
        CellsOf(flow.m_dSelling + flow.m_dBuying, dScale, nBarWidth);
    const long nAll = CellsOf(row.m_dVolume, dScale, nBarWidth);
    return paint.Cells(TradeSide::kSell, nSell) +
           paint.Cells(TradeSide::kBuy, nSellBuy - nSell) +
           paint.Cells(TradeSide::kUnknown, nAll - std::max(nSellBuy, nSell));
  }
  // Both halves get the same number of cells and the middle line takes one more, so a width of 11
  // gives 5 + 1 + 5.
  const int nHalf = nBarWidth / 2;
  long nLeft = 0;
  long nRight = 0;
  if (report.m_view == ProfileView::kDelta) {
    // Only one side is filled, picked by the delta's sign; the other stays at 0 cells.
    const long nCells = CellsOf(std::fabs(flow.m_dDelta), dScale, nHalf);
    (flow.m_dDelta < 0 ? nLeft : nRight) = nCells;
  } else {
    nLeft = CellsOf(flow.m_dSelling, dScale, nHalf);
    nRight = CellsOf(flow.m_dBuying, dScale, nHalf);
  }
  // The padding on the left keeps the middle line in the same column on each row. It relies on
  // nLeft being at most nHalf, or the cast would turn a negative count into a huge one; this holds
  // because FlowScale takes its maximum over the same values that are drawn here. The right side
  // is not padded, so the marks follow the bar directly.
  return std::string(static_cast<std::size_t>(nHalf - nLeft), ' ') +
         paint.Cells(TradeSide::kSell, nLeft) + "┊" +
         paint.Cells(TradeSide::kBuy, nRight);
}

// The scale of the flow bars: the largest length they draw.
double FlowScale(const Report &report) {
  double dScale = 0;
  for (std::size_t i = 0; i < report.m_rows.size(); ++i) {
    const ReportFlowRow &flow = report.m_flow->m_rows[i];
    // The scale must match what FlowBar draws in the same view: whole row totals for volume, one
    // side of the middle line for the others. A new view needs a case in both.
    switch (report.m_view) {
    case ProfileView::kVolume:
      dScale = report.m_dMaxVolume;
      break;
    case ProfileView::kDelta:
      dScale = std::max(dScale, std::fabs(flow.m_dDelta));
      break;
    case ProfileView::kBidAsk:
      dScale = std::max({dScale, flow.m_dBuying, flow.m_dSelling});
      break;
    }
  }
  return dScale;
}

// How the rows were made, for the summary.
std::string RowsLine(const Report &report) {
  const std::size_t n = report.m_rows.size();
  // A row height of 0 ticks stands for folded rows, which have no common height to print.
  if (report.m_nTicksPerRow == 0) {
    return fmt::format("{} folded (rows of unequal height)", n);
  }
  return fmt::format("{} of {} tick{} ({})", n, report.m_nTicksPerRow,
                     report.m_nTicksPerRow == 1 ? "" : "s",
                     FormatTicks(report.m_nTicksPerRow, report.m_unit));
}

// The rows with order flow: price, volume (or selling and buying), delta,
// the bar and the marks.
void FlowRows(const Report &report, int nWidth, bool bColour,
              fmt::memory_buffer &out) {
  const int n = static_cast<int>(report.m_rows.size());
  const int nDecimals = report.m_nVolumeDecimals;
  const bool bBidAsk = report.m_view == ProfileView::kBidAsk;
  // The starting widths are the lengths of the column headings, so a heading fits even over short
  // numbers.
  std::size_t nPriceWidth = 5;
  std::size_t nFirstWidth = bBidAsk ? 7 : 6; // "selling" or "volume"
  std::size_t nSecondWidth = bBidAsk ? 6 : 5; // "buying" or "delta"
  // This pass measures the same texts that the loop below prints. A change to what a column shows
  // must be made in both, or the columns no longer line up.
  for (int i = 0; i < n; ++i) {
    const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
    const ReportFlowRow &flow =
        report.m_flow->m_rows[static_cast<std::size_t>(i)];
    nPriceWidth = std::max(nPriceWidth, report.Span(row).size());
    nFirstWidth = std::max(
        nFirstWidth,
        ReadableVolume(bBidAsk ? flow.m_dSelling : row.m_dVolume, nDecimals)
            .size());
    nSecondWidth = std::max(
        nSecondWidth, (bBidAsk ? ReadableVolume(flow.m_dBuying, nDecimals)
                               : SignedVolume(flow.m_dDelta, nDecimals))
                          .size());
  }
  // The bar takes what the columns and marks leave of the width, but at least 10 cells, so on a
  // narrow terminal lines run over the width instead of losing their bars.
  const int nBarWidth = std::max(
      10, nWidth - static_cast<int>(nPriceWidth + nFirstWidth + nSecondWidth) -
              6 - 24);
  const SidePaint paint{bColour, report.m_bBlueOrange};
  const double dScale = FlowScale(report);
  // Each text is followed by its width, because the inner braces take the next argument.
  fmt::format_to(std::back_inserter(out), "  {:>{}}  {:>{}}  {:>{}}\n",
                 "price", nPriceWidth, bBidAsk ? "selling" : "volume",
                 nFirstWidth, bBidAsk ? "buying" : "delta", nSecondWidth);
  for (int i = n - 1; i >= 0; --i) {
    const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
    const ReportFlowRow &flow =
        report.m_flow->m_rows[static_cast<std::size_t>(i)];
    // The bar may hold colour codes, which would count towards a padded width, so it is printed
    // without one, after the aligned columns.
    fmt::format_to(
        std::back_inserter(out), "{} {:>{}}  {:>{}}  {:>{}} {}{}\n",
        report.InArea(i) ? "│" : " ", report.Span(row), nPriceWidth,
        ReadableVolume(bBidAsk ? flow.m_dSelling : row.m_dVolume, nDecimals),
        nFirstWidth,
        bBidAsk ? ReadableVolume(flow.m_dBuying, nDecimals)
                : SignedVolume(flow.m_dDelta, nDecimals),
        nSecondWidth, FlowBar(report, i, nBarWidth, paint, dScale),
        Marks(report, i));
  }
}

// The order flow's lines of the summary.
void FlowSummary(const Report &report, bool bColour,
                 fmt::memory_buffer &out) {
  const int nDecimals = report.m_nVolumeDecimals;
  const ReportOrderFlow &flow = *report.m_flow;
  const COrderFlowSummary &sum = flow.m_summary;
  // A total of 0 gives shares of 0.0% instead of a division by zero.
  const auto share = [&](double dVolume) {
    return sum.m_dTotal > 0 ? 100.0 * dVolume / sum.m_dTotal : 0.0;
  };
  const auto rowAt = [&](int nRow) -> const ReportRow & {
    return report.m_rows[static_cast<std::size_t>(nRow)];
  };
  int nImbalances = 0;
  for (const ReportFlowRow &row : flow.m_rows) {
    // A row with imbalances on both sides counts once, since the summary counts rows.
    nImbalances += row.m_bBuyingImbalance || row.m_bSellingImbalance ? 1 : 0;
  }
  // The largest and smallest delta are kept as row numbers, which serve for both the report's rows
  // (the price) and the flow rows (the delta). The minimum volume is mentioned only when the rule
  // sets one above 0.
  fmt::format_to(
      std::back_inserter(out),
      "buying volume     {} ({:.1f}%)\n"
      "selling volume    {} ({:.1f}%)\n"
      "unknown volume    {} ({:.1f}%)\n"
      "delta             {}\n"
      "largest delta     {} ({})\n"
      "smallest delta    {} ({})\n"
      "imbalances        {} row{} ({:g}:1, {}{}; +IMB buying, -IMB selling)\n",
      ReadableVolume(sum.m_dBuying, nDecimals), share(sum.m_dBuying),
      ReadableVolume(sum.m_dSelling, nDecimals), share(sum.m_dSelling),
      ReadableVolume(sum.m_dUnknown, nDecimals), share(sum.m_dUnknown),
      SignedVolume(sum.m_dDelta, nDecimals),
      report.Span(rowAt(sum.m_nLargestDeltaRow)),
      SignedVolume(flow.m_rows[static_cast<std::size_t>(sum.m_nLargestDeltaRow)]
                       .m_dDelta,
                   nDecimals),
      report.Span(rowAt(sum.m_nSmallestDeltaRow)),
      SignedVolume(
          flow.m_rows[static_cast<std::size_t>(sum.m_nSmallestDeltaRow)]
              .m_dDelta,
          nDecimals),
      nImbalances, nImbalances == 1 ? "" : "s", flow.m_rule.m_dRatio,
      flow.m_rule.m_comparison == ImbalanceComparison::kDiagonal
          ? "diagonal"
          : "horizontal",
      flow.m_rule.m_dMinVolume > 0
          ? ", at least " + ReadableVolume(flow.m_rule.m_dMinVolume, nDecimals)
          : std::string());
  // The legend is painted by the same SidePaint as the bars, so its samples match them with or
  // without colour.
  const SidePaint paint{bColour, report.m_bBlueOrange};
  fmt::format_to(std::back_inserter(out),
                 "legend            {} buying  {} selling  {} unknown\n",
                 paint.Cells(TradeSide::kBuy, 1),
                 paint.Cells(TradeSide::kSell, 1),
                 paint.Cells(TradeSide::kUnknown, 1));
}

// The nodes' line of the summary.
void NodesSummary(const Report &report, fmt::memory_buffer &out) {
  std::string high;
  std::string low;
  for (const CVolumeNode &node : report.m_nodes) {
    std::string &list = node.m_kind == VolumeNodeKind::kHigh ? high : low;
    // The separator goes before each entry but the first of its own list, so high and low nodes
    // can alternate in m_nodes.
    list += (list.empty() ? "" : ", ") +
            report.Span(report.m_rows[static_cast<std::size_t>(node.m_nRow)]);
  }
  fmt::format_to(std::back_inserter(out),
                 "volume nodes      HVN {}; LVN {} (smoothed over {} row{}, "
                 "prominence {:g}% of the POC)\n",
                 high.empty() ? "none" : high, low.empty() ? "none" : low,
                 report.m_nodeRule.m_nSmoothingRows,
                 report.m_nodeRule.m_nSmoothingRows == 1 ? "" : "s",
                 report.m_nodeRule.m_dProminencePercent);
}

} // namespace

// Draws the rows, then the summary. With order flow FlowRows measures and prints its own columns,
// and the widths worked out here go unused.
std::string RenderTable(const Report &report, int nWidth, bool bColour) {
  const int n = static_cast<int>(report.m_rows.size());
  const int nDecimals = report.m_nVolumeDecimals;
  std::size_t nPriceWidth = 5;
  std::size_t nVolumeWidth = 6;
  for (const ReportRow &row : report.m_rows) {
    nPriceWidth = std::max(nPriceWidth, report.Span(row).size());
    nVolumeWidth =
        std::max(nVolumeWidth, ReadableVolume(row.m_dVolume, nDecimals).size());
  }
  // Room for the two number columns, their gaps and the longest marks.
  const int nBarWidth = std::max(
      10, nWidth - static_cast<int>(nPriceWidth + nVolumeWidth) - 4 - 18);

  fmt::memory_buffer out;
  if (report.m_flow) {
    FlowRows(report, nWidth, bColour, out);
  } else {
    fmt::format_to(std::back_inserter(out), "  {:>{}}  {:>{}}\n", "price",
                   nPriceWidth, "volume", nVolumeWidth);
  }
  for (int i = n - 1; i >= 0 && !report.m_flow; --i) {
    const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
    // Lengths are worked out in eighths of a cell: a row with 300 of a largest 800 on a 40-cell
    // bar gets 0.375 * 320 = 120 eighths, or 15 cells. The largest row fills the whole width.
    const long nEighths =
        std::lround(row.m_dVolume / report.m_dMaxVolume * nBarWidth * 8);
    const bool bInArea = report.InArea(i);
    fmt::format_to(std::back_inserter(out), "{} {:>{}}  {:>{}} {}{}\n",
                   bInArea ? "│" : " ", report.Span(row), nPriceWidth,
                   ReadableVolume(row.m_dVolume, nDecimals), nVolumeWidth,
                   bInArea ? SolidBar(nEighths) : ShadedBar(nEighths),
                   Marks(report, i));
  }
  const CValueArea &area = report.m_area;
  const ReportRow &poc = report.PointOfControl();
  // The first percentage is the report's share setting, the last the share the area really holds:
  // 720 of 1,000 prints 72.0%. The two can differ because the area is made of whole rows.
  fmt::format_to(
      std::back_inserter(out),
      "\nrows              {}\n"
      "total volume      {}\n"
      "tick size         {}\n"
      "point of control  {} (volume {})\n"
      "value area {:g}%    {} to {} ({} rows, volume {}, {:.1f}%)\n",
      RowsLine(report), ReadableVolume(report.m_dTotalVolume, nDecimals),
      FormatDecimal(report.m_unit), report.Span(poc),
      ReadableVolume(poc.m_dVolume, nDecimals), report.m_dShare,
      report.Price(report.m_nAreaLow), report.Price(report.m_nAreaHigh),
      area.GetLevelCount(), ReadableVolume(area.m_dVolume, nDecimals),
      100.0 * area.m_dVolume / area.m_dTotalVolume);
  if (report.m_flow) {
    FlowSummary(report, bColour, out);
  }
  // The nodes' line needs both flags. If no node of a kind was found, the line still appears and
  // says "none" for it.
  if (report.m_bMarkNodes && report.m_bHasNodes) {
    NodesSummary(report, out);
  }
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
