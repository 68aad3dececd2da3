#ifndef VOLPROFILE_TOOLS_COMMAND_SESSION_RUN_H
#define VOLPROFILE_TOOLS_COMMAND_SESSION_RUN_H

#include "options.h"
#include "output_file.h"
#include "profile_builder.h"
#include "report_settings.h"
#include "session_profiles.h"

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// The outputs of a run with per-session output: one profile per (symbol,
// session), each laid out on rows of its own height (with --common-rows, of
// one height for each symbol's sessions), with the naked points of control
// and the developing levels on those rows; --save stores the sessions.
// Appends the rendered outputs.
// Throws Failure (bad input) when no session holds volume.
void RenderSessions(const Options &options, const ReportSettings &settings,
                    ProfileBuilder &builder,
                    SessionProfiles &profiles, const std::string &title,
                    std::vector<RenderedOutput> &outputs);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_SESSION_RUN_H
