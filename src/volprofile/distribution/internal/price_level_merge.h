#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H

#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Merges level `from` into level `into` of the same price: `into` takes the
// higher high, the lower low and the volume from + into (in that operand
// order, so that every build of the price tree adds alike). `from` and the
// price of `into` stay as they are.
inline void MergeLevelInto(CSession &into, const CSession &from) {
  if (from.m_nHigh > into.m_nHigh) {
    into.m_nHigh = from.m_nHigh;
  }
  if (from.m_nLow < into.m_nLow) {
    into.m_nLow = from.m_nLow;
  }
  into.m_dVolume = from.m_dVolume + into.m_dVolume;
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H
