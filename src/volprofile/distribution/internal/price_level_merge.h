#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H

#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// from + into, with a fixed choice where both are NaN. The processor then
// returns one of the two, and which one depends on the order in which the
// compiler happens to place the operands; taking `from`'s (quieted) makes
// every path that merges volumes give the same bits.
inline double AddVolumes(double from, double into) {
  if (from != from && into != into) {
    return from + 0.0;
  }
  return from + into;
}

// Merges level `from` into level `into` of the same price: `into` takes the
// higher high, the lower low and the volume AddVolumes(from, into), so that
// every build of the price tree adds alike. `from` and the
// price of `into` stay as they are.
inline void MergeLevelInto(CSession &into, const CSession &from) {
  if (from.m_nHigh > into.m_nHigh) {
    into.m_nHigh = from.m_nHigh;
  }
  if (from.m_nLow < into.m_nLow) {
    into.m_nLow = from.m_nLow;
  }
  into.m_dVolume = AddVolumes(from.m_dVolume, into.m_dVolume);
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_LEVEL_MERGE_H
