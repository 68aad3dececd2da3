// The profile as an SVG picture: price axis on the left, one horizontal bar
// per level, the value area shaded and the point of control marked.
#include "render.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 110;  // price labels
constexpr double kRight = 170; // marker labels
constexpr double kTop = 70;    // title
constexpr double kBottom = 70; // volume axis and legend
constexpr double kLabelGap = 14;

const char *const kAreaColour = "#3b7dd8";
const char *const kOutsideColour = "#b4c6dc";
const char *const kPocColour = "#e8772e";

std::string Escaped(const std::string &text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    case '"':
      escaped += "&quot;";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

struct Marker {
  double m_dY;
  std::string m_text;
  const char *m_colour;
};

} // namespace

std::string RenderSvg(const Report &report) {
  const int n = static_cast<int>(report.m_levels.size());
  const double dRow = std::clamp(900.0 / n, 0.5, 22.0);
  const double dPlotHeight = dRow * n;
  const double dPlotWidth = kWidth - kLeft - kRight;
  const double dHeight = kTop + dPlotHeight + kBottom;
  const CValueArea &area = report.m_area;
  // Row i (ascending price) is drawn with the highest price on top.
  auto rowTop = [&](int i) { return kTop + (n - 1 - i) * dRow; };

  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" "
                 "height=\"{:.0f}\" viewBox=\"0 0 {:.0f} {:.0f}\" "
                 "font-family=\"DejaVu Sans, Arial, sans-serif\" "
                 "font-size=\"12\">\n",
                 kWidth, dHeight, kWidth, dHeight);
  fmt::format_to(to, "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  fmt::format_to(to,
                 "<text x=\"{}\" y=\"28\" font-size=\"18\" "
                 "font-weight=\"bold\">{}</text>\n",
                 kLeft, Escaped(report.m_title));
  fmt::format_to(to,
                 "<text x=\"{}\" y=\"50\" fill=\"#444\">{} levels, total "
                 "volume {}, tick size {}, value area {:g}% of volume</text>\n",
                 kLeft, n, ReadableVolume(area.m_dTotalVolume),
                 FormatDecimal(report.m_unit), report.m_dShare);

  // Value-area band behind the bars.
  const double dBandTop = rowTop(area.m_nLast);
  const double dBandBottom = rowTop(area.m_nFirst) + dRow;
  fmt::format_to(to,
                 "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.1f}\" "
                 "height=\"{:.2f}\" fill=\"#eaf1fb\"/>\n",
                 kLeft, dBandTop, dPlotWidth, dBandBottom - dBandTop);

  const double dBarHeight = dRow >= 4 ? dRow * 0.8 : dRow;
  for (int i = 0; i < n; ++i) {
    const CSession &level = report.m_levels[static_cast<std::size_t>(i)];
    const double dLength = level.m_dVolume / report.m_dMaxVolume * dPlotWidth;
    const char *colour = i == area.m_nPointOfControl ? kPocColour
                         : report.InArea(i)          ? kAreaColour
                                                     : kOutsideColour;
    fmt::format_to(
        to,
        "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
        "height=\"{:.2f}\" fill=\"{}\"><title>{}: {}</title></rect>\n",
        kLeft, rowTop(i) + (dRow - dBarHeight) / 2, dLength, dBarHeight, colour,
        report.Price(level.m_nPrice), ReadableVolume(level.m_dVolume));
  }

  // Price axis: a label every few rows, so that labels never overlap.
  fmt::format_to(to,
                 "<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2:.2f}\" "
                 "stroke=\"#333\"/>\n",
                 kLeft, kTop, kTop + dPlotHeight);
  const int nEvery = std::max(1, static_cast<int>(std::ceil(kLabelGap / dRow)));
  // Counted from the point of control, so that its row has a label.
  for (int i = n - 1; i >= 0; --i) {
    if ((i - area.m_nPointOfControl) % nEvery != 0) {
      continue;
    }
    const double dY = rowTop(i) + dRow / 2;
    fmt::format_to(
        to,
        "<line x1=\"{}\" y1=\"{:.2f}\" x2=\"{}\" y2=\"{:.2f}\" "
        "stroke=\"#333\"/>\n"
        "<text x=\"{}\" y=\"{:.2f}\" text-anchor=\"end\" "
        "dominant-baseline=\"middle\">{}</text>\n",
        kLeft - 4, dY, kLeft, dY, kLeft - 8, dY,
        report.Price(report.m_levels[static_cast<std::size_t>(i)].m_nPrice));
  }

  // Markers on the right, pushed apart where they would overlap.
  std::vector<Marker> markers = {
      {rowTop(area.m_nLast) + dRow / 2,
       "VAH " + report.Price(area.m_nHighPrice), kAreaColour},
      {rowTop(area.m_nPointOfControl) + dRow / 2,
       "POC " +
           report.Price(
               report.m_levels[static_cast<std::size_t>(area.m_nPointOfControl)]
                   .m_nPrice),
       kPocColour},
      {rowTop(area.m_nFirst) + dRow / 2,
       "VAL " + report.Price(area.m_nLowPrice), kAreaColour}};
  std::vector<double> labelY;
  for (const Marker &marker : markers) {
    double dY = marker.m_dY;
    if (!labelY.empty()) {
      dY = std::max(dY, labelY.back() + kLabelGap + 2);
    }
    labelY.push_back(dY);
  }
  const double dMarkX = kLeft + dPlotWidth;
  for (std::size_t k = 0; k < markers.size(); ++k) {
    fmt::format_to(to,
                   "<line x1=\"{:.1f}\" y1=\"{:.2f}\" x2=\"{:.1f}\" "
                   "y2=\"{:.2f}\" stroke=\"{}\" stroke-dasharray=\"4 3\"/>\n"
                   "<polyline points=\"{:.1f},{:.2f} {:.1f},{:.2f}\" "
                   "stroke=\"{}\" fill=\"none\"/>\n"
                   "<text x=\"{:.1f}\" y=\"{:.2f}\" fill=\"{}\" "
                   "font-weight=\"bold\" dominant-baseline=\"middle\">{}"
                   "</text>\n",
                   kLeft, markers[k].m_dY, dMarkX, markers[k].m_dY,
                   markers[k].m_colour, dMarkX, markers[k].m_dY, dMarkX + 10,
                   labelY[k], markers[k].m_colour, dMarkX + 14, labelY[k],
                   markers[k].m_colour, markers[k].m_text);
  }

  // Volume axis.
  const double dAxisY = kTop + dPlotHeight + 6;
  fmt::format_to(to,
                 "<line x1=\"{}\" y1=\"{:.2f}\" x2=\"{:.1f}\" y2=\"{:.2f}\" "
                 "stroke=\"#333\"/>\n",
                 kLeft, dAxisY, kLeft + dPlotWidth, dAxisY);
  for (int k = 0; k <= 4; ++k) {
    const double dX = kLeft + dPlotWidth * k / 4;
    fmt::format_to(to,
                   "<line x1=\"{0:.1f}\" y1=\"{1:.2f}\" x2=\"{0:.1f}\" "
                   "y2=\"{2:.2f}\" stroke=\"#333\"/>\n"
                   "<text x=\"{0:.1f}\" y=\"{3:.2f}\" "
                   "text-anchor=\"middle\">{4}</text>\n",
                   dX, dAxisY, dAxisY + 4, dAxisY + 18,
                   ReadableVolume(std::round(report.m_dMaxVolume * k / 4)));
  }
  const double dLegendY = dAxisY + 42;
  const struct {
    const char *m_colour;
    const char *m_text;
  } legend[] = {{kPocColour, "point of control"},
                {kAreaColour, "value area"},
                {kOutsideColour, "outside the value area"}};
  double dX = kLeft;
  for (const auto &entry : legend) {
    fmt::format_to(to,
                   "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"12\" height=\"12\" "
                   "fill=\"{}\"/><text x=\"{:.1f}\" y=\"{:.2f}\">{}</text>\n",
                   dX, dLegendY - 10, entry.m_colour, dX + 16, dLegendY,
                   entry.m_text);
    dX += 190;
  }
  fmt::format_to(to, "</svg>\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
