// The profile as an SVG picture: a linear price axis on the left, one
// horizontal bar per row drawn over the prices the row covers, the value
// area shaded and the point of control marked. With order flow each bar is
// split into selling, buying and unknown volume (or is the row's delta
// around a middle line, or its selling and buying back to back), in green
// and red or, for colour-blind eyes, blue and orange; volume nodes and
// imbalances are marked.
#include "render.h"
#include "text_escape.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 110;  // price labels
constexpr double kRight = 190; // marker labels
constexpr double kTop = 70;    // title
constexpr double kBottom = 70; // volume axis and legend
constexpr double kLabelGap = 16;

const char *const kAreaColour = "#3b7dd8";
const char *const kOutsideColour = "#b4c6dc";
const char *const kPocColour = "#e8772e";
const char *const kHighNodeColour = "#6a3d9a";
const char *const kLowNodeColour = "#8c6d31";

// The length the flow bars are drawn to: the largest row total, |delta|,
// or side.
double FlowScale(const Report &report) {
  double dScale = 0;
  for (const ReportFlowRow &flow : report.m_flow->m_rows) {
    dScale = std::max(dScale, report.m_view == ProfileView::kDelta
                                  ? std::fabs(flow.m_dDelta)
                                  : std::max(flow.m_dBuying, flow.m_dSelling));
  }
  return report.m_view == ProfileView::kVolume ? report.m_dMaxVolume : dScale;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... times 10^nPower (nPower from
// -9 up) that is at least dAtLeast, as mantissa and power of ten.
struct RoundStep {
  std::int64_t m_nMantissa = 1;
  int m_nPower = 0;
  double Value() const {
    return static_cast<double>(m_nMantissa) * std::pow(10.0, m_nPower);
  }
};

RoundStep RoundStepAtLeast(double dAtLeast, int nLowestPower) {
  RoundStep step{1, nLowestPower};
  for (;;) {
    for (std::int64_t nMantissa : {1, 2, 5}) {
      step.m_nMantissa = nMantissa;
      if (step.Value() >= dAtLeast || step.m_nPower >= 307) {
        return step;
      }
    }
    ++step.m_nPower;
  }
}

// The label step of the price axis in ticks: the smallest price of 1, 2 or
// 5 times a power of ten that is a whole number of ticks of `unit` and at
// least dAtLeast ticks; for a unit no such price fits (a tick of 0.07), a
// round number of ticks.
std::int64_t PriceStepTicks(const Decimal &unit, double dAtLeast) {
  // A price m * 10^p in ticks of u * 10^-s is m * 10^(p + s) / u.
  for (int nPower = 0; nPower <= 18; ++nPower) {
    for (std::int64_t nMantissa : {1, 2, 5}) {
      if (nPower == 18 && nMantissa > 1) {
        break;
      }
      const std::int64_t nPrice = nMantissa * PowerOfTen(nPower);
      if (nPrice % unit.m_nMantissa == 0 &&
          static_cast<double>(nPrice / unit.m_nMantissa) >= dAtLeast) {
        return nPrice / unit.m_nMantissa;
      }
    }
  }
  return static_cast<std::int64_t>(RoundStepAtLeast(dAtLeast, 0).Value());
}

struct Marker {
  double m_dY;
  std::string m_text;
  const char *m_colour;
};

} // namespace

SideColours SideColoursOf(const Report &report) {
  return report.m_bBlueOrange ? SideColours{"#1f77b4", "#ff7f0e", "#a9a9a9"}
                              : SideColours{"#1a9850", "#d73027", "#a9a9a9"};
}

std::string RenderSvg(const Report &report) {
  const int n = static_cast<int>(report.m_rows.size());
  const ReportRow &lowest = report.m_rows.front();
  const ReportRow &highest = report.m_rows.back();
  // The picture's height as rows of equal height would give it; folded
  // levels share the same height out by their spans.
  const double dPlotHeight = std::clamp(900.0 / n, 0.5, 22.0) * n;
  const double dPlotWidth = kWidth - kLeft - kRight;
  const double dHeight = kTop + dPlotHeight + kBottom;
  const std::int64_t nTop = std::int64_t{highest.m_nHigh} + 1;
  const double dTickHeight =
      dPlotHeight / static_cast<double>(nTop - lowest.m_nLow);
  // The y of a price's lower edge (in ticks, fractions allowed): a linear
  // axis, highest price on top.
  auto priceY = [&](double dTicks) {
    return kTop + (static_cast<double>(nTop) - dTicks) * dTickHeight;
  };
  const CValueArea &area = report.m_area;
  const int nDecimals = report.m_nVolumeDecimals;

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
                 kLeft, XmlEscaped(report.m_title));
  const std::string rows =
      report.m_nTicksPerRow > 0
          ? fmt::format("{} rows of {}", n,
                        FormatTicks(report.m_nTicksPerRow, report.m_unit))
          : fmt::format("{} folded rows", n);
  fmt::format_to(to,
                 "<text x=\"{}\" y=\"50\" fill=\"#444\">{}, total volume {}, "
                 "tick size {}, value area {:g}% of volume</text>\n",
                 kLeft, rows, ReadableVolume(report.m_dTotalVolume, nDecimals),
                 FormatDecimal(report.m_unit), report.m_dShare);

  // Value-area band behind the bars, from its low edge to its high edge.
  const double dBandTop = priceY(report.m_nAreaHigh + 1.0);
  const double dBandBottom = priceY(report.m_nAreaLow);
  fmt::format_to(to,
                 "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.1f}\" "
                 "height=\"{:.2f}\" fill=\"#eaf1fb\"/>\n",
                 kLeft, dBandTop, dPlotWidth, dBandBottom - dBandTop);

  const SideColours sides = SideColoursOf(report);
  const bool bMiddle = report.m_flow && report.m_view != ProfileView::kVolume;
  const double dFlowScale = report.m_flow ? FlowScale(report) : 0.0;
  // A bar segment of a row: x, length, colour, and what its tooltip says.
  auto segment = [&](double dX, double dLength, double dY, double dBar,
                     const char *colour, const std::string &title) {
    if (dLength <= 0) {
      return;
    }
    fmt::format_to(to,
                   "<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
                   "height=\"{:.2f}\" fill=\"{}\"><title>{}</title></rect>\n",
                   dX, dY, dLength, dBar, colour, title);
  };
  auto imbalanceDot = [&](double dX, double dY, const char *colour) {
    fmt::format_to(to,
                   "<circle cx=\"{:.2f}\" cy=\"{:.2f}\" r=\"3.5\" "
                   "fill=\"{}\" stroke=\"black\" stroke-width=\"1\"/>\n",
                   dX, dY, colour);
  };
  const double dMiddleX = kLeft + dPlotWidth / 2;
  for (int i = 0; i < n && report.m_flow; ++i) {
    const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
    const ReportFlowRow &flow =
        report.m_flow->m_rows[static_cast<std::size_t>(i)];
    const double dRowTop = priceY(row.m_nHigh + 1.0);
    const double dRow = priceY(row.m_nLow) - dRowTop;
    const double dBar = dRow >= 4 ? dRow * 0.8 : dRow;
    const double dY = dRowTop + (dRow - dBar) / 2;
    const double dDotY = dRowTop + dRow / 2;
    const std::string span = report.Span(row);
    const auto length = [&](double dVolume, double dWidth) {
      return dFlowScale > 0 ? dVolume / dFlowScale * dWidth : 0.0;
    };
    double dBuyEnd = 0;
    double dSellEnd = 0;
    if (report.m_view == ProfileView::kVolume) {
      const double dSell = length(flow.m_dSelling, dPlotWidth);
      const double dBuy = length(flow.m_dBuying, dPlotWidth);
      const double dUnknown = length(flow.m_dUnknown, dPlotWidth);
      segment(kLeft, dSell, dY, dBar, sides.m_selling,
              span + ": selling " + ReadableVolume(flow.m_dSelling, nDecimals));
      segment(kLeft + dSell, dBuy, dY, dBar, sides.m_buying,
              span + ": buying " + ReadableVolume(flow.m_dBuying, nDecimals));
      segment(kLeft + dSell + dBuy, dUnknown, dY, dBar, sides.m_unknown,
              span + ": unknown " + ReadableVolume(flow.m_dUnknown, nDecimals));
      dBuyEnd = dSellEnd = kLeft + dSell + dBuy + dUnknown + 6;
      if (i == area.m_nPointOfControl) {
        // The sides' colours leave none for the point of control: outlined
        // in black, which neither palette uses.
        fmt::format_to(to,
                       "<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
                       "height=\"{:.2f}\" fill=\"none\" stroke=\"{}\" "
                       "stroke-width=\"2\"/>\n",
                       kLeft, dY, dSell + dBuy + dUnknown, dBar, "#111");
      }
    } else if (report.m_view == ProfileView::kDelta) {
      const double dDelta = length(std::fabs(flow.m_dDelta), dPlotWidth / 2);
      const std::string title =
          span + ": delta " +
          (flow.m_dDelta < 0 ? "-" : "") +
          ReadableVolume(std::fabs(flow.m_dDelta), nDecimals);
      if (flow.m_dDelta < 0) {
        segment(dMiddleX - dDelta, dDelta, dY, dBar, sides.m_selling, title);
      } else {
        segment(dMiddleX, dDelta, dY, dBar, sides.m_buying, title);
      }
      dBuyEnd = dMiddleX + (flow.m_dDelta > 0 ? dDelta : 0) + 6;
      dSellEnd = dMiddleX - (flow.m_dDelta < 0 ? dDelta : 0) - 6;
    } else {
      const double dSell = length(flow.m_dSelling, dPlotWidth / 2);
      const double dBuy = length(flow.m_dBuying, dPlotWidth / 2);
      segment(dMiddleX - dSell, dSell, dY, dBar, sides.m_selling,
              span + ": selling " + ReadableVolume(flow.m_dSelling, nDecimals));
      segment(dMiddleX, dBuy, dY, dBar, sides.m_buying,
              span + ": buying " + ReadableVolume(flow.m_dBuying, nDecimals));
      dBuyEnd = dMiddleX + dBuy + 6;
      dSellEnd = dMiddleX - dSell - 6;
    }
    if (flow.m_bBuyingImbalance) {
      imbalanceDot(dBuyEnd, dDotY, sides.m_buying);
    }
    if (flow.m_bSellingImbalance) {
      imbalanceDot(report.m_view == ProfileView::kVolume
                       ? dSellEnd + (flow.m_bBuyingImbalance ? 9 : 0)
                       : dSellEnd,
                   dDotY, sides.m_selling);
    }
  }
  if (bMiddle) {
    fmt::format_to(to,
                   "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" "
                   "y2=\"{2:.2f}\" stroke=\"#333\" stroke-dasharray=\"2 2\"/>\n",
                   dMiddleX, kTop, kTop + dPlotHeight);
  }
  for (int i = 0; i < n && !report.m_flow; ++i) {
    const ReportRow &row = report.m_rows[static_cast<std::size_t>(i)];
    const double dRowTop = priceY(row.m_nHigh + 1.0);
    const double dRow = priceY(row.m_nLow) - dRowTop;
    const double dBar = dRow >= 4 ? dRow * 0.8 : dRow;
    const double dLength = row.m_dVolume / report.m_dMaxVolume * dPlotWidth;
    const char *colour = i == area.m_nPointOfControl ? kPocColour
                         : report.InArea(i)          ? kAreaColour
                                                     : kOutsideColour;
    fmt::format_to(
        to,
        "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
        "height=\"{:.2f}\" fill=\"{}\"><title>{}: {}</title></rect>\n",
        kLeft, dRowTop + (dRow - dBar) / 2, dLength, dBar, colour,
        report.Span(row), ReadableVolume(row.m_dVolume, nDecimals));
  }

  // Price axis: labels at multiples of a round price (1, 2 or 5 times a
  // power of ten that is a whole number of ticks: 0.50, 1.00, 2.00, 5.00 for
  // a tick of 0.25), far enough apart not to overlap. On rows of one tick a
  // label sits at its tick's middle, beside the row; on taller rows at the
  // price's lower edge, where a row can start.
  fmt::format_to(to,
                 "<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2:.2f}\" "
                 "stroke=\"#333\"/>\n",
                 kLeft, kTop, kTop + dPlotHeight);
  const std::int64_t nPriceStep =
      PriceStepTicks(report.m_unit, kLabelGap / dTickHeight);
  const bool bOneTickRows = report.m_nTicksPerRow == 1;
  const double dLabelOffset = bOneTickRows ? 0.5 : 0.0;
  // On taller rows the top edge is a price too: the one above the last row.
  const std::int64_t nLastLabel = bOneTickRows ? nTop - 1 : nTop;
  for (std::int64_t nTicks = FloorDiv(lowest.m_nLow, nPriceStep) * nPriceStep;
       nTicks <= nLastLabel; nTicks += nPriceStep) {
    if (nTicks < lowest.m_nLow) {
      continue;
    }
    const double dY = priceY(static_cast<double>(nTicks) + dLabelOffset);
    fmt::format_to(to,
                   "<line x1=\"{}\" y1=\"{:.2f}\" x2=\"{}\" y2=\"{:.2f}\" "
                   "stroke=\"#333\"/>\n"
                   "<text x=\"{}\" y=\"{:.2f}\" text-anchor=\"end\" "
                   "dominant-baseline=\"middle\">{}</text>\n",
                   kLeft - 4, dY, kLeft, dY, kLeft - 8, dY,
                   FormatTicks(nTicks, report.m_unit));
  }

  // Markers on the right at the value area's edges and the point of
  // control's middle, labels pushed apart where they would overlap.
  const ReportRow &poc = report.PointOfControl();
  std::vector<Marker> markers = {
      {dBandTop, "VAH " + report.Price(report.m_nAreaHigh), kAreaColour},
      {priceY((poc.m_nLow + poc.m_nHigh + 1.0) / 2), "POC " + report.Span(poc),
       kPocColour},
      {dBandBottom, "VAL " + report.Price(report.m_nAreaLow), kAreaColour}};
  if (report.m_bMarkNodes) {
    for (const CVolumeNode &node : report.m_nodes) {
      const bool bHigh = node.m_kind == VolumeNodeKind::kHigh;
      const ReportRow &row =
          report.m_rows[static_cast<std::size_t>(node.m_nRow)];
      markers.push_back({priceY((row.m_nLow + row.m_nHigh + 1.0) / 2),
                         (bHigh ? "HVN " : "LVN ") + report.Span(row),
                         bHigh ? kHighNodeColour : kLowNodeColour});
    }
    // Top to bottom, so that the labels are pushed apart downwards.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker &a, const Marker &b) {
                       return a.m_dY < b.m_dY;
                     });
  }
  std::vector<double> labelY;
  for (const Marker &marker : markers) {
    double dY = marker.m_dY;
    if (!labelY.empty()) {
      dY = std::max(dY, labelY.back() + kLabelGap);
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

  // Volume axis: ticks at multiples of a round step (1, 2 or 5 times a
  // power of ten, at least a fifth of the largest volume): three to six.
  const double dAxisY = kTop + dPlotHeight + 6;
  fmt::format_to(to,
                 "<line x1=\"{}\" y1=\"{:.2f}\" x2=\"{:.1f}\" y2=\"{:.2f}\" "
                 "stroke=\"#333\"/>\n",
                 kLeft, dAxisY, kLeft + dPlotWidth, dAxisY);
  const double dAxisScale = report.m_flow ? dFlowScale : report.m_dMaxVolume;
  const RoundStep volumeStep =
      RoundStepAtLeast(dAxisScale / (bMiddle ? 2.5 : 5), -9);
  const int nStepDecimals = std::max(0, -volumeStep.m_nPower);
  for (std::int64_t k = 0; bMiddle && dAxisScale > 0; ++k) {
    const double dVolume = static_cast<double>(k * volumeStep.m_nMantissa) *
                           std::pow(10.0, volumeStep.m_nPower);
    if (dVolume > dAxisScale * (1 + 1e-9)) {
      break;
    }
    const double dOffset = dPlotWidth / 2 * dVolume / dAxisScale;
    for (int nSign : {-1, 1}) {
      if (k == 0 && nSign < 0) {
        continue;
      }
      const double dX = dMiddleX + nSign * dOffset;
      fmt::format_to(to,
                     "<line x1=\"{0:.1f}\" y1=\"{1:.2f}\" x2=\"{0:.1f}\" "
                     "y2=\"{2:.2f}\" stroke=\"#333\"/>\n"
                     "<text x=\"{0:.1f}\" y=\"{3:.2f}\" "
                     "text-anchor=\"middle\">{4}{5}</text>\n",
                     dX, dAxisY, dAxisY + 4, dAxisY + 18,
                     k == 0 || report.m_view != ProfileView::kDelta ? ""
                     : nSign < 0                                    ? "-"
                                                                    : "+",
                     ReadableVolume(dVolume, nStepDecimals));
    }
  }
  for (std::int64_t k = 0; !bMiddle; ++k) {
    const double dVolume = static_cast<double>(k * volumeStep.m_nMantissa) *
                           std::pow(10.0, volumeStep.m_nPower);
    if (dVolume > dAxisScale * (1 + 1e-9)) {
      break;
    }
    const double dX = kLeft + dPlotWidth * dVolume / dAxisScale;
    fmt::format_to(to,
                   "<line x1=\"{0:.1f}\" y1=\"{1:.2f}\" x2=\"{0:.1f}\" "
                   "y2=\"{2:.2f}\" stroke=\"#333\"/>\n"
                   "<text x=\"{0:.1f}\" y=\"{3:.2f}\" "
                   "text-anchor=\"middle\">{4}</text>\n",
                   dX, dAxisY, dAxisY + 4, dAxisY + 18,
                   ReadableVolume(dVolume, nStepDecimals));
  }
  const double dLegendY = dAxisY + 42;
  struct LegendEntry {
    const char *m_colour;
    const char *m_text;
  };
  std::vector<LegendEntry> legend = {{kPocColour, "point of control"},
                                     {kAreaColour, "value area"},
                                     {kOutsideColour, "outside the value area"}};
  double dStep = 190;
  if (report.m_flow) {
    legend = {{sides.m_buying, report.m_view == ProfileView::kDelta
                                   ? "delta above 0 (buying)"
                                   : "buying"},
              {sides.m_selling, report.m_view == ProfileView::kDelta
                                    ? "delta below 0 (selling)"
                                    : "selling"}};
    if (report.m_view == ProfileView::kVolume) {
      legend.push_back({sides.m_unknown, "unknown"});
    }
    legend.push_back({"#eaf1fb", "value area"});
    dStep = report.m_view == ProfileView::kDelta ? 185 : 110;
  }
  double dX = kLeft;
  for (const LegendEntry &entry : legend) {
    fmt::format_to(to,
                   "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"12\" height=\"12\" "
                   "fill=\"{}\"/><text x=\"{:.1f}\" y=\"{:.2f}\">{}</text>\n",
                   dX, dLegendY - 10, entry.m_colour, dX + 16, dLegendY,
                   entry.m_text);
    dX += dStep;
  }
  if (report.m_flow) {
    fmt::format_to(to,
                   "<circle cx=\"{:.1f}\" cy=\"{:.2f}\" r=\"3.5\" "
                   "fill=\"white\" stroke=\"black\"/><text x=\"{:.1f}\" "
                   "y=\"{:.2f}\">imbalance ({:g}:1)</text>\n",
                   dX + 6, dLegendY - 4, dX + 16, dLegendY,
                   report.m_flow->m_rule.m_dRatio);
  }
  fmt::format_to(to, "</svg>\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
