// The report input of a profile, assembled in one place for every output.
#include "report_input.h"

#include <utility>

namespace volprofile {
namespace cli {

ReportInput MakeReportInput(const Options &options, const Decimal &unit,
                            int nTicksPerRow, double dVolumeRead,
                            int nVolumeDecimals, std::string title,
                            COrderFlowGrid *pFlow) {
  ReportInput input;
  input.m_unit = unit;
  input.m_nTicksPerRow = nTicksPerRow;
  input.m_dShare = options.m_dShare;
  input.m_step =
      options.m_bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow;
  input.m_dVolumeRead = dVolumeRead;
  input.m_nVolumeDecimals = nVolumeDecimals;
  input.m_title = std::move(title);
  input.m_pFlow = pFlow;
  input.m_imbalance.m_dRatio = options.m_dImbalanceRatio;
  input.m_imbalance.m_comparison = options.m_imbalanceCompare == "horizontal"
                                       ? ImbalanceComparison::kHorizontal
                                       : ImbalanceComparison::kDiagonal;
  input.m_imbalance.m_dMinVolume = options.m_dImbalanceMinVolume;
  input.m_nodeRule.m_nSmoothingRows = options.m_nNodeSmoothing;
  input.m_nodeRule.m_dProminencePercent = options.m_dNodeProminence;
  // The order flow's columns come with the nodes marked beside them.
  input.m_bMarkNodes = options.AsksForNodes() || pFlow != nullptr;
  input.m_view = options.m_profile == "delta"    ? ProfileView::kDelta
                 : options.m_profile == "bidask" ? ProfileView::kBidAsk
                                                 : ProfileView::kVolume;
  input.m_bBlueOrange = options.m_palette == "blue-orange";
  return input;
}

} // namespace cli
} // namespace volprofile
