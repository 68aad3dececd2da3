// Sessions side by side along a time axis: one column per session, each
// with its rows drawn as bars from the column's left edge (scaled to the
// session's busiest row) or, with order flow, coloured by side in the view
// asked for, its value area and point of control, the
// developing lines across the column's time, and the naked points of
// control as rays to the right up to the session that reaches them.
#include "price_axis_svg.h"
#include "session_report.h"
#include "session_text.h"

#include "render.h"
#include "text_escape.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr double kLeft = 100;  // price labels
constexpr double kRight = 110; // labels of rays that reach the edge
constexpr double kTop = 60;    // title
constexpr double kBottom = 64; // session names, times and rows, then the key
constexpr double kKeyLine = 14; // each line of the key below them
constexpr double kPlotHeight = 640;
constexpr double kMinColumn = 90;
constexpr double kWideColumn = 200;

// The bars' fills, drawn at kBarOpacity: light enough that every line
// across them (all dark) keeps 3:1 or more against each, in either palette
// of the sides, and against the white ground.
const char *const kAreaColour = "#3b7dd8";
const char *const kOutsideColour = "#b4c6dc";
const char *const kPocColour = "#e8772e";
constexpr const char *kBarOpacity = "0.55";
// The lines, each level a colour of its own.
const char *const kPocLine = "#8a3000";
const char *const kAreaLine = "#0e3a6e";
const char *const kDevelopingPocLine = "#5a1fa8";
const char *const kNakedColour = "#005560";
const char *const kHighNodeLine = "#1f4d1f";
const char *const kLowNodeLine = "#5b3a00";
// An estimate of a character's width at font size 1, for room for labels.
constexpr double kCharWidth = 0.64;
constexpr double kNakedFont = 11;
constexpr double kLabelGap = 12; // least distance between naked POC labels

// The time a developing point stands at across its column.
double TimeX(const SessionReport &session, Instant nTime, double dLeft,
             double dWidth) {
  Instant nStart = session.m_session.m_nStart;
  Instant nEnd = session.m_session.m_nEnd;
  if (nStart == kEarliestInstant || nEnd == kLatestInstant) {
    nStart = session.m_developing.front().m_nEnd;
    nEnd = session.m_developing.back().m_nEnd;
  }
  if (nEnd <= nStart) {
    return dLeft + dWidth;
  }
  const double dShare =
      static_cast<double>(nTime - nStart) / static_cast<double>(nEnd - nStart);
  return dLeft + std::clamp(dShare, 0.0, 1.0) * dWidth;
}

// The rows of a session with order flow, in the view the report asks for:
// each row's selling, buying and unknown volume from the column's left
// edge (to the session's busiest row), its delta around the column's
// middle (to its largest delta), or its selling and buying back to back
// about the middle (to its largest side).
std::string FlowBars(const Report &profile, const PriceAxis &axis,
                     double dLeft, double dBarSpace) {
  const SideColours colours = SideColoursOf(profile);
  const ReportOrderFlow &flow = *profile.m_flow;
  double dScale = 0;
  for (const ReportFlowRow &row : flow.m_rows) {
    dScale = std::max(dScale, profile.m_view == ProfileView::kDelta
                                  ? std::fabs(row.m_dDelta)
                                  : std::max(row.m_dBuying, row.m_dSelling));
  }
  if (profile.m_view == ProfileView::kVolume) {
    dScale = profile.m_dMaxVolume;
  }
  const double dMiddle = dLeft + 1 + dBarSpace / 2;
  const double dWidth =
      profile.m_view == ProfileView::kVolume ? dBarSpace : dBarSpace / 2;
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  // A bar of dVolume from x dFrom, to the right or leftwards; its length.
  const auto bar = [&](double dFrom, bool bLeftwards, double dVolume,
                       double dTop, double dHeight, const char *colour) {
    const double dLength = dScale > 0 ? dVolume / dScale * dWidth : 0;
    if (dLength > 0) {
      fmt::format_to(to,
                     "<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
                     "height=\"{:.2f}\" fill=\"{}\" fill-opacity=\"{}\"/>\n",
                     bLeftwards ? dFrom - dLength : dFrom, dTop, dLength,
                     dHeight, colour, kBarOpacity);
    }
    return dLength;
  };
  // An imbalance: a ring of its side's colour just past the row's bar,
  // kept inside the column.
  const auto dot = [&](double dX, double dY, const char *colour,
                       const char *side) {
    fmt::format_to(to,
                   "<circle class=\"imbalance-{}\" cx=\"{:.2f}\" "
                   "cy=\"{:.2f}\" r=\"2.5\" fill=\"white\" stroke=\"{}\" "
                   "stroke-width=\"1.5\"/>\n",
                   side, std::clamp(dX, dLeft + 4, dLeft + dBarSpace + 8), dY,
                   colour);
  };
  for (std::size_t r = 0; r < profile.m_rows.size(); ++r) {
    const ReportRow &row = profile.m_rows[r];
    const ReportFlowRow &sides = flow.m_rows[r];
    const double dTop = axis.Y(std::int64_t{row.m_nHigh} + 1);
    const double dHeight = std::max(0.5, axis.Y(row.m_nLow) - dTop);
    const double dMiddleY = dTop + dHeight / 2;
    switch (profile.m_view) {
    case ProfileView::kVolume: {
      double dX = dLeft + 1;
      dX += bar(dX, false, sides.m_dSelling, dTop, dHeight, colours.m_selling);
      dX += bar(dX, false, sides.m_dBuying, dTop, dHeight, colours.m_buying);
      dX += bar(dX, false, sides.m_dUnknown, dTop, dHeight, colours.m_unknown);
      if (sides.m_bBuyingImbalance) {
        dot(dX + 4, dMiddleY, colours.m_buying, "buy");
      }
      if (sides.m_bSellingImbalance) {
        dot(dX + (sides.m_bBuyingImbalance ? 10 : 4), dMiddleY,
            colours.m_selling, "sell");
      }
      if (static_cast<int>(r) == profile.m_area.m_nPointOfControl) {
        // The sides' colours leave none for the point of control: outlined
        // in black, as the picture of one profile does.
        fmt::format_to(to,
                       "<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
                       "height=\"{:.2f}\" fill=\"none\" stroke=\"#111\" "
                       "stroke-width=\"1.5\"/>\n",
                       dLeft + 1, dTop, dX - dLeft - 1, dHeight);
      }
      break;
    }
    case ProfileView::kDelta:
    case ProfileView::kBidAsk: {
      // Selling left of the middle, buying right; each imbalance past its
      // side's end.
      double dSell = 0;
      double dBuy = 0;
      if (profile.m_view == ProfileView::kBidAsk) {
        dSell = bar(dMiddle, true, sides.m_dSelling, dTop, dHeight,
                    colours.m_selling);
        dBuy = bar(dMiddle, false, sides.m_dBuying, dTop, dHeight,
                   colours.m_buying);
      } else if (sides.m_dDelta < 0) {
        dSell = bar(dMiddle, true, -sides.m_dDelta, dTop, dHeight,
                    colours.m_selling);
      } else {
        dBuy = bar(dMiddle, false, sides.m_dDelta, dTop, dHeight,
                   colours.m_buying);
      }
      if (sides.m_bBuyingImbalance) {
        dot(dMiddle + dBuy + 4, dMiddleY, colours.m_buying, "buy");
      }
      if (sides.m_bSellingImbalance) {
        dot(dMiddle - dSell - 4, dMiddleY, colours.m_selling, "sell");
      }
      break;
    }
    }
  }
  if (profile.m_view != ProfileView::kVolume) {
    fmt::format_to(to,
                   "<line x1=\"{0:.1f}\" y1=\"{1:.0f}\" x2=\"{0:.1f}\" "
                   "y2=\"{2:.0f}\" stroke=\"#333333\" "
                   "stroke-dasharray=\"2,2\"/>\n",
                   dMiddle, kTop, kTop + kPlotHeight);
  }
  return fmt::to_string(out);
}

std::string Polyline(const std::vector<std::pair<double, double>> &points,
                     const char *name, const char *colour, const char *dash) {
  std::string text;
  for (const auto &[x, y] : points) {
    text += fmt::format("{}{:.1f},{:.1f}", text.empty() ? "" : " ", x, y);
  }
  return fmt::format("<polyline class=\"{}\" points=\"{}\" fill=\"none\" "
                     "stroke=\"{}\" stroke-width=\"2\"{}/>\n",
                     name, text, colour,
                     *dash ? fmt::format(" stroke-dasharray=\"{}\"", dash)
                           : std::string());
}

// What the bars show, for the key.
const char *BarsKey(const Report &first) {
  if (!first.m_flow) {
    return "bars: volume per row (each session to its busiest row), orange "
           "at the point of control";
  }
  return first.m_view == ProfileView::kDelta
             ? "bars: each row's delta, buying right and selling left of the "
               "column's middle (each session to its largest)"
         : first.m_view == ProfileView::kBidAsk
             ? "bars: each row's selling left and buying right of the "
               "column's middle (each session to its largest side)"
             : "bars: each row's selling, buying and unknown volume (each "
               "session to its busiest row); outlined: point of control";
}

// The key's text in lines that fit the picture's width: a few sessions make
// a picture narrower than the key's one line. Words are packed by an
// estimate of their width at the key's font size, 10.
std::vector<std::string> KeyLines(const std::string &text, double dWidth) {
  constexpr double kKeyCharWidth = 6.0;
  const std::size_t nMost = static_cast<std::size_t>(
      std::max(20.0, (dWidth - kLeft - 8) / kKeyCharWidth));
  std::vector<std::string> lines(1);
  std::size_t nStart = 0;
  while (nStart < text.size()) {
    std::size_t nEnd = text.find(' ', nStart);
    if (nEnd == std::string::npos) {
      nEnd = text.size();
    }
    const std::string word = text.substr(nStart, nEnd - nStart);
    if (!lines.back().empty() &&
        lines.back().size() + 1 + word.size() > nMost) {
      lines.emplace_back();
    }
    lines.back() += (lines.back().empty() ? "" : " ") + word;
    nStart = nEnd + 1;
  }
  return lines;
}

// A session's start for the time axis, short enough for the narrowest
// column: "03-15 22:00 UTC" of "2026-03-15T22:00:00Z".
std::string StartLabel(Instant nStart) {
  const std::string iso = IsoInstant(nStart);
  if (iso.size() < 16) {
    return iso;
  }
  return iso.substr(5, 5) + " " + iso.substr(11, 5) + " UTC";
}

// A label of a point of control still naked at the picture's right edge.
struct NakedLabel {
  double m_dY;
  std::string m_text;
};

// The labels in the right margin, top to bottom, pushed apart downwards
// where they would overlap and back up where that runs past the plot.
std::string NakedLabels(std::vector<NakedLabel> labels, double dX) {
  std::stable_sort(labels.begin(), labels.end(),
                   [](const NakedLabel &a, const NakedLabel &b) {
                     return a.m_dY < b.m_dY;
                   });
  for (std::size_t k = 1; k < labels.size(); ++k) {
    labels[k].m_dY = std::max(labels[k].m_dY, labels[k - 1].m_dY + kLabelGap);
  }
  double dLast = kTop + kPlotHeight;
  for (std::size_t k = labels.size(); k-- > 0;) {
    labels[k].m_dY = std::min(labels[k].m_dY, dLast);
    dLast = labels[k].m_dY - kLabelGap;
  }
  std::string text;
  for (const NakedLabel &label : labels) {
    text += fmt::format("<text class=\"naked-label\" x=\"{:.1f}\" "
                        "y=\"{:.1f}\" fill=\"{}\">{}</text>\n",
                        dX, label.m_dY + 4, kNakedColour, label.m_text);
  }
  return text;
}

} // namespace

std::string RenderSessionsSvg(const SessionsReport &report) {
  const std::size_t nFirst = report.m_nFirstShown;
  const std::size_t nShown = report.m_sessions.size() - nFirst;
  const double dColumn =
      std::max(kMinColumn, std::min(kWideColumn, 1000.0 / nShown));
  // The right margin holds the labels of points of control still naked at
  // the right edge: as wide as the longest of them needs.
  double dRight = kRight;
  for (std::size_t i = nFirst; i < report.m_sessions.size(); ++i) {
    const SessionReport &session = report.m_sessions[i];
    if (session.m_bHasLater && session.m_nTouchedBy < 0) {
      const std::string label =
          "naked POC " +
          session.m_report.Price(session.m_report.PointOfControl().m_nLabel);
      dRight = std::max(dRight, 8 + kCharWidth * kNakedFont *
                                        static_cast<double>(label.size()));
    }
  }
  const double dWidth = kLeft + dColumn * static_cast<double>(nShown) + dRight;
  const Report &first = report.m_sessions[nFirst].m_report;
  const std::vector<std::string> key = KeyLines(
      fmt::format("{}; brown line: point of control; dashed dark blue: "
                  "value area; dashed teal: naked point of control{}{}",
                  BarsKey(first),
                  report.m_bDeveloping
                      ? "; purple and dashed dark blue lines: developing POC "
                        "and value area"
                      : "",
                  first.m_bMarkNodes ? "; brackets at the right: high (green) "
                                       "and low (brown) volume nodes"
                                     : ""),
      dWidth);
  const double dHeight = kTop + kPlotHeight + kBottom +
                         kKeyLine * static_cast<double>(key.size());
  PriceAxis axis;
  axis.m_nBottom = INT64_MAX;
  axis.m_nTop = INT64_MIN;
  axis.m_dTop = kTop;
  axis.m_dHeight = kPlotHeight;
  for (std::size_t i = nFirst; i < report.m_sessions.size(); ++i) {
    const Report &profile = report.m_sessions[i].m_report;
    axis.m_nBottom =
        std::min<std::int64_t>(axis.m_nBottom, profile.m_rows.front().m_nLow);
    axis.m_nTop =
        std::max<std::int64_t>(axis.m_nTop, profile.m_rows.back().m_nHigh + 1);
  }
  // The columns by symbol, each symbol's sessions in time order, so that a
  // point of control's ray runs only across its own symbol's sessions; the
  // right edge of each symbol's last column ends its naked rays.
  std::vector<std::size_t> byColumn;
  for (std::size_t i = nFirst; i < report.m_sessions.size(); ++i) {
    byColumn.push_back(i);
  }
  std::stable_sort(byColumn.begin(), byColumn.end(),
                   [&](std::size_t a, std::size_t b) {
                     return report.m_sessions[a].m_symbol <
                            report.m_sessions[b].m_symbol;
                   });
  std::vector<std::size_t> columnOf(report.m_sessions.size(), 0);
  std::map<std::string, std::size_t> lastColumn;
  for (std::size_t k = 0; k < byColumn.size(); ++k) {
    columnOf[byColumn[k]] = k;
    lastColumn[report.m_sessions[byColumn[k]].m_symbol] = k;
  }
  const auto columnLeft = [&](std::size_t i) {
    return kLeft + dColumn * static_cast<double>(columnOf[i]);
  };

  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{}", SvgStart(dWidth, dHeight));
  const std::string title = report.m_sessions[nFirst].m_report.m_title.substr(
      0, report.m_sessions[nFirst].m_report.m_title.rfind(':'));
  fmt::format_to(to,
                 "<text x=\"{:.0f}\" y=\"28\" font-size=\"15\">{}, {} "
                 "session{}</text>\n",
                 kLeft, XmlEscaped(title), nShown, nShown == 1 ? "" : "s");

  fmt::format_to(to, "{}",
                 PriceGrid(axis, kLeft, dWidth - dRight, report.m_unit));
  std::vector<NakedLabel> nakedLabels;

  for (std::size_t i = nFirst; i < report.m_sessions.size(); ++i) {
    const SessionReport &session = report.m_sessions[i];
    const Report &profile = session.m_report;
    const double dLeft = columnLeft(i);
    const double dBarSpace = dColumn * 0.85;
    // The column's bounds and name along the time axis.
    fmt::format_to(to,
                   "<line x1=\"{:.1f}\" y1=\"{:.0f}\" x2=\"{:.1f}\" "
                   "y2=\"{:.0f}\" stroke=\"#cccccc\"/>\n",
                   dLeft, kTop, dLeft, kTop + kPlotHeight);
    // The name smaller where the column is narrow for it.
    const std::string name = SessionName(session.m_symbol, session.m_session);
    const double dNameFont = std::clamp(
        (dColumn - 6) / (kCharWidth * static_cast<double>(name.size())), 6.0,
        11.0);
    fmt::format_to(to,
                   "<text x=\"{:.1f}\" y=\"{:.0f}\" text-anchor=\"middle\" "
                   "font-size=\"{:.1f}\">{}</text>\n",
                   dLeft + dColumn / 2, kTop + kPlotHeight + 18, dNameFont,
                   XmlEscaped(name));
    const std::string start = StartLabel(session.m_session.m_nStart);
    if (!start.empty()) {
      fmt::format_to(to,
                     "<text x=\"{:.1f}\" y=\"{:.0f}\" text-anchor=\"middle\" "
                     "font-size=\"9\" fill=\"#666666\">{}</text>\n",
                     dLeft + dColumn / 2, kTop + kPlotHeight + 34,
                     XmlEscaped(start));
    }
    // The session's row height: sessions need not share one.
    fmt::format_to(to,
                   "<text x=\"{:.1f}\" y=\"{:.0f}\" text-anchor=\"middle\" "
                   "font-size=\"9\" fill=\"#666666\">{}</text>\n",
                   dLeft + dColumn / 2, kTop + kPlotHeight + 46,
                   profile.m_nTicksPerRow > 0
                       ? "rows of " + profile.Price(profile.m_nTicksPerRow)
                       : std::string("folded rows"));
    // The rows.
    if (profile.m_flow) {
      fmt::format_to(to, "{}", FlowBars(profile, axis, dLeft, dBarSpace));
    }
    for (std::size_t r = 0; r < profile.m_rows.size() && !profile.m_flow;
         ++r) {
      const ReportRow &row = profile.m_rows[r];
      if (!(row.m_dVolume > 0)) {
        continue;
      }
      const int nIndex = static_cast<int>(r);
      const char *colour = nIndex == profile.m_area.m_nPointOfControl
                               ? kPocColour
                           : profile.InArea(nIndex) ? kAreaColour
                                                    : kOutsideColour;
      const double dTop = axis.Y(std::int64_t{row.m_nHigh} + 1);
      const double dBottom = axis.Y(row.m_nLow);
      fmt::format_to(to,
                     "<rect x=\"{:.1f}\" y=\"{:.2f}\" width=\"{:.2f}\" "
                     "height=\"{:.2f}\" fill=\"{}\" fill-opacity=\"{}\"/>\n",
                     dLeft + 1, dTop,
                     row.m_dVolume / profile.m_dMaxVolume * dBarSpace,
                     std::max(0.5, dBottom - dTop), colour, kBarOpacity);
    }
    // The volume nodes as brackets at the column's right edge.
    if (profile.m_bMarkNodes) {
      for (const CVolumeNode &node : profile.m_nodes) {
        const ReportRow &row =
            profile.m_rows[static_cast<std::size_t>(node.m_nRow)];
        const bool bHigh = node.m_kind == VolumeNodeKind::kHigh;
        const double dTop = axis.Y(std::int64_t{row.m_nHigh} + 1);
        const double dBottom = std::max(axis.Y(row.m_nLow), dTop + 3);
        const double dX = dLeft + dColumn - 7;
        fmt::format_to(to,
                       "<path class=\"{}\" d=\"M{:.1f} {:.2f}h4V{:.2f}h-4\" "
                       "fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n",
                       bHigh ? "node-high" : "node-low", dX, dTop, dBottom,
                       bHigh ? kHighNodeLine : kLowNodeLine);
      }
    }
    // The value area's edges and the point of control across the column.
    for (std::int64_t nEdge : {std::int64_t{profile.m_nAreaLow},
                               std::int64_t{profile.m_nAreaHigh} + 1}) {
      fmt::format_to(to,
                     "<line class=\"va-edge\" x1=\"{:.1f}\" y1=\"{:.1f}\" "
                     "x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"{}\" "
                     "stroke-dasharray=\"3,2\"/>\n",
                     dLeft, axis.Y(nEdge), dLeft + dColumn, axis.Y(nEdge),
                     kAreaLine);
    }
    const ReportRow &poc = profile.PointOfControl();
    const double dPocY =
        (axis.Y(poc.m_nLow) + axis.Y(std::int64_t{poc.m_nHigh} + 1)) / 2;
    fmt::format_to(to,
                   "<line class=\"poc\" x1=\"{:.1f}\" y1=\"{:.1f}\" "
                   "x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"{}\" "
                   "stroke-width=\"1.5\"/>\n",
                   dLeft, dPocY, dLeft + dColumn, dPocY, kPocLine);
    // The developing levels across the session's time.
    if (!session.m_developing.empty()) {
      std::vector<std::pair<double, double>> pocLine;
      std::vector<std::pair<double, double>> lowLine;
      std::vector<std::pair<double, double>> highLine;
      for (const DevelopingPoint &point : session.m_developing) {
        const double dX = TimeX(session, point.m_nEnd, dLeft, dColumn);
        pocLine.emplace_back(dX, axis.Y(point.m_nPointOfControl));
        lowLine.emplace_back(dX, axis.Y(point.m_nAreaLow));
        highLine.emplace_back(dX, axis.Y(std::int64_t{point.m_nAreaHigh} + 1));
      }
      fmt::format_to(to, "{}{}{}",
                     Polyline(pocLine, "dev-poc", kDevelopingPocLine, ""),
                     Polyline(lowLine, "dev-va", kAreaLine, "4,2"),
                     Polyline(highLine, "dev-va", kAreaLine, "4,2"));
    }
    // The point of control as a ray to the session of its symbol that
    // reaches it, or to the end of its symbol's columns while none does.
    if (session.m_bHasLater) {
      const bool bNaked = session.m_nTouchedBy < 0;
      const double dSymbolEnd =
          kLeft +
          dColumn * static_cast<double>(lastColumn[session.m_symbol] + 1);
      const bool bAtRightEdge = dSymbolEnd >= dWidth - dRight;
      const double dEnd =
          bNaked ? dSymbolEnd
                 : columnLeft(static_cast<std::size_t>(session.m_nTouchedBy));
      if (dEnd > dLeft + dColumn) {
        fmt::format_to(to,
                       "<line class=\"{}\" x1=\"{:.1f}\" y1=\"{:.1f}\" "
                       "x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"{}\" "
                       "stroke-width=\"{}\" stroke-dasharray=\"6,3\"/>\n",
                       bNaked ? "naked" : "reached", dLeft + dColumn, dPocY,
                       dEnd, dPocY,
                       bNaked ? kNakedColour : "#bbbbbb", bNaked ? 1.5 : 1.0);
      }
      // Its label in the right margin, or above the ray's end where
      // another symbol's columns follow.
      if (bNaked && bAtRightEdge) {
        nakedLabels.push_back({dPocY, "naked POC " + profile.Price(poc.m_nLabel)});
      } else if (bNaked) {
        fmt::format_to(to,
                       "<text x=\"{:.1f}\" y=\"{:.1f}\" fill=\"{}\" "
                       "text-anchor=\"end\" font-size=\"9\">naked POC "
                       "{}</text>\n",
                       dSymbolEnd - 2, dPocY - 3, kNakedColour,
                       profile.Price(poc.m_nLabel));
      }
    }
  }
  fmt::format_to(to, "{}", NakedLabels(nakedLabels, dWidth - dRight + 4));
  if (first.m_flow) {
    // The sides' colours, beside the title.
    const SideColours colours = SideColoursOf(first);
    // Delta and bid x ask draw no unknown volume.
    const std::pair<const char *, const char *> entries[] = {
        {colours.m_buying, "buying"},
        {colours.m_selling, "selling"},
        {colours.m_unknown, "unknown"}};
    const std::size_t nEntries = first.m_view == ProfileView::kVolume ? 3 : 2;
    double dX = kLeft;
    for (std::size_t k = 0; k < nEntries; ++k) {
      const auto &[colour, text] = entries[k];
      fmt::format_to(to,
                     "<rect x=\"{:.0f}\" y=\"38\" width=\"10\" "
                     "height=\"10\" fill=\"{}\" fill-opacity=\"{}\"/><text "
                     "x=\"{:.0f}\" y=\"47\">{}</text>\n",
                     dX, colour, kBarOpacity, dX + 14, text);
      dX += 80;
    }
  }
  for (std::size_t k = 0; k < key.size(); ++k) {
    fmt::format_to(to,
                   "<text x=\"{:.0f}\" y=\"{:.0f}\" font-size=\"10\" "
                   "fill=\"#444444\">{}</text>\n",
                   kLeft,
                   kTop + kPlotHeight + kBottom - 2 +
                       kKeyLine * static_cast<double>(k),
                   XmlEscaped(key[k]));
  }
  fmt::format_to(to, "</svg>\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
