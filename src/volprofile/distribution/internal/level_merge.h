#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_MERGE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_MERGE_H

#include <volprofile/distribution/internal/pair_rule.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Takes the absorbed level's volume into the survivor. The survivor keeps its
// price when its volume is at least the absorbed one's and takes the absorbed
// price otherwise (also when either volume is NaN); its volume becomes the
// absorbed volume plus its own. Ranges and the absorbed level are left alone.
// Raises nothing.
inline void AbsorbLevel(CSession &survivor, const CSession &absorbed) {
  if (!(survivor.m_dVolume >= absorbed.m_dVolume)) {
    survivor.m_nPrice = absorbed.m_nPrice;
  }
  survivor.m_dVolume = absorbed.m_dVolume + survivor.m_dVolume;
}

// The merge of the adjacent-exchange sort: the upper level absorbs the lower
// one, and for a containing lower range also takes that range. `order` is
// kWithin or kContaining. The lower level is left alone. Raises nothing.
inline void AbsorbLowerLevel(CSession &upper, const CSession &lower,
                             PairOrder order) {
  AbsorbLevel(upper, lower);
  if (order == PairOrder::kContaining) {
    upper.m_nHigh = lower.m_nHigh;
    upper.m_nLow = lower.m_nLow;
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_MERGE_H
