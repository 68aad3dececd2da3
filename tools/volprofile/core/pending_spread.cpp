// Bars kept for spreading until the tick is final.
#include "pending_spread.h"

namespace volprofile {
namespace cli {

bool PendingSpread::CanScale(std::int64_t nFactor) const {
  // Divided rather than multiplied, so that no product can wrap: n * f
  // fits when n lies between INT32_MIN / f and INT32_MAX / f (both rounded
  // toward zero, which is exact for the bounds).
  const std::int64_t nLowest = INT32_MIN / nFactor;
  const std::int64_t nHighest = INT32_MAX / nFactor;
  for (const Bar &bar : m_bars) {
    if (bar.m_nLow < nLowest || bar.m_nHigh > nHighest) {
      return false;
    }
  }
  return true;
}

void PendingSpread::Scale(std::int64_t nFactor) {
  for (Bar &bar : m_bars) {
    bar.m_nLow = static_cast<std::int32_t>(bar.m_nLow * nFactor);
    bar.m_nHigh = static_cast<std::int32_t>(bar.m_nHigh * nFactor);
  }
}

} // namespace cli
} // namespace volprofile
