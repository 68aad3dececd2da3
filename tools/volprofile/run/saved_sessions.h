#ifndef VOLPROFILE_TOOLS_RUN_SAVED_SESSIONS_H
#define VOLPROFILE_TOOLS_RUN_SAVED_SESSIONS_H

#include "profile_builder.h"
#include "session_profiles.h"

#include <string>

namespace volprofile {
namespace cli {

// Adds the saved profile at `path` session by session: a saved file of
// sessions gives back its sessions, an older one its one profile (the
// builder's). Throws Failure as LoadSessions and AddSavedLevels do.
void LoadSavedSessions(const std::string &path, ProfileBuilder &builder,
                       SessionProfiles &profiles);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_RUN_SAVED_SESSIONS_H
