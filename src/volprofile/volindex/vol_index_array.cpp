#include <volprofile/volindex/vol_index_array.h>

#include <cstdlib>

template class CArray<CVolIndex, CVolIndex>;

namespace {

// qsort_r hands the comparator its context; the context carries the host's
// comparator, so it is called exactly as given, without a cast of its type.
int CompareThroughContext(const void *pLeft, const void *pRight,
                          void *pContext) {
  const auto compare = *static_cast<CVolIndexArray::Comparator *>(pContext);
  return compare(static_cast<const CVolIndex *>(pLeft),
                 static_cast<const CVolIndex *>(pRight));
}

// A window this small is scanned rather than bisected further.
constexpr int kScanWindow = 10;

} // namespace

CVolIndexArray::CVolIndexArray() : m_nDataStartIdx(-1) {}

CVolIndexArray::~CVolIndexArray() = default;

int CVolIndexArray::Compare(const CVolIndex *pLeft, const CVolIndex *pRight) {
  if (pLeft->m_dVolume == pRight->m_dVolume) {
    return pLeft->m_nIndex < pRight->m_nIndex ? -1 : 1;
  }
  return pRight->m_dVolume > pLeft->m_dVolume ? -1 : 1;
}

void CVolIndexArray::Sort(Comparator compare) {
  if (m_nSize <= 0) {
    return;
  }
  qsort_r(m_pData, static_cast<std::size_t>(m_nSize), sizeof(CVolIndex),
          &CompareThroughContext, &compare);
}

int CVolIndexArray::FindIndexArrayIndex(double dVolume, int nIndex) const {
  const int n = GetSize();
  if (n <= 0) {
    return -1;
  }
  if (n == 1) {
    const CVolIndex &entry = GetAt(0);
    return entry.m_dVolume == dVolume && entry.m_nIndex == nIndex ? 0 : -1;
  }
  int lo = m_nDataStartIdx > 0 ? m_nDataStartIdx : 0;
  int hi = n - 1 > lo ? n - 1 : lo;
  // While bisecting, lo < hi <= n - 1, so every mid lies inside the array.
  const CVolIndex *pData = GetData();
  while (hi - lo > kScanWindow) {
    const int mid = lo + (hi - lo) / 2;
    const CVolIndex &entry = pData[mid];
    const bool sameVolume = entry.m_dVolume == dVolume;
    if (sameVolume && entry.m_nIndex == nIndex) {
      return mid;
    }
    // Equal volume and a larger position, or a larger volume: go down;
    // otherwise (smaller, or a volume that does not compare) go up. Chosen
    // without a branch, which the processor could not predict.
    const bool down =
        entry.m_dVolume > dVolume || (sameVolume && entry.m_nIndex > nIndex);
    hi = down ? mid : hi;
    lo = down ? lo : mid;
  }
  for (int position = lo; position <= hi; ++position) {
    const CVolIndex &entry = GetAt(position);
    if (entry.m_dVolume == dVolume && entry.m_nIndex == nIndex) {
      return position;
    }
  }
  return -1;
}

void CVolIndexArray::InitZeroCount() { m_nDataStartIdx = -1; }

void CVolIndexArray::AddZeroCount() {
  // Wraps like the 32-bit counter it is, without undefined overflow.
  m_nDataStartIdx = ArrayWrappingSum(m_nDataStartIdx, 1);
}

int CVolIndexArray::fnGetDataStartIdx() const {
  return m_nDataStartIdx >= 0 ? m_nDataStartIdx : 0;
}
