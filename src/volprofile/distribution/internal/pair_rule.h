#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PAIR_RULE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PAIR_RULE_H

#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// How the price range [m_nLow, m_nHigh] of a lower-positioned level relates to
// that of a higher-positioned one.
enum class PairOrder {
  kBelow,         // wholly below: the pair is in order
  kAbove,         // wholly above: the pair is out of order
  kWithin,        // inside the upper range; equal ranges included
  kContaining,    // strictly contains the upper range
  kPartialOverlap // shares prices, neither inside the other (touching too)
};

// Classifies the pair (lower, upper) by the first of these tests that holds:
// below, above, within, containing; otherwise a partial overlap. Only the
// highs and lows take part. Raises nothing.
inline PairOrder ClassifyPair(const CSession &lower, const CSession &upper) {
  if (lower.m_nHigh < upper.m_nLow) {
    return PairOrder::kBelow;
  }
  if (lower.m_nLow > upper.m_nHigh) {
    return PairOrder::kAbove;
  }
  if (lower.m_nHigh <= upper.m_nHigh && lower.m_nLow >= upper.m_nLow) {
    return PairOrder::kWithin;
  }
  if (lower.m_nHigh >= upper.m_nHigh && lower.m_nLow <= upper.m_nLow) {
    return PairOrder::kContaining;
  }
  return PairOrder::kPartialOverlap;
}

// A level whose volume compares equal to 0 (-0.0 included); NaN is not empty.
inline bool IsEmptyLevel(const CSession &level) {
  return level.m_dVolume == 0.0;
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PAIR_RULE_H
