// Saved profiles loaded session by session into a run's profiles.
#include "saved_sessions.h"

#include "decimal.h"
#include "profile_archive.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace volprofile {
namespace cli {

// Loads the sessions saved in one file and adds each to the run's profile for the same symbol and
// session. The levels and sides go through the builder, which also settles the price unit; the
// volume, its decimals and the prices are then merged here. That order matters, because the saved
// prices count the file's units and must be scaled to the builder's.
void LoadSavedSessions(const std::string &path, ProfileBuilder &builder,
                       SessionProfiles &profiles) {
  std::vector<SavedSession> sessions;
  Decimal unit;
  LoadSessions(path, sessions, unit);
  CArray<CSession, CSession &> levels;
  CArray<CSession, CSession &> buying;
  CArray<CSession, CSession &> selling;
  CArray<CSession, CSession &> unknown;
  const auto fill = [](CArray<CSession, CSession &> &to,
                       const std::vector<CSession> &from) {
    to.SetSize(static_cast<int>(from.size()));
    std::copy(from.begin(), from.end(), to.GetData());
  };
  for (const SavedSession &saved : sessions) {
    fill(levels, saved.m_levels);
    Session session{saved.m_name, saved.m_nStart, saved.m_nEnd};
    SessionProfile &profile = profiles.At(saved.m_symbol, session);
    // The sides go to the session's own and to the run's, as a routed
    // row's do.
    const ProfileBuilder::SavedFlow flow{buying, selling, unknown,
                                         saved.m_dVolumeRead,
                                         saved.m_nVolumeDecimals};
    // The arrays are shared by all sessions of the file, so one without sides leaves the previous
    // session's sides in them; it passes nullptr below instead of flow.
    if (saved.m_bSides) {
      fill(buying, saved.m_buying);
      fill(selling, saved.m_selling);
      fill(unknown, saved.m_unknown);
    }
    builder.AddSavedLevels(levels, unit, path, &profile,
                           saved.m_bSides ? &flow : nullptr);
    profile.m_dVolumeRead += saved.m_dVolumeRead;
    if (saved.m_bSides) {
      profile.m_nVolumeDecimals =
          std::max(profile.m_nVolumeDecimals, saved.m_nVolumeDecimals);
    }
    if (!saved.m_bPriced) {
      continue;
    }
    // AddSavedLevels brought the unit to one the saved one is a whole
    // number of; the prices follow it.
    std::int64_t nRatio = 1;
    // With a saved unit of 0.05 and a builder unit of 0.01 the ratio is 5, and a saved open of 400
    // becomes 2000: 20.00 either way.
    UnitRatio(unit, builder.Unit(), nRatio);
    const int nOpen = static_cast<int>(saved.m_nOpen * nRatio);
    const int nClose = static_cast<int>(saved.m_nClose * nRatio);
    const int nHigh = static_cast<int>(saved.m_nHigh * nRatio);
    const int nLow = static_cast<int>(saved.m_nLow * nRatio);
    // The first prices are taken whole, as there is nothing yet to compare them with.
    if (!profile.m_bPriced) {
      profile.m_bPriced = true;
      profile.m_nOpenTime = saved.m_nOpenTime;
      profile.m_nCloseTime = saved.m_nCloseTime;
      profile.m_nOpen = nOpen;
      profile.m_nClose = nClose;
      profile.m_nHigh = nHigh;
      profile.m_nLow = nLow;
      continue;
    }
    // Equal times are settled by loading order: the earlier one keeps the open here, the later one
    // gives the close below.
    if (saved.m_nOpenTime < profile.m_nOpenTime) {
      profile.m_nOpenTime = saved.m_nOpenTime;
      profile.m_nOpen = nOpen;
    }
    if (saved.m_nCloseTime >= profile.m_nCloseTime) {
      profile.m_nCloseTime = saved.m_nCloseTime;
      profile.m_nClose = nClose;
    }
    profile.m_nHigh = std::max(profile.m_nHigh, nHigh);
    profile.m_nLow = std::min(profile.m_nLow, nLow);
  }
}

} // namespace cli
} // namespace volprofile
