// Rows as CSV for programs: each row's label, its high and low edges, its
// volume (the shortest text that reads back as the same double) and marks;
// with order flow its buying, selling, unknown volume, delta and
// imbalances, and with nodes marked the row's node (high, low or empty).
#include "render.h"

#include <fmt/compile.h>
#include <fmt/format.h>

namespace volprofile {
namespace cli {

std::string RenderCsv(const Report &report) {
  fmt::memory_buffer out;
  const bool bNodes = report.m_bMarkNodes && report.m_bHasNodes;
  fmt::format_to(std::back_inserter(out),
                 "price,high,low,volume,point_of_control,value_area{}{}\n",
                 report.m_flow ? ",buying,selling,unknown,delta,"
                                 "buying_imbalance,selling_imbalance"
                               : "",
                 bNodes ? ",volume_node" : "");
  for (std::size_t i = 0; i < report.m_rows.size(); ++i) {
    const ReportRow &row = report.m_rows[i];
    const int nIndex = static_cast<int>(i);
    // A compiled format, and the volume as ExactVolume writes it ("{}")
    // straight into the buffer: a file of many levels has as many rows.
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{},{},{},{},{},{}"),
                   report.Price(row.m_nLabel), report.Price(row.m_nHigh),
                   report.Price(row.m_nLow), row.m_dVolume,
                   nIndex == report.m_area.m_nPointOfControl ? 1 : 0,
                   report.InArea(nIndex) ? 1 : 0);
    if (report.m_flow) {
      const ReportFlowRow &flow = report.m_flow->m_rows[i];
      fmt::format_to(std::back_inserter(out), ",{},{},{},{},{},{}",
                     ExactVolume(flow.m_dBuying), ExactVolume(flow.m_dSelling),
                     ExactVolume(flow.m_dUnknown), ExactVolume(flow.m_dDelta),
                     flow.m_bBuyingImbalance ? 1 : 0,
                     flow.m_bSellingImbalance ? 1 : 0);
    }
    if (bNodes) {
      const CVolumeNode *node = report.NodeAt(nIndex);
      fmt::format_to(std::back_inserter(out), ",{}",
                     node == nullptr                          ? ""
                     : node->m_kind == VolumeNodeKind::kHigh ? "high"
                                                             : "low");
    }
    out.push_back('\n');
  }
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
