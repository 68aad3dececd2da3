// Batching the input through fnSortAndMerge.
#include "host_profile.h"

#include "failure.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

constexpr int kMinimumBatch = 1 << 18;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

bool FitsPrice(std::int64_t n) { return n >= INT32_MIN && n <= INT32_MAX; }

} // namespace

void CHostProfile::AddTick(int nPrice, double dVolume) {
  MergeIfFull();
  if (fnAddTick(nPrice, dVolume) == 0) {
    throw Failure(kExitInternal, "out of memory while adding a tick");
  }
}

void CHostProfile::AddRange(int nPrice, int nHigh, int nLow, double dVolume) {
  MergeIfFull();
  if (fnAddRange(nPrice, nHigh, nLow, dVolume) == 0) {
    throw Failure(kExitInternal, "out of memory while adding a bar");
  }
}

void CHostProfile::AddLevels(const CArray<CSession, CSession &> &levels) {
  for (int i = 0; i < levels.GetSize(); ++i) {
    const CSession &level = levels.GetAt(i);
    AddRange(level.m_nPrice, level.m_nHigh, level.m_nLow, level.m_dVolume);
  }
}

void CHostProfile::MergeIfFull() {
  const int nPending = fnGetSize() - m_nMerged;
  if (nPending < std::max(kMinimumBatch, 2 * m_nMerged)) {
    return;
  }
  ShuffleUnmerged();
  fnSortAndMerge();
  ArrangeAsBalancedTree();
  m_nMerged = fnGetSize();
}

void CHostProfile::Finish() {
  ShuffleUnmerged();
  fnSortAndMerge();
  // The levels are now ascending; a later batch rearranges them first.
  m_nMerged = 0;
}

void CHostProfile::ShuffleUnmerged() {
  CSession *pLevels = m_arrSession.GetData();
  const int n = m_arrSession.GetSize();
  for (int i = n - 1; i > m_nMerged; --i) {
    // splitmix64: a fixed sequence, so that runs are reproducible.
    std::uint64_t z = (m_nShuffleState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const int nSpan = i - m_nMerged + 1;
    const int j =
        m_nMerged + static_cast<int>(z % static_cast<unsigned>(nSpan));
    std::swap(pLevels[i], pLevels[j]);
  }
}

void CHostProfile::ArrangeAsBalancedTree() {
  // The middle level first, then the middles of the two halves, and so on:
  // inserted in this order, the sorted levels form a balanced tree.
  const int n = m_arrSession.GetSize();
  if (n < 3) {
    return;
  }
  const CSession *pLevels = m_arrSession.GetData();
  std::vector<CSession> sorted(pLevels, pLevels + n);
  std::vector<std::pair<int, int>> ranges;
  ranges.reserve(static_cast<std::size_t>(n));
  ranges.emplace_back(0, n - 1);
  CSession *pOut = m_arrSession.GetData();
  int nOut = 0;
  for (std::size_t next = 0; next < ranges.size(); ++next) {
    const auto [nLow, nHigh] = ranges[next];
    const int nMiddle = nLow + (nHigh - nLow) / 2;
    pOut[nOut++] = sorted[static_cast<std::size_t>(nMiddle)];
    if (nLow < nMiddle) {
      ranges.emplace_back(nLow, nMiddle - 1);
    }
    if (nMiddle < nHigh) {
      ranges.emplace_back(nMiddle + 1, nHigh);
    }
  }
}

bool CHostProfile::Scale(std::int64_t nFactor) {
  CSession *pLevels = m_arrSession.GetData();
  const int n = m_arrSession.GetSize();
  for (int i = 0; i < n; ++i) {
    const CSession &level = pLevels[i];
    for (int nPrice : {level.m_nPrice, level.m_nHigh, level.m_nLow}) {
      if (!FitsPrice(nPrice * nFactor)) {
        return false;
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    CSession &level = pLevels[i];
    level.m_nPrice = static_cast<int>(level.m_nPrice * nFactor);
    level.m_nHigh = static_cast<int>(level.m_nHigh * nFactor);
    level.m_nLow = static_cast<int>(level.m_nLow * nFactor);
  }
  return true;
}

void CHostProfile::Shrink(int nCount) {
  CSession *pLevels = m_arrSession.GetData();
  const int n = m_arrSession.GetSize();
  int nKept = 0;
  for (int i = 0; i < n; ++i) {
    if (pLevels[i].m_dVolume != 0.0) {
      pLevels[nKept++] = pLevels[i];
    }
  }
  m_arrSession.SetSize(nKept);
  fnShrink(nCount);
}

bool CHostProfile::GroupRows(int nTicksPerRow) {
  if (nTicksPerRow <= 1) {
    return true;
  }
  CSession *pLevels = m_arrSession.GetData();
  const int n = m_arrSession.GetSize();
  for (int i = 0; i < n; ++i) {
    if (!FitsPrice(FloorDiv(pLevels[i].m_nPrice, nTicksPerRow) *
                   nTicksPerRow)) {
      return false;
    }
  }
  for (int i = 0; i < n; ++i) {
    pLevels[i].m_nPrice = static_cast<int>(
        FloorDiv(pLevels[i].m_nPrice, nTicksPerRow) * nTicksPerRow);
  }
  m_nMerged = 0;
  Finish();
  return true;
}

} // namespace cli
} // namespace volprofile
