// The index-permutation sort and the equal-price merge of CSessionArray: both
// record merged-away levels as marks in a permutation of the level indices
// instead of emptying them, so levels of volume 0 are kept.
#include <volprofile/distribution/internal/level_exchange.h>
#include <volprofile/distribution/internal/levels.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/platform/internal/scratch_buffer.h>

#include <cstddef>
#include <cstdint>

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

// Writes into next[j], for each of the n levels, the position of the first
// later level with the same m_nPrice, or -1 when there is none. One backward
// pass over an open-addressing table from price to the nearest later
// position; the table comes from the raw storage and lives for this call.
// Raises the memory exception, before writing anything, when the table cannot
// be had.
void FindNextLevelsOfSamePrice(const CSession *levels, int n,
                                      int *next) {
  if (n <= 0) {
    return;
  }
  // At most half full, so that probe runs stay short.
  int bits = 1;
  while ((std::size_t{1} << bits) < 2 * static_cast<std::size_t>(n)) {
    ++bits;
  }
  const std::size_t capacity = std::size_t{1} << bits;
  const std::size_t mask = capacity - 1;

  struct Slot {
    int price;
    int position; // -1: free
  };
  volprofile::internal::ScratchBuffer<Slot> table(capacity);
  for (std::size_t i = 0; i < capacity; ++i) {
    table[i].position = -1;
  }

  for (int j = n - 1; j >= 0; --j) {
    const int price = levels[j].m_nPrice;
    // Fibonacci hashing: the high bits of the product spread nearby and
    // regularly spaced prices over the whole table.
    std::size_t i = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(price)) *
         UINT64_C(0x9E3779B97F4A7C15)) >>
        (64 - bits));
    while (table[i].position != -1 && table[i].price != price) {
      i = (i + 1) & mask;
    }
    next[j] = table[i].position;
    table[i].price = price;
    table[i].position = j;
  }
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
  // The entry that a step leaves at the upper position is the lower entry of
  // the next step: it is carried along in a register and stored at the end of
  // the pass, since reading it back from `entries` right after storing it
  // makes every step wait for the store (the index permutation's benchmark
  // ran 1.4 times as long that way).
  int lowerEntry = 0;
  volprofile::internal::RunExchangePasses(
      n,
      [&](int j) {
        if (j == 0) {
          lowerEntry = entries[0];
        }
        int upperEntry = entries[j + 1];
        const bool changed = PairStep(data, lowerEntry, upperEntry);
        entries[j] = lowerEntry;
        lowerEntry = upperEntry;
        return changed;
      },
      [&](int last) { entries[last + 1] = lowerEntry; });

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
  FindNextLevelsOfSamePrice(data, n, entries);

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
