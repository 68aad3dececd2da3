/*
 * Folds one interior level into a neighbour per iteration and marks it by volume 0. Nothing is
 * removed until the folds are done, so positions, and with them the first and last level, stay
 * fixed throughout.
 */
#include "reference/shrink_reference.h"

int ReferenceShrink(CArray<CSession, CSession &> &levels, int target) {
  const int n = levels.GetSize();
  // The difference is taken in 64 bits because a very negative target would overflow an int.
  const long long iterations = static_cast<long long>(n) - target;
  for (long long iteration = 0; iteration < iterations; ++iteration) {
    int c = 0;
    double best = -1.0;
    for (int k = 1; k <= n - 2; ++k) {
      if (levels.GetAt(k).m_dVolume == 0) {
        continue;
      }
      // The strict comparison keeps the earliest position on a tie: volumes 4, 2, 2 at positions 1
      // to 3 choose position 2.
      if (best <= 0 || levels.GetAt(k).m_dVolume < best) {
        c = k;
        best = levels.GetAt(k).m_dVolume;
      }
    }
    int l = -1;
    for (int k = c - 1; k >= 0; --k) {
      if (levels.GetAt(k).m_dVolume > 0) {
        l = k;
        break;
      }
    }
    int u = n;
    for (int k = c + 1; k <= n - 1; ++k) {
      if (levels.GetAt(k).m_dVolume > 0) {
        u = k;
        break;
      }
    }
    // With no neighbour found, u is still n or l still -1, and GetAt raises here before this
    // iteration has changed a level.
    CSession &upper = levels.GetAt(u);
    CSession &chosen = levels.GetAt(c);
    CSession &lower = levels.GetAt(l);
    const long long dUp =
        static_cast<long long>(upper.m_nPrice) - chosen.m_nPrice;
    const long long dDown =
        static_cast<long long>(chosen.m_nPrice) - lower.m_nPrice;
    bool up;
    if (dUp < dDown) {
      up = true;
    } else if (dUp > dDown) {
      up = false;
    } else if (upper.m_dVolume > lower.m_dVolume) {
      up = true;
    } else if (lower.m_dVolume > upper.m_dVolume) {
      up = false;
    } else {
      const long long eTop =
          static_cast<long long>(levels.GetAt(n - 1).m_nPrice) -
          chosen.m_nPrice;
      const long long eBottom =
          static_cast<long long>(chosen.m_nPrice) - levels.GetAt(0).m_nPrice;
      // With distances and volumes tied, the nearer end of the array decides, and a full tie goes
      // down. A chosen price of 20 between ends 0 and 50 has 30 above and 20 below, so it folds
      // down.
      up = eTop < eBottom;
    }
    if (up) {
      if (chosen.m_nLow < upper.m_nLow) {
        upper.m_nLow = chosen.m_nLow;
      }
      upper.m_dVolume = chosen.m_dVolume + upper.m_dVolume;
    } else {
      if (chosen.m_nHigh > lower.m_nHigh) {
        lower.m_nHigh = chosen.m_nHigh;
      }
      lower.m_dVolume = chosen.m_dVolume + lower.m_dVolume;
    }
    chosen.m_dVolume = 0;
  }
  // Levels that came in with volume 0 go too, even when no iteration ran. Going down keeps the
  // positions still to be visited unshifted.
  for (int p = n - 1; p >= 0; --p) {
    if (levels.GetAt(p).m_dVolume == 0) {
      levels.RemoveAt(p, 1);
    }
  }
  return 1;
}
