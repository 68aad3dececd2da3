// Ticks summed by price in a dense window.
#include "dense_ticks.h"

#include "vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace volprofile {
namespace python {

namespace {

constexpr std::size_t kFewestPrices = 1024;
constexpr std::size_t kMostPrices = std::size_t{1} << 18;
constexpr std::int64_t kMinInt = std::numeric_limits<int>::min();
constexpr std::int64_t kMaxInt = std::numeric_limits<int>::max();

std::size_t RoundUpToPowerOfTwo(std::size_t n) {
  std::size_t nPower = 1;
  while (nPower < n) {
    nPower *= 2;
  }
  return nPower;
}

} // namespace

DenseTickSums::DenseTickSums(std::size_t nInputCount)
    : m_nMostPrices(nInputCount >= kMostPrices / 4
                        ? kMostPrices
                        : RoundUpToPowerOfTwo(
                              std::max(kFewestPrices, 4 * nInputCount))) {}

// Makes the window cover nLow to nHigh besides what it covers: a power of
// two of prices, at least twice its size when it grows, centred on the
// prices it must hold, and within the range of int.
bool DenseTickSums::Cover(std::int64_t nLow, std::int64_t nHigh) {
  if (m_nPrices > 0) {
    nLow = std::min(nLow, m_nBase);
    nHigh = std::max(nHigh, m_nBase + static_cast<std::int64_t>(m_nPrices) - 1);
  }
  const auto nNeeded = static_cast<std::size_t>(nHigh - nLow + 1);
  if (nNeeded > m_nMostPrices) {
    return false;
  }
  const std::size_t nPrices = std::min(
      m_nMostPrices,
      RoundUpToPowerOfTwo(std::max({nNeeded, 2 * m_nPrices, std::size_t{64}})));
  const std::int64_t nBase = std::clamp<std::int64_t>(
      nLow - static_cast<std::int64_t>((nPrices - nNeeded) / 2), kMinInt,
      kMaxInt - static_cast<std::int64_t>(nPrices) + 1);
  try {
    std::vector<double> sums(nPrices * kLanes, -0.0);
    if (m_nPrices > 0) {
      std::copy(m_sums.begin(), m_sums.end(),
                sums.begin() + (m_nBase - nBase) * kLanes);
    }
    m_sums.swap(sums);
  } catch (const std::bad_alloc &) {
    return false;
  }
  m_nBase = nBase;
  m_nPrices = nPrices;
  return true;
}

void DenseTickSums::FoldLanes() {
  for (std::size_t k = 0; k < m_nPrices; ++k) {
    double *pSlot = &m_sums[k * kLanes];
    pSlot[0] = ((pSlot[0] + pSlot[1]) + pSlot[2]) + pSlot[3];
    pSlot[1] = pSlot[2] = pSlot[3] = -0.0;
  }
  m_bLanes = false;
}

VOLPROFILE_VECTOR_CLONES
bool DenseTickSums::Add(const std::int32_t *pTicks, const double *pVolumes,
                        std::size_t n, bool bExact) {
  if (n == 0) {
    return true;
  }
  // Whether a volume has its sign bit set (only -0.0 can, the volumes being
  // checked), and whether every tick lies in the window: with a window of a
  // power of two of prices starting at a base within the range of int, a
  // tick lies in it exactly when its offset modulo 2^32 has no bit at or
  // above that power. Both in loops that vectorise.
  std::uint64_t nBits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t nVolumeBits;
    std::memcpy(&nVolumeBits, &pVolumes[i], sizeof nVolumeBits);
    nBits |= nVolumeBits;
  }
  if ((nBits >> 63) != 0) {
    return false;
  }
  bool bInWindow = false;
  if (m_nPrices > 0) {
    const auto nBase32 = static_cast<std::uint32_t>(m_nBase);
    std::uint32_t nOffsets = 0;
    for (std::size_t i = 0; i < n; ++i) {
      nOffsets |= static_cast<std::uint32_t>(pTicks[i]) - nBase32;
    }
    bInWindow = (nOffsets & ~static_cast<std::uint32_t>(m_nPrices - 1)) == 0;
  }
  if (!bInWindow) {
    const auto [pLow, pHigh] = std::minmax_element(pTicks, pTicks + n);
    if (!Cover(*pLow, *pHigh)) {
      return false;
    }
  }
  if (m_bLanes && !bExact) {
    FoldLanes();
  }
  double *pSums = m_sums.data();
  const std::int64_t nBase = m_nBase;
  auto Slot = [nBase](std::int32_t nTick) {
    return static_cast<std::size_t>(nTick - nBase) * kLanes;
  };
  std::size_t i = 0;
  if (m_bLanes) {
    for (; i + kLanes <= n; i += kLanes) {
      pSums[Slot(pTicks[i]) + 0] += pVolumes[i];
      pSums[Slot(pTicks[i + 1]) + 1] += pVolumes[i + 1];
      pSums[Slot(pTicks[i + 2]) + 2] += pVolumes[i + 2];
      pSums[Slot(pTicks[i + 3]) + 3] += pVolumes[i + 3];
    }
  }
  for (; i < n; ++i) {
    pSums[Slot(pTicks[i])] += pVolumes[i];
  }
  return true;
}

bool DenseTickSums::MoveTo(CLevelAccumulator &target) const {
  for (std::size_t k = 0; k < m_nPrices; ++k) {
    const double *pSlot = &m_sums[k * kLanes];
    // Exact while there are lanes; lanes 1 to 3 are -0.0 once folded.
    const double dSum = ((pSlot[0] + pSlot[1]) + pSlot[2]) + pSlot[3];
    if (std::signbit(dSum)) {
      continue;
    }
    if (target.fnAddTick(static_cast<int>(m_nBase + static_cast<std::int64_t>(k)),
                         dSum) == 0) {
      return false;
    }
  }
  return true;
}

} // namespace python
} // namespace volprofile
