#include <volprofile/distribution/internal/price_key_sort.h>
#include <volprofile/distribution/internal/price_level_merge.h>
#include <volprofile/distribution/internal/price_tree_build.h>
#include <volprofile/distribution/internal/sort_and_merge_run.h>
#include <volprofile/platform/internal/scratch_buffer.h>

#include <cstdint>

// Scratch space. The node array and the work array (the run's output, one
// slot per distinct price) double as the build's tables, so that the build
// needs no memory beyond them but the radix sort's keys, which are freed
// before the work array is allocated:
// - the price table (first index of each price offset) and the sort's
//   results live in the nodes' child fields, which are reset before linking;
// - the first indices in price order live in the work slots' prices, and the
//   linking stack in their highs; the walk overwrites both.
namespace volprofile {
namespace internal {
namespace {

struct PriceSpan {
  int lowest;
  int highest;
  bool ascending;
};

PriceSpan ScanPrices(const CSession *levels, int n) {
  PriceSpan span{levels[0].m_nPrice, levels[0].m_nPrice, true};
  for (int i = 1; i < n; ++i) {
    const int price = levels[i].m_nPrice;
    if (price <= levels[i - 1].m_nPrice) {
      span.ascending = false;
    }
    if (price < span.lowest) {
      span.lowest = price;
    } else if (price > span.highest) {
      span.highest = price;
    }
  }
  return span;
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

void BuildMergedPriceTree(CArray<CSession, CSession &> &levels,
                          CArray<CNode, CNode &> &nodes, SortAndMergeRun *run) {
  const int n = levels.GetSize();
  if (n == 0) {
    return;
  }
  CSession *data = levels.GetData();
  CNode *tree = nodes.GetData();

  const PriceSpan span = ScanPrices(data, n);
  if (span.ascending) {
    for (int i = 0; i + 1 < n; ++i) {
      tree[i].m_nRight = i + 1;
    }
    if (run != nullptr) {
      run->ascending = true;
    }
    return;
  }

  CArray<CSession, CSession &> ownWork;
  CArray<CSession, CSession &> &work = run != nullptr ? *run->output : ownWork;
  const long long spanned =
      static_cast<long long>(span.highest) - span.lowest + 1;
  int distinct = 0;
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
  LinkCartesianTree(tree, work.GetData(), distinct);
}

} // namespace internal
} // namespace volprofile
