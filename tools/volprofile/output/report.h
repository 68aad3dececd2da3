#ifndef VOLPROFILE_TOOLS_OUTPUT_REPORT_H
#define VOLPROFILE_TOOLS_OUTPUT_REPORT_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// The prices a row covers, for people: "27.30-27.39" for a row of several
// ticks, "27.30" for one; the volume and the TPO tables alike.
std::string PriceSpan(int nLow, int nHigh, const Decimal &unit);

// One row of the profile as the outputs show it, prices in ticks.
struct ReportRow {
  int m_nLabel = 0; // the price the row is known by: its low edge on a grid,
                    // the receiving level's price when folded
  int m_nLow = 0;   // the lowest tick the row covers
  int m_nHigh = 0;  // the highest tick it covers (its high edge)
  double m_dVolume = 0;
};

// What the table and the SVG draw.
enum class ProfileView {
  kVolume, // each row's volume (with sides: split into selling and buying)
  kDelta,  // each row's buying minus selling, around a middle line
  kBidAsk  // each row's selling and buying back to back
};

// One row's order flow.
struct ReportFlowRow {
  double m_dBuying = 0;
  double m_dSelling = 0;
  double m_dUnknown = 0;
  double m_dDelta = 0;
  bool m_bBuyingImbalance = false;
  bool m_bSellingImbalance = false;
};

// The order flow of the rows, when the trades' sides are known.
struct ReportOrderFlow {
  std::vector<ReportFlowRow> m_rows; // one per report row
  COrderFlowSummary m_summary;
  CImbalanceRule m_rule;
};

// What the report is made from besides the rows.
struct ReportInput {
  Decimal m_unit;         // price of one tick
  int m_nTicksPerRow = 1; // the rows' height; 0: folded, of unequal height
  double m_dShare = 70.0; // value-area share asked for, in percent
  ValueAreaStep m_step = ValueAreaStep::kOneRow;
  double m_dVolumeRead = 0;  // the input's volumes summed as read
  int m_nVolumeDecimals = 0; // the decimals they carry
  std::string m_title;       // what the profile was made of
  // The order flow on the rows' grid (built from the same plain profile at
  // the same height), or nullptr without sides.
  COrderFlowGrid *m_pFlow = nullptr;
  CImbalanceRule m_imbalance{};
  CVolumeNodeRule m_nodeRule{};
  bool m_bMarkNodes = false; // in the table, the CSV and the SVG
  ProfileView m_view = ProfileView::kVolume;
  bool m_bBlueOrange = false; // colours of buying and selling
  // Equal rows above and below: the side above alone, or both.
  ValueAreaTie m_tie = ValueAreaTie::kAbove;
};

// A finished profile as the outputs show it: the rows ascending, with the
// point of control and the value area, and their edges.
struct Report {
  std::vector<ReportRow> m_rows;
  Decimal m_unit;
  int m_nTicksPerRow = 1;    // 0: folded, rows of unequal height
  CValueArea m_area;         // positions of the rows; includes the POC
  int m_nAreaLow = 0;        // low edge of the value area's lowest row
  int m_nAreaHigh = 0;       // high edge of its highest row
  double m_dShare = 70.0;    // value-area share asked for, in percent
  double m_dMaxVolume = 0;   // largest row volume
  double m_dTotalVolume = 0; // the input's volumes summed as read
  int m_nVolumeDecimals = 0; // the table's decimals for volumes
  std::string m_title;
  std::optional<ReportOrderFlow> m_flow; // with sides
  // The volume nodes of rows of equal height (none when folded), in row
  // order, by m_nodeRule; m_bMarkNodes: shown beyond the JSON.
  std::vector<CVolumeNode> m_nodes;
  bool m_bHasNodes = false; // false when folded: no nodes were looked for
  CVolumeNodeRule m_nodeRule{};
  bool m_bMarkNodes = false;
  ProfileView m_view = ProfileView::kVolume;
  bool m_bBlueOrange = false;

  // The node at row i, if any.
  const CVolumeNode *NodeAt(int i) const;

  std::string Price(int nTicks) const { return FormatTicks(nTicks, m_unit); }
  // "27.30-27.39" for a row of several ticks, "27.30" for one.
  std::string Span(const ReportRow &row) const;
  const ReportRow &PointOfControl() const {
    return m_rows[static_cast<std::size_t>(m_area.m_nPointOfControl)];
  }
  bool InArea(int i) const {
    return i >= m_area.m_nFirst && i <= m_area.m_nLast;
  }
};

// Why a profile of no volume has no report.
inline constexpr const char *kNoVolumeMessage =
    "the profile's volume is 0 (every row has volume 0): it has no point of "
    "control";

// The report of `rows` as LayOutRows made them (a grid of input.m_nTicksPerRow
// ticks, or folded levels whose m_nLow and m_nHigh are their spans). Throws
// Failure (bad input) when they hold no volume or the library cannot find
// their value area; Failure (internal) when the order flow's rows are not
// the report's.
Report MakeReport(CSessionArray &rows, const ReportInput &input);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_REPORT_H
