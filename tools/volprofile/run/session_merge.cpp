// Sessions merged into one profile, for --composite and the Python module.
#include "session_merge.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// Merges the sessions of a run, either into a bare profile with its volume or into a full session
// with a name, a span, prices and developing steps. Both ways start at the position computed here,
// so they cover the same sessions: 10 sessions with nLast 3 start at 7. The full merge leaves the
// levels, sides and volume to the bare one and adds the rest itself.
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
    // The volume is the sum of what the sessions read, not of the levels added above.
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
      // A session without sides still counts in the merged sides: all its levels go to the unknown
      // ones.
      addTo(pSides->m_unknown, profile);
    }
  }
  return dVolume;
}

void MergeSessionsAsOne(SessionProfiles &profiles, int nLast, bool bSides,
                        SessionProfiles &into) {
  const std::vector<SessionProfile *> all = profiles.InOrder();
  // The sessions merged that hold rows: one without (the run's whole
  // profile, when the sessions hold the rows) gives neither name nor span.
  std::vector<const SessionProfile *> merged;
  // The last nLast are counted before the empty ones are dropped, as MergeSessions counts them:
  // with nLast 3 and one of those three empty, two are merged here.
  for (std::size_t i = FirstOfLast(all.size(), nLast); i < all.size(); ++i) {
    all[i]->m_profile.Finish();
    if (all[i]->m_profile.fnGetSize() > 0) {
      merged.push_back(all[i]);
    }
  }
  // Without any rows, `into` gets no session at all.
  if (merged.empty()) {
    return;
  }
  const SessionProfile &first = *merged.front();
  const SessionProfile &last = *merged.back();
  std::string symbol = first.m_symbol;
  for (const SessionProfile *pProfile : merged) {
    // Once cleared, the symbol stays empty: a later session can only match it by having no symbol
    // itself.
    if (pProfile->m_symbol != symbol) {
      symbol.clear();
    }
  }
  Session session;
  session.m_name = first.m_session.m_name == last.m_session.m_name
                       ? first.m_session.m_name
                       : first.m_session.m_name + " to " +
                             last.m_session.m_name;
  session.m_nStart = first.m_session.m_nStart;
  session.m_nEnd = last.m_session.m_nEnd;
  SessionProfile &one = into.At(symbol, session);
  if (bSides) {
    one.m_pSides = std::make_unique<SideProfiles>();
  }
  // This goes over the sessions again from `profiles`, not `merged`; an empty one adds no levels,
  // but the volume it read is counted. Without bSides the pointer is null and the sides are left
  // out.
  one.m_dVolumeRead =
      MergeSessions(profiles, nLast, one.m_profile, one.m_pSides.get());
  SessionPrices prices;
  for (const SessionProfile *pProfile : merged) {
    // The largest number of decimals is kept, so sessions with 0 and 3 decimals give 3.
    one.m_nVolumeDecimals =
        std::max(one.m_nVolumeDecimals, pProfile->m_nVolumeDecimals);
    prices.Note(pProfile->Prices());
    one.m_steps.Merge(pProfile->m_steps);
  }
  one.SetPrices(prices);
}

} // namespace cli
} // namespace volprofile
