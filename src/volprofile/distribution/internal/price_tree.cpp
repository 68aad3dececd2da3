// The price tree: its build with the merge by price, its walk, and the copy
// of the walk's output back into the levels.
#include <volprofile/distribution/internal/price_tree.h>
#include <volprofile/platform/internal/radix_sort.h>
#include <volprofile/platform/internal/scratch_buffer.h>
#include <volprofile/platform/raw_storage.h>

#include <cstdint>
#include <cstring>

// Scratch space. The node array and the work array (the walk order, one slot
// per distinct price) double as the build's tables, so that the build needs
// no memory beyond them but the radix sort's keys, which are freed before the
// work array is allocated: the peak memory is then the node array and the
// distinct levels, and separate tables would add to it. Each reuse goes
// through one accessor below:
// - the price tables (the window's running merges, or the first index of
//   each price offset) and the sort's results live in the nodes' child
//   fields, which are reset before linking (Window, SlotVolume);
// - the first indices in price order live in the work slots' prices
//   (ListedIndex), and the linking stack in their highs (StackEntry); the
//   gather overwrites both.
namespace volprofile {
namespace internal {
namespace {

// A level's sort key: its price in the upper 32 bits, sign bit flipped so
// that unsigned order is the prices' signed order, and its index below.
inline std::uint64_t PriceKey(int nPrice, int nIndex) {
  const std::uint32_t biased = static_cast<std::uint32_t>(nPrice) ^ 0x80000000u;
  return (static_cast<std::uint64_t>(biased) << 32) |
         static_cast<std::uint32_t>(nIndex);
}

inline int PriceKeyIndex(std::uint64_t key) {
  return static_cast<int>(static_cast<std::uint32_t>(key));
}

inline std::uint32_t PriceKeyPrice(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> 32);
}

// Three digits of 11 bits cover the price in the keys' upper half.
constexpr int kPriceDigits = 3;

// The linking stack's entry kept in a work slot (see the scratch space).
inline int &StackEntry(CSession &slot) { return slot.m_nHigh; }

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
      ListedIndex(work[k++]) = first;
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
      ListedIndex(work[k++]) = nodes[offset].m_nLeft;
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
  std::uint32_t counts[kPriceDigits * kRadixBuckets];
  const std::uint64_t *sorted = RadixSort<32, kPriceDigits>(
      keys.data(), spare.data(), count, counts,
      [](std::uint64_t key) { return key; });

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
    ListedIndex(work[k]) = nodes[k].m_nRight;
  }
  for (int i = 0; i < n; ++i) {
    nodes[i].m_nLeft = -1;
    nodes[i].m_nRight = -1;
  }
}

// Links the Cartesian tree of the first indices in price order (read from
// ListedIndex(work[k])) into childless nodes. The stack holds the right spine of
// the tree built so far; it never holds more entries than have been read.
void LinkCartesianTree(CNode *nodes, CSession *work, int distinct) {
  int depth = 0;
  for (int k = 0; k < distinct; ++k) {
    const int index = ListedIndex(work[k]);
    int below = -1;
    while (depth > 0 && StackEntry(work[depth - 1]) > index) {
      below = StackEntry(work[--depth]);
    }
    nodes[index].m_nLeft = below;
    if (depth > 0) {
      nodes[StackEntry(work[depth - 1])].m_nRight = index;
    }
    StackEntry(work[depth++]) = index;
  }
}

// A walk stack in raw storage, growing by doubling. The first entries live
// inside the object. Push raises the memory exception when it cannot grow.
class GrowingNodeStack {
public:
  GrowingNodeStack() = default;
  GrowingNodeStack(const GrowingNodeStack &) = delete;
  GrowingNodeStack &operator=(const GrowingNodeStack &) = delete;
  ~GrowingNodeStack() { RawFree(m_pHeap); }

  bool IsEmpty() const { return m_nSize == 0; }
  void Push(int node) {
    if (m_nSize == m_nCapacity) {
      Grow();
    }
    m_pEntries[m_nSize++] = node;
  }
  int Pop() { return m_pEntries[--m_nSize]; }

private:
  void Grow() {
    const std::size_t capacity = m_nCapacity * 2;
    auto *heap =
        static_cast<int *>(RawReallocate(m_pHeap, capacity * sizeof(int)));
    if (m_pHeap == nullptr) {
      for (std::size_t i = 0; i < m_nSize; ++i) {
        heap[i] = m_inline[i];
      }
    }
    m_pHeap = heap;
    m_pEntries = heap;
    m_nCapacity = capacity;
  }

  static constexpr std::size_t kInline = 64;
  int m_inline[kInline];
  int *m_pHeap = nullptr;
  int *m_pEntries = m_inline;
  std::size_t m_nSize = 0;
  std::size_t m_nCapacity = kInline;
};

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
                          CArray<CNode, CNode &> &nodes,
                          CArray<CSession, CSession &> *walkOrder) {
  const int n = levels.GetSize();
  CSession *data = levels.GetData();
  CNode *tree = nodes.GetData();

  // fnSortAndMerge (the caller with a walk order) has returned already for
  // levels that are their own walk; the member steps build their chain.
  if (walkOrder == nullptr && AreOwnWalk(levels)) {
    for (int i = 0; i + 1 < n; ++i) {
      tree[i].m_nRight = i + 1;
    }
    return;
  }

  CArray<CSession, CSession &> ownWork;
  CArray<CSession, CSession &> &work = walkOrder != nullptr ? *walkOrder : ownWork;
  if (n == 0) {
    // No price: an empty walk order.
    work.SetSize(0, -1);
    return;
  }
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
}

// The recursive walk that follows left links by a call and right links by a
// loop, with `stack` in place of the calls. Stack holds the nodes whose left
// subtree is being emitted. A node at or beyond the number of levels ends its
// chain, as the loop's test does.
void WalkPriceTree(const CArray<CNode, CNode &> &nodes,
                   const CArray<CSession, CSession &> &levels, int node,
                   CArray<CSession, CSession &> &out, int &count) {
  GrowingNodeStack stack;
  const int n = levels.GetSize();
  for (;;) {
    if (node < n) {
      const int left = nodes.GetAt(node).m_nLeft;
      if (left >= 0) {
        stack.Push(node);
        node = left;
        continue;
      }
    } else if (stack.IsEmpty()) {
      return;
    } else {
      node = stack.Pop();
    }
    // Emit the node, then go right; a chain without a right link returns to
    // the node waiting for its left subtree.
    for (;;) {
      out.GetAt(count) = levels.GetAt(node);
      ++count;
      const int right = nodes.GetAt(node).m_nRight;
      if (right >= 0) {
        node = right;
        break;
      }
      if (stack.IsEmpty()) {
        return;
      }
      node = stack.Pop();
    }
  }
}

// The levels are fetched a few slots ahead, as their addresses are known:
// a gather in price order otherwise waits on one memory access after another.
void EmitListedLevels(const CArray<CSession, CSession &> &levels,
                             CArray<CSession, CSession &> &out) {
  const CSession *source = levels.GetData();
  CSession *target = out.GetData();
  const int count = out.GetSize();
  constexpr int kAhead = 16;
  for (int k = 0; k < count; ++k) {
    if (k + kAhead < count) {
      __builtin_prefetch(source + ListedIndex(target[k + kAhead]));
    }
    const CSession &level = source[ListedIndex(target[k])];
    CSession &slot = target[k];
    slot.m_nPrice = level.m_nPrice;
    slot.m_nHigh = level.m_nHigh;
    slot.m_nLow = level.m_nLow;
    slot.m_dVolume = level.m_dVolume;
  }
}

void CopyLevelsBack(CArray<CSession, CSession &> &levels,
                           const CArray<CSession, CSession &> &out) {
  const int count = out.GetSize();
  levels.SetSize(count, -1);
  const CSession *source = out.GetData();
  CSession *target = levels.GetData();
  for (int k = 0; k < count; ++k) {
    target[k].m_nPrice = source[k].m_nPrice;
    target[k].m_nHigh = source[k].m_nHigh;
    target[k].m_nLow = source[k].m_nLow;
    target[k].m_dVolume = source[k].m_dVolume;
  }
}

} // namespace internal
} // namespace volprofile
