// The shape a profile must have before the analysis reads it.
#include <volprofile/analysis/internal/profile_checks.h>

#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/platform/exceptions.h>

#include <cmath>
#include <cstdint>

namespace volprofile {
namespace internal {

// Reads a profile or row grid in ascending position and throws at the first broken rule, so a
// normal return means that every check passed. CheckedTotalVolume runs CheckMergedLevels first, so
// its sum takes in only finite, non-negative volumes.
void CheckMergedLevels(CSessionArray &profile) {
  const int n = profile.fnGetSize();
  if (n <= 0) {
    AfxThrowInvalidArgException();
  }
  for (int i = 0; i < n; ++i) {
    const CSession &level = profile.fnGetSession(i);
    if (!std::isfinite(level.m_dVolume) || level.m_dVolume < 0.0) {
      AfxThrowInvalidArgException();
    }
    // Equal neighbours are refused too: prices 100, 100 fail just as 101, 100 do.
    if (i > 0 && profile.fnGetSession(i - 1).m_nPrice >= level.m_nPrice) {
      AfxThrowInvalidArgException();
    }
  }
}

double CheckedTotalVolume(CSessionArray &profile) {
  CheckMergedLevels(profile);
  const int n = profile.fnGetSize();
  double dTotal = 0.0;
  for (int i = 0; i < n; ++i) {
    dTotal += profile.fnGetSession(i).m_dVolume;
  }
  // Finite volumes can still add up to infinity, and levels that are all zero give a total of 0.
  if (!(dTotal > 0.0) || !std::isfinite(dTotal)) {
    AfxThrowInvalidArgException();
  }
  return dTotal;
}

void CheckRowGrid(CSessionArray &grid, int nTicksPerRow) {
  if (nTicksPerRow < 1) {
    AfxThrowInvalidArgException();
  }
  const std::int64_t nHeight = nTicksPerRow;
  const int n = grid.fnGetSize();
  if (n <= 0) {
    AfxThrowInvalidArgException();
  }
  const std::int64_t nFirst = grid.fnGetSession(0).m_nPrice;
  // With a height of 4, a first price of -6 has row start -8 and is refused, while -8 passes.
  if (RowStart(nFirst, nHeight) != nFirst) {
    AfxThrowInvalidArgException();
  }
  for (int i = 1; i < n; ++i) {
    if (grid.fnGetSession(i).m_nPrice != nFirst + i * nHeight) {
      AfxThrowInvalidArgException();
    }
  }
  // The 64-bit nHeight keeps this sum from wrapping: one row of 4 ticks at 2147483644 ends at
  // 2147483647 and just fits.
  if (nFirst + n * nHeight - 1 > kHighestPrice) {
    AfxThrowInvalidArgException();
  }
}

} // namespace internal
} // namespace volprofile
