#ifndef VOLPROFILE_TOOLS_COMMAND_REPORT_INPUT_H
#define VOLPROFILE_TOOLS_COMMAND_REPORT_INPUT_H

#include "report.h"
#include "report_settings.h"

#include <string>

namespace volprofile {
namespace cli {

// What the report of one profile is made from besides its rows, for one
// profile and each session alike: rows of nTicksPerRow ticks, the run's
// value area, order flow, volume nodes and view; pFlow: the rows' order
// flow, nullptr without sides.
ReportInput MakeReportInput(const ReportSettings &settings, const Decimal &unit,
                            int nTicksPerRow, double dVolumeRead,
                            int nVolumeDecimals, std::string title,
                            COrderFlowGrid *pFlow);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_REPORT_INPUT_H
