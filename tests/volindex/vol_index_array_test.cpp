/*
 * Checks how CVolIndexArray orders its entries, sorts them and searches them for an exact pair of
 * volume and position. Most tests load a CHostIndex from (volume, position) pairs, set
 * m_nDataStartIdx where the search start matters, and then compare the entries read back or the
 * array position that FindIndexArrayIndex returns. The sort test with a host comparator also
 * depends on file-level globals, which it must set before it calls Sort.
 */
#include "support/raises.h"

#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A host's class derived from the index: it reaches the protected comparator.
class CHostIndex : public CVolIndexArray {
public:
  using CVolIndexArray::Compare;

  // Pairs hold the volume first while CVolIndex takes the position first, hence the swap. The
  // search start survives a refill, so a test that needs a particular one has to set it itself.
  void Fill(const std::vector<std::pair<double, int>> &entries) {
    RemoveAll();
    for (const auto &entry : entries) {
      Add(CVolIndex(entry.second, entry.first));
    }
  }
  std::vector<std::pair<double, int>> Entries() const {
    std::vector<std::pair<double, int>> entries;
    for (int i = 0; i < GetSize(); ++i) {
      entries.emplace_back(GetAt(i).m_dVolume, GetAt(i).m_nIndex);
    }
    return entries;
  }
};

// The search result is dropped; a miss that returns -1 does not count as a raise.
bool RaisesInvalidArgument(const CHostIndex &index, double volume, int level) {
  return Raises<CInvalidArgException>(
      [&] { index.FindIndexArrayIndex(volume, level); });
}

TEST(CVolIndexArray, CompareOrdersByVolumeThenPositionAndNeverTies) {
  struct Case {
    double volumeA;
    int indexA;
    double volumeB;
    int indexB;
    int expected;
  };
  // Each row reads volume and position of a, then of b. Equal volumes fall back to the position,
  // so (5, 3) against (5, 5) gives -1, and the identical pair (4, 4) gives 1 rather than 0.
  const Case cases[] = {
      {1, 0, 2, 0, -1}, {2, 0, 1, 0, 1},   {5, 3, 5, 5, -1}, {5, 5, 5, 3, 1},
      {4, 4, 4, 4, 1},  {-1, 9, 0, 0, -1}, {1, 9, 2, 0, -1}, {2, 0, 1, 9, 1},
  };
  for (const Case &c : cases) {
    const CVolIndex a(c.indexA, c.volumeA);
    const CVolIndex b(c.indexB, c.volumeB);
    EXPECT_EQ(CHostIndex::Compare(&a, &b), c.expected)
        << "(" << c.volumeA << ", " << c.indexA << ") vs (" << c.volumeB << ", "
        << c.indexB << ")";
  }
}

TEST(CVolIndexArray, SortWithCompareGivesTheIndexOrder) {
  CHostIndex index;
  // (2, 1) goes in ahead of (2, 0), so a stable sort on volume alone would leave them in the wrong
  // order.
  index.Fill({{5, 0}, {2, 1}, {5, 2}, {0, 3}, {2, 0}, {7.5, 9}});
  index.m_nDataStartIdx = 2;
  index.Sort(&CHostIndex::Compare);
  const std::vector<std::pair<double, int>> expected = {
      {0, 3}, {2, 0}, {2, 1}, {5, 0}, {5, 2}, {7.5, 9}};
  EXPECT_EQ(index.Entries(), expected);
  EXPECT_EQ(index.m_nDataStartIdx, 2);

  CHostIndex empty;
  empty.Sort(&CHostIndex::Compare);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetData(), nullptr);
}

// A host comparator: descending volume. It records that the sort hands it
// pointers into the index's own buffer.
const CVolIndex *g_begin = nullptr;
const CVolIndex *g_end = nullptr;
// Sort is given a plain function, which cannot capture test state, so the counters and the buffer
// bounds live in globals.
int g_calls = 0;
int g_outside = 0;
int ByDescendingVolume(const CVolIndex *a, const CVolIndex *b) {
  ++g_calls;
  for (const CVolIndex *p : {a, b}) {
    if (p < g_begin || p >= g_end) {
      ++g_outside;
    }
  }
  // Ties return 0 here, unlike Compare. The test uses distinct volumes, so its expected order does
  // not depend on how ties are placed.
  if (a->m_dVolume == b->m_dVolume) {
    return 0;
  }
  return a->m_dVolume > b->m_dVolume ? -1 : 1;
}

TEST(CVolIndexArray, SortCallsTheHostComparatorOnTheEntries) {
  CHostIndex index;
  index.Fill({{1, 0}, {4, 1}, {3, 2}, {9, 3}, {2, 4}});
  // The bounds are taken after Fill, because adding entries can move the buffer.
  g_begin = index.GetData();
  g_end = g_begin + index.GetSize();
  g_calls = 0;
  g_outside = 0;
  index.Sort(&ByDescendingVolume);
  const std::vector<std::pair<double, int>> expected = {
      {9, 3}, {4, 1}, {3, 2}, {2, 4}, {1, 0}};
  EXPECT_EQ(index.Entries(), expected);
  // Without at least one call, the zero count of outside pointers below would prove nothing.
  EXPECT_GT(g_calls, 0);
  EXPECT_EQ(g_outside, 0);
}

TEST(CVolIndexArray, FindIndexArrayIndexCases) {
  const std::vector<std::pair<double, int>> four = {
      {0, 3}, {2, 1}, {5, 0}, {5, 2}};
  struct Case {
    const char *name;
    std::vector<std::pair<double, int>> entries;
    int startIndex;
    double volume;
    int level;
    int expected;
  };
  // The level is matched against an entry's m_nIndex, while the result is the entry's place in the
  // array: (5, 2) is found at 3. With one entry or none, a start past the end neither raises nor
  // hides the entry, as the rows with start 5 and start 7 show.
  const Case cases[] = {
      {"four: (5, 2)", four, -1, 5, 2, 3},
      {"four: (5, 1) absent", four, -1, 5, 1, -1},
      {"four: (0, 3)", four, -1, 0, 3, 0},
      {"four: volume must be exact", four, -1, 5.000000001, 2, -1},
      {"start 1: (0, 3) below the window", four, 1, 0, 3, -1},
      {"start 1: (2, 1)", four, 1, 2, 1, 1},
      {"start 3: (5, 2)", four, 3, 5, 2, 3},
      {"start 3: (5, 0) below the window", four, 3, 5, 0, -1},
      {"single (7.5, 4): its own position", {{7.5, 4}}, -1, 7.5, 4, 0},
      {"single (7.5, 4): position 0 is not it", {{7.5, 4}}, -1, 7.5, 0, -1},
      {"single (7.5, 4), start 5", {{7.5, 4}}, 5, 7.5, 4, 0},
      {"single (7.5, 4), start 0", {{7.5, 4}}, 0, 7.5, 4, 0},
      {"single (7.5, 4), other volume", {{7.5, 4}}, -1, 7.0, 4, -1},
      {"single (3, 0) from one level", {{3, 0}}, -1, 3, 0, 0},
      {"empty", {}, -1, 0, 0, -1},
      {"empty, start 7", {}, 7, 0, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CHostIndex index;
    index.Fill(c.entries);
    index.m_nDataStartIdx = c.startIndex;
    EXPECT_EQ(index.FindIndexArrayIndex(c.volume, c.level), c.expected);
  }
}

TEST(CVolIndexArray, SearchStartAtOrPastTheEndRaises) {
  CHostIndex index;
  index.Fill({{0, 3}, {2, 1}, {5, 0}, {5, 2}});
  // Four entries make 3 the last usable start, so 4 is the first to raise.
  for (int start : {4, 5, 1000}) {
    SCOPED_TRACE(start);
    index.m_nDataStartIdx = start;
    EXPECT_TRUE(RaisesInvalidArgument(index, 5, 2));
  }
  index.m_nDataStartIdx = 3;
  EXPECT_FALSE(RaisesInvalidArgument(index, 5, 2));
}

TEST(CVolIndexArray, BisectionNarrowsTheWindowBeforeScanning) {
  CHostIndex index;
  std::vector<std::pair<double, int>> entries;
  for (int i = 0; i < 30; ++i) {
    entries.emplace_back(i, i);
  }
  // A copy of the entry sought below the window that bisection leaves
  // (positions 14 to 21): a search that scanned from the start would report
  // position 13 instead of 17.
  entries[13] = {17, 17};
  index.Fill(entries);
  // Bisection halves 0 to 29 at 14, where volume 14 is too small, then 14 to 29 at 21, where 21 is
  // too large. The remaining span of 7 is short enough to scan, and position 13 is not looked at.
  EXPECT_EQ(index.FindIndexArrayIndex(17, 17), 17);

  // Every entry of a sorted index is found at its own position, from every
  // search start at or below it, and not from one above it.
  CHostIndex sorted;
  std::vector<std::pair<double, int>> ascending;
  for (int i = 0; i < 40; ++i) {
    // Integer division gives runs of three equal volumes, so the position has to decide within a
    // run.
    ascending.emplace_back(i / 3, i);
  }
  sorted.Fill(ascending);
  for (int start = -1; start < 40; ++start) {
    sorted.m_nDataStartIdx = start;
    for (int i = 0; i < 40; ++i) {
      // Start -1 behaves like 0: every entry is within reach.
      const int expected = i >= start ? i : -1;
      ASSERT_EQ(sorted.FindIndexArrayIndex(i / 3, i), expected)
          << "start " << start << ", entry " << i;
    }
    ASSERT_EQ(sorted.FindIndexArrayIndex(100, 0), -1);
    // Volume 0 and position 5 both occur, but not together: entry 5 has volume 1.
    ASSERT_EQ(sorted.FindIndexArrayIndex(0, 5), -1);
  }
}

TEST(CVolIndexArray, SearchStartCounting) {
  CHostIndex index;
  EXPECT_EQ(index.m_nDataStartIdx, -1);
  EXPECT_EQ(index.fnGetDataStartIdx(), 0);
  // The first call only moves the field from -1 to 0, and the getter reports 0 for both. The start
  // is therefore one less than the number of calls: three give 2.
  index.AddZeroCount();
  EXPECT_EQ(index.fnGetDataStartIdx(), 0);
  index.AddZeroCount();
  index.AddZeroCount();
  EXPECT_EQ(index.fnGetDataStartIdx(), 2);
  index.InitZeroCount();
  EXPECT_EQ(index.m_nDataStartIdx, -1);
  index.AddZeroCount();
  index.AddZeroCount();
  EXPECT_EQ(index.fnGetDataStartIdx(), 1);

  // The array operations leave the search start alone, also past the end.
  index.Fill({{1, 0}, {2, 1}});
  index.AddZeroCount();
  index.AddZeroCount();
  index.RemoveAt(0, 2);
  index.SetSize(9, -1);
  index.RemoveAll();
  EXPECT_EQ(index.m_nDataStartIdx, 3);
  // The getter does not clamp to the array size; it still reports 3 on an empty array.
  EXPECT_EQ(index.fnGetDataStartIdx(), 3);
}

TEST(CVolIndexArray, HostFilledIndexIsSearchedFromTheStart) {
  CVolIndexArray index;
  for (int i = 0; i < 25; ++i) {
    // Multiples of 0.5 are exact in binary, so the search's equality test on volumes can match
    // 12.0 at entry 24.
    index.Add(CVolIndex(i, 0.5 * i));
  }
  EXPECT_EQ(index.fnGetDataStartIdx(), 0);
  EXPECT_EQ(index.FindIndexArrayIndex(0.0, 0), 0);
  EXPECT_EQ(index.FindIndexArrayIndex(12.0, 24), 24);
  EXPECT_EQ(index.FindIndexArrayIndex(6.0, 12), 12);
}

} // namespace
