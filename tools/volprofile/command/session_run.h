#ifndef VOLPROFILE_TOOLS_COMMAND_SESSION_RUN_H
#define VOLPROFILE_TOOLS_COMMAND_SESSION_RUN_H

#include "options.h"
#include "output_file.h"
#include "profile_builder.h"
#include "session_profiles.h"

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// Adds the saved profile at `path` session by session: a saved file of
// sessions gives back its sessions, an older one its one profile (the
// builder's). Throws Failure as LoadSessions and AddSavedLevels do.
void LoadSavedSessions(const std::string &path, ProfileBuilder &builder,
                       SessionProfiles &profiles);

// The outputs of a run with per-session output: one profile per (symbol,
// session), each laid out on rows of one height found over every session's
// range (so that sessions compare row for row), with the naked points of
// control; --save stores the sessions. Appends the rendered outputs.
// Throws Failure (bad input) when no session holds volume.
void RenderSessions(const Options &options, ProfileBuilder &builder,
                    SessionProfiles &profiles, const std::string &title,
                    std::vector<RenderedOutput> &outputs);

// Merges the sessions (the last `nLast` of them when above 0) into `into`,
// for --composite, and with pSides their sides into *pSides (a session
// without sides as unknown volume); returns the volume they read.
double MergeSessions(SessionProfiles &profiles, int nLast, CHostProfile &into,
                     SideProfiles *pSides = nullptr);

// Where --last N starts among nSessions sessions in time order: the
// position of the first of the last nLast, 0 when nLast is 0 or covers
// them all.
std::size_t FirstOfLast(std::size_t nSessions, int nLast);

// The table's width as the plain run finds it.
int TableWidth(const Options &options);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_SESSION_RUN_H
