// Batching the input through fnSortAndMerge, rescaling and folding the levels.
#include "host_profile.h"

#include "decimal.h"
#include "failure.h"

#include <algorithm>

namespace volprofile {
namespace cli {

namespace {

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

void CHostProfile::MergeIfFull() {
  const int nPending = fnGetSize() - m_nMerged;
  // In 64 bits: twice a count of merged levels above 2^30 does not fit.
  if (nPending < std::max<std::int64_t>(m_nMinimumBatch,
                                        2 * std::int64_t{m_nMerged})) {
    return;
  }
  fnSortAndMerge();
  m_nMerged = fnGetSize();
}

void CHostProfile::Finish() {
  fnSortAndMerge();
  m_nMerged = fnGetSize();
}

bool CHostProfile::Scale(std::int64_t nFactor) {
  if (nFactor <= 0) {
    return false;
  }
  CSession *pLevels = m_arrSession.GetData();
  const int n = m_arrSession.GetSize();
  // A factor above 2^31 takes every price but 0 (and -1 times 2^31) out of
  // range; the product of a 32-bit price and a factor up to 2^31 fits 64
  // bits, so a larger factor is first brought down to that bound.
  const std::int64_t nCapped =
      nFactor > std::int64_t{1} << 31 ? (std::int64_t{1} << 31) + 1 : nFactor;
  for (int i = 0; i < n; ++i) {
    const CSession &level = pLevels[i];
    for (int nPrice : {level.m_nPrice, level.m_nHigh, level.m_nLow}) {
      if (!FitsPrice(nPrice * nCapped)) {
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

} // namespace cli
} // namespace volprofile
