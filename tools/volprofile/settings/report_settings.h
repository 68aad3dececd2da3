#ifndef VOLPROFILE_TOOLS_SETTINGS_REPORT_SETTINGS_H
#define VOLPROFILE_TOOLS_SETTINGS_REPORT_SETTINGS_H

#include "options.h"
#include "report.h"

#include <volprofile/volprofile.h>

#include <optional>
#include <string>

namespace volprofile {
namespace cli {

// What -o writes.
enum class OutputFormat { kTable, kCsv, kJson };

// The settings of a run's reports and outputs, typed: made once from the
// settings as given (MakeReportSettings), so that nothing below compares
// their texts.
struct ReportSettings {
  bool m_bTpo = false;                       // --profile tpo
  ProfileView m_view = ProfileView::kVolume; // --profile volume, delta, bidask
  OutputFormat m_format = OutputFormat::kTable;
  double m_dShare = 70.0; // the value area's share, in percent
  ValueAreaStep m_step = ValueAreaStep::kOneRow;
  ValueAreaTie m_tie = ValueAreaTie::kAbove; // --value-area-tie
  CImbalanceRule m_imbalance{};
  CVolumeNodeRule m_nodeRule{};
  // --nodes or a node option: nodes marked in every output even without
  // order flow.
  bool m_bMarkNodes = false;
  bool m_bBlueOrange = false; // --palette blue-orange
};

// The typed form of the report settings in `options`; the reason when one
// of them is none of its choices.
std::optional<std::string> MakeReportSettings(const Options &options,
                                              ReportSettings &settings);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_SETTINGS_REPORT_SETTINGS_H
