// From the profile's rows to what the outputs show.
#include "report.h"

#include "failure.h"

namespace volprofile {
namespace cli {

// Turns a laid-out profile into the Report that the renderers read, and words the price spans they
// print. MakeReport copies the settings first, then the rows, and derives the rest from them: the
// largest volume, the value area with its edges, the volume nodes and the order flow. The rows
// must be in place before the last steps, because folded edges are looked up in them and
// MakeOrderFlow checks its row count against them. A CException from the library leaves as a
// Failure.
std::string PriceSpan(int nLow, int nHigh, const Decimal &unit) {
  if (nLow == nHigh) {
    return FormatTicks(nLow, unit);
  }
  return FormatTicks(nLow, unit) + "-" + FormatTicks(nHigh, unit);
}

std::string Report::Span(const ReportRow &row) const {
  return PriceSpan(row.m_nLow, row.m_nHigh, m_unit);
}

// Scans for the first node on row i. The pointer refers into m_nodes, so it holds only while that
// vector is unchanged; nullptr means the row has no node.
const CVolumeNode *Report::NodeAt(int i) const {
  for (const CVolumeNode &node : m_nodes) {
    if (node.m_nRow == i) {
      return &node;
    }
  }
  return nullptr;
}

namespace {

ReportOrderFlow MakeOrderFlow(COrderFlowGrid &grid, const Report &report,
                              const CImbalanceRule &rule) {
  ReportOrderFlow flow;
  flow.m_rule = rule;
  const int n = grid.GetRowCount();
  // The outputs pair flow row i with report row i by position alone, so unequal counts must stop
  // here.
  if (n != static_cast<int>(report.m_rows.size())) {
    throw Failure(kExitInternal, "the order flow's rows are not the profile's");
  }
  flow.m_rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const COrderFlowRow row = grid.GetRow(i);
    const CRowImbalance imbalance = FindRowImbalance(grid, i, rule);
    flow.m_rows.push_back({row.m_dBuying, row.m_dSelling, row.m_dUnknown,
                           row.m_dDelta, imbalance.m_bBuying,
                           imbalance.m_bSelling});
  }
  flow.m_summary = grid.Summarize();
  return flow;
}

} // namespace

Report MakeReport(CSessionArray &rows, const ReportInput &input) {
  Report report;
  report.m_unit = input.m_unit;
  report.m_nTicksPerRow = input.m_nTicksPerRow;
  report.m_dShare = input.m_dShare;
  report.m_dTotalVolume = input.m_dVolumeRead;
  report.m_nVolumeDecimals = input.m_nVolumeDecimals;
  report.m_title = input.m_title;
  report.m_nodeRule = input.m_nodeRule;
  report.m_bMarkNodes = input.m_bMarkNodes;
  report.m_view = input.m_view;
  report.m_bBlueOrange = input.m_bBlueOrange;
  const int n = rows.fnGetSize();
  report.m_rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const CSession &level = rows.fnGetSession(i);
    report.m_rows.push_back(
        {level.m_nPrice, level.m_nLow, level.m_nHigh, level.m_dVolume});
  }
  report.m_dMaxVolume = rows.fnGetMaxVolume();
  // Written as a negation so that a NaN maximum is refused along with zero. Renderers divide by
  // this value to scale their bars.
  if (!(report.m_dMaxVolume > 0)) {
    throw Failure(kExitBadInput, kNoVolumeMessage);
  }
  try {
    if (input.m_nTicksPerRow > 0) {
      const CGridValueArea grid = FindGridValueArea(
          rows, input.m_nTicksPerRow, input.m_dShare, input.m_step, input.m_tie);
      report.m_area = grid.m_area;
      report.m_nAreaLow = grid.m_nLowEdge;
      report.m_nAreaHigh = grid.m_nHighEdge;
    } else {
      // Folded levels are stepped over as they are; their spans are the
      // edges.
      report.m_area =
          FindValueArea(rows, input.m_dShare, input.m_step, input.m_tie);
      // m_nFirst and m_nLast are positions in the rows, not prices, so the edges are read from the
      // rows there.
      report.m_nAreaLow =
          report.m_rows[static_cast<std::size_t>(report.m_area.m_nFirst)]
              .m_nLow;
      report.m_nAreaHigh =
          report.m_rows[static_cast<std::size_t>(report.m_area.m_nLast)]
              .m_nHigh;
    }
  } catch (CException *e) {
    throw LibraryFailure(e, LibraryStep::kValueArea, "");
  }
  try {
    if (input.m_nTicksPerRow > 0) {
      report.m_nodes =
          FindVolumeNodes(rows, input.m_nTicksPerRow, input.m_nodeRule);
      report.m_bHasNodes = true;
    }
    // The Failure that MakeOrderFlow throws is no CException pointer, so it passes the handler
    // below and keeps its internal exit code.
    if (input.m_pFlow) {
      report.m_flow = MakeOrderFlow(*input.m_pFlow, report, input.m_imbalance);
    }
  } catch (CException *e) {
    throw LibraryFailure(e, LibraryStep::kValueArea, "");
  }
  return report;
}

} // namespace cli
} // namespace volprofile
