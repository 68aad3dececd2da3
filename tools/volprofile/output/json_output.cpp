// The profile and its analysis as one JSON document. Prices are written as
// JSON numbers in their exact decimal text, volumes as the shortest text
// that reads back as the same double, strings by nlohmann-json.
#include "render.h"
#include "text_escape.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

// Builds the document by appending text to one buffer from top to bottom, so the order of the
// calls is the order of the keys. Each section before the levels ends with its own comma, which
// lets the order flow be left out without breaking the syntax. Indexes written in the summary
// sections count from 0 into the levels array, because that array lists the report's rows in their
// own order. The report must hold at least one row, since the value area's first and last rows are
// read without a check.
std::string RenderJson(const Report &report) {
  const CValueArea &area = report.m_area;
  const ReportRow &poc = report.PointOfControl();
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  // Doubled braces are how fmt writes one literal brace; the outermost object opened here is
  // closed by the last call.
  fmt::format_to(to, "{{\n  \"title\": {},\n  \"tick_size\": {},\n",
                 JsonQuoted(report.m_title), FormatDecimal(report.m_unit));
  // Volumes are exact here; volume_decimals says how many decimals the
  // input's volumes carry, to which people's outputs (the table, the page)
  // round them.
  fmt::format_to(to, "  \"total_volume\": {},\n  \"volume_decimals\": {},\n",
                 ExactVolume(report.m_dTotalVolume), report.m_nVolumeDecimals);
  // Rows of equal height name their height; folded ones do not have one.
  const std::string height = report.m_nTicksPerRow > 0
                                 ? std::to_string(report.m_nTicksPerRow)
                                 : std::string("null");
  // Both fields follow the same test: 4 ticks per row gives 4 and false, while 0 gives null and
  // true.
  fmt::format_to(to,
                 "  \"rows\": {{\"count\": {}, \"ticks_per_row\": {}, "
                 "\"folded\": {}}},\n",
                 report.m_rows.size(), height,
                 report.m_nTicksPerRow > 0 ? "false" : "true");
  fmt::format_to(to,
                 "  \"point_of_control\": {{\"index\": {}, \"price\": {}, "
                 "\"low\": {}, \"high\": {}, \"volume\": {}}},\n",
                 area.m_nPointOfControl, report.Price(poc.m_nLabel),
                 report.Price(poc.m_nLow), report.Price(poc.m_nHigh),
                 ExactVolume(poc.m_dVolume));
  // The first row is the low end of the area and the last row the high end, so their labels become
  // low_label and high_label.
  const ReportRow &first =
      report.m_rows[static_cast<std::size_t>(area.m_nFirst)];
  const ReportRow &last = report.m_rows[static_cast<std::size_t>(area.m_nLast)];
  fmt::format_to(
      to,
      "  \"value_area\": {{\"share\": {}, \"low\": {}, \"high\": {}, "
      "\"low_label\": {}, \"high_label\": {}, "
      "\"first_index\": {}, \"last_index\": {}, \"levels\": {}, "
      "\"volume\": {}}},\n",
      ExactVolume(report.m_dShare), report.Price(report.m_nAreaLow),
      report.Price(report.m_nAreaHigh), report.Price(first.m_nLabel),
      report.Price(last.m_nLabel), area.m_nFirst, area.m_nLast,
      area.GetLevelCount(), ExactVolume(area.m_dVolume));
  // The nodes of rows of equal height; folded rows have none looked for.
  if (report.m_bHasNodes) {
    // The array is left open here; the loop adds the nodes and the call after it closes the
    // bracket.
    fmt::format_to(to,
                   "  \"volume_node_rule\": {{\"smoothing_rows\": {}, "
                   "\"prominence_percent\": {}}},\n  \"volume_nodes\": [",
                   report.m_nodeRule.m_nSmoothingRows,
                   ExactVolume(report.m_nodeRule.m_dProminencePercent));
    for (std::size_t k = 0; k < report.m_nodes.size(); ++k) {
      const CVolumeNode &node = report.m_nodes[k];
      // The comma goes before every node but the first, so two nodes give one comma and none
      // trails, which JSON would reject.
      fmt::format_to(
          to,
          "{}\n    {{\"kind\": \"{}\", \"index\": {}, \"price\": {}, "
          "\"low\": {}, \"high\": {}, \"first_index\": {}, "
          "\"last_index\": {}, \"volume\": {}, \"smoothed\": {}, "
          "\"prominence\": {}}}",
          k > 0 ? "," : "",
          node.m_kind == VolumeNodeKind::kHigh ? "high" : "low", node.m_nRow,
          report.Price(node.m_nLow), report.Price(node.m_nLow),
          report.Price(node.m_nHigh), node.m_nFirstRow, node.m_nLastRow,
          ExactVolume(node.m_dVolume), ExactVolume(node.m_dSmoothed),
          ExactVolume(node.m_dProminence));
    }
    // With no nodes the bracket closes at once and gives []; otherwise it goes on a line of its
    // own.
    fmt::format_to(to, "{}],\n", report.m_nodes.empty() ? "" : "\n  ");
  } else {
    // Null tells a reader that no nodes were looked for, unlike the empty array, which means that
    // none were found.
    fmt::format_to(to, "  \"volume_nodes\": null,\n");
  }
  // Without order flow the key is absent, not null.
  if (report.m_flow) {
    const ReportOrderFlow &flow = *report.m_flow;
    const COrderFlowSummary &sum = flow.m_summary;
    // The flow rows run parallel to the report's rows, so one index serves both. The finished
    // object is passed on as an argument, whose braces fmt does not read again.
    const auto extreme = [&](int nRow) {
      const ReportRow &row = report.m_rows[static_cast<std::size_t>(nRow)];
      return fmt::format(
          "{{\"index\": {}, \"price\": {}, \"delta\": {}}}", nRow,
          report.Price(row.m_nLabel),
          ExactVolume(flow.m_rows[static_cast<std::size_t>(nRow)].m_dDelta));
    };
    fmt::format_to(
        to,
        "  \"order_flow\": {{\"buying\": {}, \"selling\": {}, "
        "\"unknown\": {}, \"delta\": {}, \"largest_delta\": {}, "
        "\"smallest_delta\": {}, \"imbalance_rule\": {{\"ratio\": {}, "
        "\"comparison\": \"{}\", \"min_volume\": {}, \"against_zero\": "
        "\"{}\"}}}},\n",
        ExactVolume(sum.m_dBuying), ExactVolume(sum.m_dSelling),
        ExactVolume(sum.m_dUnknown), ExactVolume(sum.m_dDelta),
        extreme(sum.m_nLargestDeltaRow), extreme(sum.m_nSmallestDeltaRow),
        ExactVolume(flow.m_rule.m_dRatio),
        flow.m_rule.m_comparison == ImbalanceComparison::kDiagonal
            ? "diagonal"
            : "horizontal",
        ExactVolume(flow.m_rule.m_dMinVolume),
        flow.m_rule.m_againstZero == ImbalanceAgainstZero::kNotCompared
            ? "skip"
        : flow.m_rule.m_againstZero == ImbalanceAgainstZero::kAsOne ? "one"
                                                                    : "any");
  }
  // The levels come last, so their closing bracket takes no comma.
  fmt::format_to(to, "  \"levels\": [\n");
  for (std::size_t i = 0; i < report.m_rows.size(); ++i) {
    const ReportRow &row = report.m_rows[i];
    // The object stays open so that the order flow fields, which begin with a comma, can follow
    // the volume.
    fmt::format_to(to,
                   "    {{\"price\": {}, \"high\": {}, \"low\": {}, "
                   "\"volume\": {}",
                   report.Price(row.m_nLabel), report.Price(row.m_nHigh),
                   report.Price(row.m_nLow), ExactVolume(row.m_dVolume));
    if (report.m_flow) {
      const ReportFlowRow &flow = report.m_flow->m_rows[i];
      fmt::format_to(to,
                     ", \"buying\": {}, \"selling\": {}, \"unknown\": {}, "
                     "\"delta\": {}, \"buying_imbalance\": {}, "
                     "\"selling_imbalance\": {}",
                     ExactVolume(flow.m_dBuying), ExactVolume(flow.m_dSelling),
                     ExactVolume(flow.m_dUnknown), ExactVolume(flow.m_dDelta),
                     flow.m_bBuyingImbalance ? "true" : "false",
                     flow.m_bSellingImbalance ? "true" : "false");
    }
    // Closes the level. Of three rows, those at 0 and 1 get a comma and the one at 2 does not.
    fmt::format_to(to, "}}{}\n", i + 1 < report.m_rows.size() ? "," : "");
  }
  fmt::format_to(to, "  ]\n}}\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
