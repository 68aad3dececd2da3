#ifndef VOLPROFILE_TOOLS_RUN_RUN_READ_H
#define VOLPROFILE_TOOLS_RUN_RUN_READ_H

#include "host_profile.h"
#include "profile_builder.h"
#include "run_plan.h"
#include "session_profiles.h"
#include "side_profiles.h"
#include "time_router.h"

#include <memory>
#include <string>

namespace volprofile {
namespace cli {

// Everything one run read: the (symbol, session) profiles, the sides of all
// the rows taken and the builder that holds the unit, the volume read and
// the skipped rows.
struct RunRead {
  // Every row's profile; without sessions or symbols only the router's
  // Whole() one.
  SessionProfiles m_sessions;
  TimeRouter m_router{m_sessions};
  SideProfiles m_sides; // the builder's, when it keeps sides
  std::unique_ptr<ProfileBuilder> m_pBuilder;

  ProfileBuilder &Builder() { return *m_pBuilder; }
  // The one profile of every row, of a run without sessions or symbols.
  CHostProfile &Whole() { return m_router.Whole().m_profile; }
  // Whether the outputs are per session: sessions asked for, or saved
  // sessions loaded (the whole profile is always there, so any other is a
  // session).
  bool PerSession() const {
    return m_router.PerSession() || m_sessions.Count() > 1;
  }
};

// Reads the plan's inputs, then its saved profiles, as a run does, and
// finishes what waited for the last of them: bars spread on the tick found,
// the whole profile's sides, each session's developing steps. Throws
// Failure (usage: time options the router refuses; else as the readers
// do) and the library's exceptions.
std::unique_ptr<RunRead> ReadRun(const RunPlan &plan);

// Reads one CSV input ("-": standard input, which stays open) into builder
// by the plan: by the parallel reader on the plan's threads where it can,
// else row by row. Throws Failure.
void ReadInput(ProfileBuilder &builder, const RunPlan &plan,
               const std::string &path);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_RUN_RUN_READ_H
