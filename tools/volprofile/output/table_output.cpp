// The table for people: one row per level, highest price on top, with a bar
// drawn in block characters.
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

} // namespace

std::string RenderTable(const Report &report, int nWidth) {
  const int n = static_cast<int>(report.m_levels.size());
  std::size_t nPriceWidth = 5;
  std::size_t nVolumeWidth = 6;
  for (const CSession &level : report.m_levels) {
    nPriceWidth = std::max(nPriceWidth, report.Price(level.m_nPrice).size());
    nVolumeWidth =
        std::max(nVolumeWidth, ReadableVolume(level.m_dVolume).size());
  }
  // Room for the two number columns, their gaps and the longest marks.
  const int nBarWidth = std::max(
      10, nWidth - static_cast<int>(nPriceWidth + nVolumeWidth) - 4 - 18);

  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out), "  {:>{}}  {:>{}}\n", "price",
                 nPriceWidth, "volume", nVolumeWidth);
  for (int i = n - 1; i >= 0; --i) {
    const CSession &level = report.m_levels[static_cast<std::size_t>(i)];
    const long nEighths =
        std::lround(level.m_dVolume / report.m_dMaxVolume * nBarWidth * 8);
    const bool bInArea = report.InArea(i);
    fmt::format_to(std::back_inserter(out), "{} {:>{}}  {:>{}} {}{}\n",
                   bInArea ? "│" : " ", report.Price(level.m_nPrice),
                   nPriceWidth, ReadableVolume(level.m_dVolume), nVolumeWidth,
                   bInArea ? SolidBar(nEighths) : ShadedBar(nEighths),
                   Marks(report, i));
  }
  const CValueArea &area = report.m_area;
  const CSession &poc =
      report.m_levels[static_cast<std::size_t>(area.m_nPointOfControl)];
  fmt::format_to(
      std::back_inserter(out),
      "\nlevels            {}\n"
      "total volume      {}\n"
      "tick size         {}\n"
      "point of control  {} (volume {})\n"
      "value area {:g}%    {} to {} ({} levels, volume {}, {:.1f}%)\n",
      n, ReadableVolume(area.m_dTotalVolume), FormatDecimal(report.m_unit),
      report.Price(poc.m_nPrice), ReadableVolume(poc.m_dVolume),
      report.m_dShare, report.Price(area.m_nLowPrice),
      report.Price(area.m_nHighPrice), area.GetLevelCount(),
      ReadableVolume(area.m_dVolume),
      100.0 * area.m_dVolume / area.m_dTotalVolume);
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
