// The table for people: one line per row, highest price on top, each with
// the prices it covers and a bar drawn in block characters.
#include "render.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace volprofile {
namespace cli {

namespace {

// A bar of nEighths eighths of a character cell.
std::string SolidBar(long nEighths) {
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
  for (long i = 0; i < (nEighths + 4) / 8; ++i) {
    bar += "░";
  }
  return bar;
}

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
  return marks.empty() ? marks : " ◀" + marks;
}

// How the rows were made, for the summary.
std::string RowsLine(const Report &report) {
  const std::size_t n = report.m_rows.size();
  if (report.m_nTicksPerRow == 0) {
    return fmt::format("{} folded (rows of unequal height)", n);
  }
  return fmt::format("{} of {} tick{} ({})", n, report.m_nTicksPerRow,
                     report.m_nTicksPerRow == 1 ? "" : "s",
                     FormatTicks(report.m_nTicksPerRow, report.m_unit));
}

} // namespace

std::string RenderTable(const Report &report, int nWidth) {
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
  fmt::format_to(std::back_inserter(out), "  {:>{}}  {:>{}}\n", "price",
                 nPriceWidth, "volume", nVolumeWidth);
  for (int i = n - 1; i >= 0; --i) {
    const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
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
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
