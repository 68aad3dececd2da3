// The level of largest volume, with the tie rule of the header.
#include <volprofile/analysis/point_of_control.h>

#include <volprofile/analysis/internal/profile_checks.h>

#include <cstdint>

namespace volprofile {

namespace {

// Twice the distance of a price from the middle of the range, so that the
// middle itself needs no fraction.
std::int64_t DoubledDistanceFromMiddle(int nPrice, std::int64_t nRangeSum) {
  const std::int64_t nDistance =
      2 * static_cast<std::int64_t>(nPrice) - nRangeSum;
  return nDistance < 0 ? -nDistance : nDistance;
}

} // namespace

int FindPointOfControl(CSessionArray &profile) {
  internal::CheckedTotalVolume(profile);
  const int n = profile.fnGetSize();
  const std::int64_t nRangeSum =
      static_cast<std::int64_t>(profile.fnGetSession(0).m_nPrice) +
      profile.fnGetSession(n - 1).m_nPrice;

  int nBest = 0;
  for (int i = 1; i < n; ++i) {
    const CSession &level = profile.fnGetSession(i);
    const CSession &best = profile.fnGetSession(nBest);
    if (level.m_dVolume > best.m_dVolume) {
      nBest = i;
    } else if (level.m_dVolume == best.m_dVolume &&
               DoubledDistanceFromMiddle(level.m_nPrice, nRangeSum) <
                   DoubledDistanceFromMiddle(best.m_nPrice, nRangeSum)) {
      // Ascending prices: on an equal distance the earlier, lower one stays.
      nBest = i;
    }
  }
  return nBest;
}

} // namespace volprofile
