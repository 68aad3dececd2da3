// The report input of a profile, assembled in one place for every output.
#include "report_input.h"

#include <utility>

namespace volprofile {
namespace cli {

ReportInput MakeReportInput(const ReportSettings &settings, const Decimal &unit,
                            int nTicksPerRow, double dVolumeRead,
                            int nVolumeDecimals, std::string title,
                            COrderFlowGrid *pFlow) {
  ReportInput input;
  input.m_unit = unit;
  input.m_nTicksPerRow = nTicksPerRow;
  input.m_dShare = settings.m_dShare;
  input.m_step = settings.m_step;
  input.m_tie = settings.m_tie;
  input.m_dVolumeRead = dVolumeRead;
  input.m_nVolumeDecimals = nVolumeDecimals;
  input.m_title = std::move(title);
  input.m_pFlow = pFlow;
  input.m_imbalance = settings.m_imbalance;
  input.m_nodeRule = settings.m_nodeRule;
  // The order flow's columns come with the nodes marked beside them.
  input.m_bMarkNodes = settings.m_bMarkNodes || pFlow != nullptr;
  input.m_view = settings.m_view;
  input.m_bBlueOrange = settings.m_bBlueOrange;
  return input;
}

} // namespace cli
} // namespace volprofile
