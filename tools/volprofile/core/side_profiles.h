#ifndef VOLPROFILE_TOOLS_CORE_SIDE_PROFILES_H
#define VOLPROFILE_TOOLS_CORE_SIDE_PROFILES_H

#include "host_profile.h"
#include "trade_side.h"

#include <cstdint>

namespace volprofile {
namespace cli {

// The volume of each side as a profile of its own, beside the plain one: the
// reader adds every trade to the plain profile and to exactly one of these,
// so that the plain profile stays the total and the three add up to it.
struct SideProfiles {
  CHostProfile m_buying;
  CHostProfile m_selling;
  CHostProfile m_unknown;

  CHostProfile &Of(TradeSide side) {
    return side == TradeSide::kBuy    ? m_buying
           : side == TradeSide::kSell ? m_selling
                                      : m_unknown;
  }
  // Scales all three as CHostProfile::Scale does; their prices are among the
  // plain profile's, so they fit whenever its prices do. Returns false, with
  // none changed, when one does not.
  bool Scale(std::int64_t nFactor);
  void Finish();
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_SIDE_PROFILES_H
