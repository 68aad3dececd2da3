#include <volprofile/distribution/internal/price_key_sort.h>
#include <volprofile/distribution/internal/price_level_merge.h>
#include <volprofile/distribution/internal/price_tree_build.h>
#include <volprofile/distribution/internal/sort_and_merge_run.h>
#include <volprofile/platform/internal/scratch_buffer.h>

#include <cstdint>
#include <cstring>

// Scratch space. The node array and the work array (the run's output, one
// slot per distinct price) double as the build's tables, so that the build
// needs no memory beyond them but the radix sort's keys, which are freed
// before the work array is allocated:
// - the price tables (the window's running merges, or the first index of
//   each price offset) and the sort's results live in the nodes' child
//   fields, which are reset before linking;
// - the first indices in price order live in the work slots' prices, and the
//   linking stack in their highs; the walk overwrites both.
namespace volprofile {
namespace internal {
namespace {

struct PriceSpan {
  int lowest;
  int highest;
};

PriceSpan ScanPrices(const CSession *levels, int n) {
  PriceSpan span{levels[0].m_nPrice, levels[0].m_nPrice};
  for (int i = 1; i < n; ++i) {
    const int price = levels[i].m_nPrice;
    if (price < span.lowest) {
      span.lowest = price;
    } else if (price > span.highest) {
      span.highest = price;
    }
  }
  return span;
}

// The window: a table of the running merge of each price, for prices that
// all lie within `capacity` (a power of two) consecutive values. Slot s is
// kept in the child fields of nodes 3s to 3s + 2: first index (-1: none
// yet) and high; low and a spare field; the volume's bits. A price's slot is
// its offset from the first level's price modulo the capacity, so distinct
// prices of the window have distinct slots wherever the window lies.
constexpr int kNodesPerSlot = 3;

struct Window {
  CNode *nodes;
  std::uint32_t base;
  std::uint32_t mask;

  CNode *Slot(int price) const {
    return nodes + kNodesPerSlot *
                       static_cast<std::size_t>(
                           (static_cast<std::uint32_t>(price) - base) & mask);
  }
};

// The volume lives in the two child fields of the slot's third node, read
// and written as one 8-byte value: the running sum is stored and loaded again
// at once when the next level has the same price, and an 8-byte load of two
// 4-byte stores would wait for them to reach the cache.
inline double SlotVolume(const CNode *slot) {
  double volume;
  std::memcpy(&volume, &slot[2].m_nLeft, sizeof volume);
  return volume;
}

inline void SetSlotVolume(CNode *slot, double volume) {
  std::memcpy(&slot[2].m_nLeft, &volume, sizeof volume);
}

// Whether a node's child fields are adjacent, as the window's volumes need.
bool ChildFieldsAdjacent() {
  const CNode node;
  return reinterpret_cast<const unsigned char *>(&node.m_nRight) ==
         reinterpret_cast<const unsigned char *>(&node.m_nLeft) + sizeof(int);
}

inline void ClearSlot(CNode *slot) {
  for (int k = 0; k < kNodesPerSlot; ++k) {
    slot[k].m_nLeft = -1;
    slot[k].m_nRight = -1;
  }
}

// The largest window that the nodes hold, or 0 when they hold none.
std::uint32_t WindowCapacity(int n) {
  std::uint32_t capacity = 1;
  if (n / kNodesPerSlot < 1 || !ChildFieldsAdjacent()) {
    return 0;
  }
  while (capacity <= static_cast<std::uint32_t>(n / kNodesPerSlot) / 2) {
    capacity *= 2;
  }
  return capacity;
}

// One pass over the levels that merges each price's levels in the window's
// slots, in index order, exactly as the merges into the first level would go;
// the levels themselves are only read. Returns false, with the window's slots
// cleared, as soon as the prices span more than the window; otherwise sets
// the span and the number of distinct prices.
bool MergeInWindow(const CSession *levels, int n, const Window &window,
                   PriceSpan &span, int &distinct) {
  int lowest = levels[0].m_nPrice;
  int highest = lowest;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const CSession &level = levels[i];
    const int price = level.m_nPrice;
    const int newLowest = price < lowest ? price : lowest;
    const int newHighest = price > highest ? price : highest;
    if (static_cast<std::uint32_t>(newHighest) -
            static_cast<std::uint32_t>(newLowest) >
        window.mask) {
      for (long long p = lowest; p <= highest; ++p) {
        ClearSlot(window.Slot(static_cast<int>(p)));
      }
      return false;
    }
    lowest = newLowest;
    highest = newHighest;
    CNode *slot = window.Slot(price);
    if (slot[0].m_nLeft < 0) {
      slot[0].m_nLeft = i;
      slot[0].m_nRight = level.m_nHigh;
      slot[1].m_nLeft = level.m_nLow;
      SetSlotVolume(slot, level.m_dVolume);
      ++count;
    } else {
      if (level.m_nHigh > slot[0].m_nRight) {
        slot[0].m_nRight = level.m_nHigh;
      }
      if (level.m_nLow < slot[1].m_nLeft) {
        slot[1].m_nLeft = level.m_nLow;
      }
      SetSlotVolume(slot, AddVolumes(level.m_dVolume, SlotVolume(slot)));
    }
  }
  span = PriceSpan{lowest, highest};
  distinct = count;
  return true;
}

// Writes each price's merge into its first level, lists the first indices in
// price order in the work slots' prices and clears the window's slots.
void WriteBackFromWindow(CSession *levels, const Window &window,
                         const PriceSpan &span, CSession *work) {
  int k = 0;
  for (long long p = span.lowest; p <= span.highest; ++p) {
    CNode *slot = window.Slot(static_cast<int>(p));
    const int first = slot[0].m_nLeft;
    if (first >= 0) {
      CSession &level = levels[first];
      level.m_nHigh = slot[0].m_nRight;
      level.m_nLow = slot[1].m_nLeft;
      level.m_dVolume = SlotVolume(slot);
      work[k++].m_nPrice = first;
      ClearSlot(slot);
    }
  }
}

inline std::uint32_t Offset(int price, int lowest) {
  return static_cast<std::uint32_t>(price) - static_cast<std::uint32_t>(lowest);
}

// Table of first indices by price offset, in nodes[offset].m_nLeft (the
// prices span at most n values). Returns the number of distinct prices.
int RecordFirstsInTable(const CSession *levels, int n, int lowest,
                        CNode *nodes) {
  int distinct = 0;
  for (int i = 0; i < n; ++i) {
    int &first = nodes[Offset(levels[i].m_nPrice, lowest)].m_nLeft;
    if (first < 0) {
      first = i;
      ++distinct;
    }
  }
  return distinct;
}

void MergeThroughTable(CSession *levels, int n, int lowest,
                       const CNode *nodes) {
  for (int i = 0; i < n; ++i) {
    const int first = nodes[Offset(levels[i].m_nPrice, lowest)].m_nLeft;
    if (first != i) {
      MergeLevelInto(levels[first], levels[i]);
    }
  }
}

void ListFirstsFromTable(CNode *nodes, int span, CSession *work) {
  int k = 0;
  for (int offset = 0; offset < span; ++offset) {
    if (nodes[offset].m_nLeft >= 0) {
      work[k++].m_nPrice = nodes[offset].m_nLeft;
      nodes[offset].m_nLeft = -1;
    }
  }
}

// Radix-sorts (price, index) and records, for each level that is not the
// first of its price, that first index in nodes[i].m_nLeft, and the first
// indices in price order in nodes[k].m_nRight. Returns the number of distinct
// prices. The sort's keys are freed on return.
int RecordFirstsBySort(const CSession *levels, int n, CNode *nodes) {
  const auto count = static_cast<std::size_t>(n);
  ScratchBuffer<std::uint64_t> keys(count);
  ScratchBuffer<std::uint64_t> spare(count);
  for (int i = 0; i < n; ++i) {
    keys[static_cast<std::size_t>(i)] = PriceKey(levels[i].m_nPrice, i);
  }
  const std::uint64_t *sorted =
      SortKeysByPrice(keys.data(), spare.data(), count);

  int distinct = 0;
  int first = -1;
  std::uint32_t price = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t key = sorted[k];
    const int index = PriceKeyIndex(key);
    if (first < 0 || PriceKeyPrice(key) != price) {
      first = index;
      price = PriceKeyPrice(key);
      nodes[distinct++].m_nRight = first;
    } else {
      nodes[index].m_nLeft = first;
    }
  }
  return distinct;
}

void MergeThroughRecords(CSession *levels, int n, const CNode *nodes) {
  for (int i = 0; i < n; ++i) {
    const int first = nodes[i].m_nLeft;
    if (first >= 0) {
      MergeLevelInto(levels[first], levels[i]);
    }
  }
}

void ListFirstsFromRecords(CNode *nodes, int n, int distinct, CSession *work) {
  for (int k = 0; k < distinct; ++k) {
    work[k].m_nPrice = nodes[k].m_nRight;
  }
  for (int i = 0; i < n; ++i) {
    nodes[i].m_nLeft = -1;
    nodes[i].m_nRight = -1;
  }
}

// Links the Cartesian tree of the first indices in price order (read from
// work[k].m_nPrice) into childless nodes. The stack holds the right spine of
// the tree built so far; it never holds more entries than have been read.
void LinkCartesianTree(CNode *nodes, CSession *work, int distinct) {
  int depth = 0;
  for (int k = 0; k < distinct; ++k) {
    const int index = work[k].m_nPrice;
    int below = -1;
    while (depth > 0 && work[depth - 1].m_nHigh > index) {
      below = work[--depth].m_nHigh;
    }
    nodes[index].m_nLeft = below;
    if (depth > 0) {
      nodes[work[depth - 1].m_nHigh].m_nRight = index;
    }
    work[depth++].m_nHigh = index;
  }
}

} // namespace

bool AreOwnWalk(const CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  const CSession *data = levels.GetData();
  if (n == 0) {
    return false;
  }
  // Blocks of comparisons without a branch each, so that the check runs at
  // the speed of reading the levels.
  constexpr int kBlock = 16;
  int i = 1;
  for (; i + kBlock <= n; i += kBlock) {
    bool descends = false;
    for (int k = 0; k < kBlock; ++k) {
      descends |= data[i + k].m_nPrice <= data[i + k - 1].m_nPrice;
    }
    if (descends) {
      return false;
    }
  }
  for (; i < n; ++i) {
    if (data[i].m_nPrice <= data[i - 1].m_nPrice) {
      return false;
    }
  }
  return true;
}

void BuildMergedPriceTree(CArray<CSession, CSession &> &levels,
                          CArray<CNode, CNode &> &nodes, SortAndMergeRun *run) {
  const int n = levels.GetSize();
  if (n == 0) {
    return;
  }
  CSession *data = levels.GetData();
  CNode *tree = nodes.GetData();

  // fnSortAndMerge (the caller with a run) has returned already for levels
  // that are their own walk; the other paths build their tree as well.
  if (run == nullptr && AreOwnWalk(levels)) {
    for (int i = 0; i + 1 < n; ++i) {
      tree[i].m_nRight = i + 1;
    }
    return;
  }

  CArray<CSession, CSession &> ownWork;
  CArray<CSession, CSession &> &work = run != nullptr ? *run->output : ownWork;
  int distinct = 0;
  const std::uint32_t capacity = WindowCapacity(n);
  PriceSpan span{};
  const Window window{tree, static_cast<std::uint32_t>(data[0].m_nPrice),
                      capacity - 1};
  if (capacity > 0 && MergeInWindow(data, n, window, span, distinct)) {
    // The levels are untouched so far: sizing the work may fail freely.
    work.SetSize(distinct, -1);
    WriteBackFromWindow(data, window, span, work.GetData());
  } else {
    span = ScanPrices(data, n);
    const long long spanned =
        static_cast<long long>(span.highest) - span.lowest + 1;
    if (spanned <= n) {
      distinct = RecordFirstsInTable(data, n, span.lowest, tree);
      work.SetSize(distinct, -1);
      // Nothing allocates from here on.
      MergeThroughTable(data, n, span.lowest, tree);
      ListFirstsFromTable(tree, static_cast<int>(spanned), work.GetData());
    } else {
      distinct = RecordFirstsBySort(data, n, tree);
      work.SetSize(distinct, -1);
      MergeThroughRecords(data, n, tree);
      ListFirstsFromRecords(tree, n, distinct, work.GetData());
    }
  }
  LinkCartesianTree(tree, work.GetData(), distinct);
  if (run != nullptr) {
    run->listed = true;
  }
}

} // namespace internal
} // namespace volprofile
