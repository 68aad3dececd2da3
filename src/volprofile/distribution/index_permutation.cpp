// The index-permutation sort and the equal-price merge of CSessionArray: both
// record merged-away levels as marks in a permutation of the level indices
// instead of emptying them, so levels of volume 0 are kept.
#include <volprofile/distribution/internal/exchange_passes.h>
#include <volprofile/distribution/internal/level_compaction.h>
#include <volprofile/distribution/internal/level_merge.h>
#include <volprofile/distribution/internal/level_reordering.h>
#include <volprofile/distribution/internal/next_same_price.h>
#include <volprofile/distribution/internal/pair_rule.h>
#include <volprofile/distribution/session_array.h>

using volprofile::internal::AbsorbLowerLevel;
using volprofile::internal::ClassifyPair;
using volprofile::internal::PairOrder;

namespace {

// An entry of the permutation for a level that was merged away.
constexpr int kMerged = -1;

// Drops the levels at marked positions, keeping the order of the others.
void RemoveMarkedLevels(CArray<CSession, CSession &> &levels,
                        const int *entries) {
  volprofile::internal::RemoveLevelsWhere(
      levels, [entries](int p) { return entries[p] == kMerged; });
}

} // namespace

int CSessionArray::DoIndexedSort() {
  const int n = m_arrSession.GetSize();
  CArray<int, int &> permutation;
  permutation.SetSize(n, -1);
  int *entries = permutation.GetData();
  for (int p = 0; p < n; ++p) {
    entries[p] = p;
  }

  CSession *data = m_arrSession.GetData();
  volprofile::internal::RunExchangePasses(n, [data, entries](int j) {
    int &lowerEntry = entries[j];
    int &upperEntry = entries[j + 1];
    if (lowerEntry == kMerged) {
      return false;
    }
    if (upperEntry == kMerged) {
      upperEntry = lowerEntry;
      lowerEntry = kMerged;
      return true;
    }
    const CSession &lower = data[lowerEntry];
    CSession &upper = data[upperEntry];
    const PairOrder order = ClassifyPair(lower, upper);
    switch (order) {
    case PairOrder::kAbove: {
      const int held = lowerEntry;
      lowerEntry = upperEntry;
      upperEntry = held;
      return true;
    }
    case PairOrder::kWithin:
    case PairOrder::kContaining:
      AbsorbLowerLevel(upper, lower, order);
      lowerEntry = kMerged;
      return true;
    case PairOrder::kBelow:
    case PairOrder::kPartialOverlap:
      break;
    }
    return false;
  });

  volprofile::internal::ReorderLevels(data, entries, n);
  RemoveMarkedLevels(m_arrSession, entries);
  return 1;
}

int CSessionArray::DoIndexedMerge() {
  const int n = m_arrSession.GetSize();
  CArray<int, int &> permutation;
  permutation.SetSize(n, -1);
  int *entries = permutation.GetData();
  CSession *data = m_arrSession.GetData();
  // Entry j holds the next later level of j's price until j is reached; then
  // it becomes j's own position or a mark. Both allocations are made here,
  // before any level changes.
  volprofile::internal::FindNextLevelsOfSamePrice(data, n, entries);

  for (int j = 0; j < n; ++j) {
    const int k = entries[j];
    if (k < 0) {
      entries[j] = j;
      continue;
    }
    const CSession &merged = data[j];
    CSession &target = data[k];
    if (merged.m_nHigh > target.m_nHigh) {
      target.m_nHigh = merged.m_nHigh;
    }
    if (merged.m_nLow < target.m_nLow) {
      target.m_nLow = merged.m_nLow;
    }
    target.m_dVolume = merged.m_dVolume + target.m_dVolume;
    entries[j] = kMerged;
  }

  RemoveMarkedLevels(m_arrSession, entries);
  return 1;
}
