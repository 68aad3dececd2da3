// The index-permutation sort and the equal-price merge of CSessionArray: both
// record merged-away levels as marks in a permutation of the level indices
// instead of emptying them, so levels of volume 0 are kept.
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

// The pair step of the sort on the entries of positions j and j + 1: an entry
// moves up past a mark, entries out of order are exchanged, and a nested
// lower level merges into the upper one and is marked. Returns whether the
// entries or a level changed.
bool PairStep(CSession *data, int &lowerEntry, int &upperEntry) {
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
  for (int pass = 1; pass < n; ++pass) {
    bool changed = false;
    const int last = n - 1 - pass;
    // The entry that the pair step leaves at the upper position is the lower
    // entry of the next step: it is carried along instead of being stored and
    // read back at once.
    int lowerEntry = entries[0];
    for (int j = 0; j <= last; ++j) {
      int upperEntry = entries[j + 1];
      if (PairStep(data, lowerEntry, upperEntry)) {
        changed = true;
      }
      entries[j] = lowerEntry;
      lowerEntry = upperEntry;
    }
    entries[last + 1] = lowerEntry;
    // A pass that changes nothing leaves every later pass nothing to change:
    // those look at a subset of the same pairs in the same state.
    if (!changed) {
      break;
    }
  }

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
