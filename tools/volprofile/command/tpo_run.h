#ifndef VOLPROFILE_TOOLS_COMMAND_TPO_RUN_H
#define VOLPROFILE_TOOLS_COMMAND_TPO_RUN_H

#include "options.h"
#include "report_settings.h"
#include "output_file.h"
#include "session_profiles.h"
#include "tpo_report.h"

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// The TPO profiles of the sessions read (each session's periods, as the
// router gathered them), on rows of one height found over the range of all
// of them (--ticks-per-row, --rows or the default layout), each read by
// AnalyzeTpoSession. Throws Failure (bad input) when no session holds a row,
// Failure (bad options) when the rows cannot be laid out.
TpoReport MakeTpoReport(const Options &options,
                        const ReportSettings &settings, const Decimal &unit,
                        Instant nPeriod, SessionProfiles &profiles,
                        const std::string &title);

// --profile tpo: renders the report into the outputs the options ask for
// (the table, CSV or JSON on -o, the SVG, the page), appended to outputs.
void RenderTpoSessions(const Options &options,
                       const ReportSettings &settings, const Decimal &unit,
                       Instant nPeriod, SessionProfiles &profiles,
                       const std::string &title,
                       std::vector<RenderedOutput> &outputs);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_TPO_RUN_H
