// Sessions merged into one profile, for --composite and the Python module.
#include "session_merge.h"

#include <vector>

namespace volprofile {
namespace cli {

std::size_t FirstOfLast(std::size_t nSessions, int nLast) {
  return nLast > 0 && nSessions > static_cast<std::size_t>(nLast)
             ? nSessions - static_cast<std::size_t>(nLast)
             : 0;
}

double MergeSessions(SessionProfiles &profiles, int nLast, CHostProfile &into,
                     SideProfiles *pSides) {
  const auto addTo = [](CHostProfile &to, CHostProfile &from) {
    from.Finish();
    for (int k = 0; k < from.fnGetSize(); ++k) {
      const CSession &level = from.fnGetSession(k);
      to.AddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                  level.m_dVolume);
    }
  };
  std::vector<SessionProfile *> shown = profiles.InOrder();
  const std::size_t nFirst = FirstOfLast(shown.size(), nLast);
  double dVolume = 0;
  for (std::size_t i = nFirst; i < shown.size(); ++i) {
    CHostProfile &profile = shown[i]->m_profile;
    profile.Finish();
    for (int k = 0; k < profile.fnGetSize(); ++k) {
      const CSession &level = profile.fnGetSession(k);
      into.AddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                    level.m_dVolume);
    }
    dVolume += shown[i]->m_dVolumeRead;
    if (pSides == nullptr) {
      continue;
    }
    if (shown[i]->m_pSides) {
      SideProfiles &sides = *shown[i]->m_pSides;
      addTo(pSides->m_buying, sides.m_buying);
      addTo(pSides->m_selling, sides.m_selling);
      addTo(pSides->m_unknown, sides.m_unknown);
    } else {
      addTo(pSides->m_unknown, profile);
    }
  }
  return dVolume;
}

} // namespace cli
} // namespace volprofile
