#ifndef VOLPROFILE_TOOLS_RUN_SESSION_MERGE_H
#define VOLPROFILE_TOOLS_RUN_SESSION_MERGE_H

#include "host_profile.h"
#include "session_profiles.h"
#include "side_profiles.h"

#include <cstddef>

namespace volprofile {
namespace cli {

// Merges the sessions (the last `nLast` of them when above 0) into `into`,
// for --composite, and with pSides their sides into *pSides (a session
// without sides as unknown volume); returns the volume they read.
double MergeSessions(SessionProfiles &profiles, int nLast, CHostProfile &into,
                     SideProfiles *pSides = nullptr);

// The sessions of `profiles` (the last `nLast` of them when above 0) merged
// as one session of `into` (empty before), for --composite with developing
// levels: its profile, sides (with bSides), developing steps, open, high,
// low and close are those of the sessions together; its symbol is theirs
// when they share one, and it is named by the first and last session
// ("2026-03-09 to 2026-03-13") and spans them.
void MergeSessionsAsOne(SessionProfiles &profiles, int nLast, bool bSides,
                        SessionProfiles &into);

// Where --last N starts among nSessions sessions in time order: the
// position of the first of the last nLast, 0 when nLast is 0 or covers
// them all.
std::size_t FirstOfLast(std::size_t nSessions, int nLast);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_RUN_SESSION_MERGE_H
