// The three side profiles kept beside the plain one.
#include "side_profiles.h"

namespace volprofile {
namespace cli {

bool SideProfiles::Scale(std::int64_t nFactor) {
  // Scale changes nothing when it refuses: undo the ones already scaled by
  // dividing back, which is exact for the multiples just made.
  CHostProfile *profiles[] = {&m_buying, &m_selling, &m_unknown};
  for (int i = 0; i < 3; ++i) {
    if (!profiles[i]->Scale(nFactor)) {
      for (int j = 0; j < i; ++j) {
        CSession *pLevels = profiles[j]->Levels().GetData();
        for (int k = 0; k < profiles[j]->fnGetSize(); ++k) {
          pLevels[k].m_nPrice = static_cast<int>(pLevels[k].m_nPrice / nFactor);
          pLevels[k].m_nHigh = static_cast<int>(pLevels[k].m_nHigh / nFactor);
          pLevels[k].m_nLow = static_cast<int>(pLevels[k].m_nLow / nFactor);
        }
      }
      return false;
    }
  }
  return true;
}

void SideProfiles::Finish() {
  m_buying.Finish();
  m_selling.Finish();
  m_unknown.Finish();
}

} // namespace cli
} // namespace volprofile
