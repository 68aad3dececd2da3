#include "profile_fixture.h"
#include "tpo_test_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

using volprofile::BuildRowGrid;
using volprofile::BuildTpoProfile;
using volprofile::CGridValueArea;
using volprofile::FindGridValueArea;
using volprofile::FindPointOfControl;
using volprofile::TpoRowLetters;

namespace {

// A: 100-104, B: 102-106 (overlapping A), C: 103-105 (inside B), then D:
// 109-110, which gaps up: no period traded 107 and 108.
std::vector<CTpoPeriod> HandMadeSession() {
  return Consecutive({{100, 104}, {102, 106}, {103, 105}, {109, 110}});
}

struct Layout {
  int ticksPerRow;
  int firstRow; // low edge of the lowest row
  std::vector<double> counts;
  std::vector<std::string> letters;
};

// The counts and letters above, row by row, worked out by hand.
const Layout kLayouts[] = {
    {1,
     100,
     {1, 1, 2, 3, 3, 2, 1, 0, 0, 1, 1},
     {"A", "A", "AB", "ABC", "ABC", "BC", "B", "", "", "D", "D"}},
    // Rows 100-101, 102-103, ...: the gap falls inside B's 106-107 row and
    // D's 108-109 row.
    {2, 100, {1, 3, 3, 1, 1, 1}, {"A", "ABC", "ABC", "B", "D", "D"}},
    // Rows 99-101, 102-104, 105-107, 108-110.
    {3, 99, {1, 3, 2, 1}, {"A", "ABC", "BC", "D"}},
    // One row holds the whole session: every period is in it.
    {20, 100, {4}, {"ABCD"}},
};

} // namespace

TEST(TpoProfile, CountsAndLettersEachRowThePeriodsReached) {
  for (const Layout &layout : kLayouts) {
    CSessionArray grid;
    BuildTpoProfile(HandMadeSession(), layout.ticksPerRow, grid);
    EXPECT_EQ(CountsOf(grid), layout.counts) << layout.ticksPerRow;
    ASSERT_EQ(grid.fnGetSize(), static_cast<int>(layout.counts.size()));
    for (int i = 0; i < grid.fnGetSize(); ++i) {
      const CSession &row = grid.fnGetSession(i);
      const int low = layout.firstRow + i * layout.ticksPerRow;
      EXPECT_EQ(row.m_nPrice, low) << layout.ticksPerRow << " row " << i;
      EXPECT_EQ(row.m_nLow, low) << layout.ticksPerRow << " row " << i;
      EXPECT_EQ(row.m_nHigh, low + layout.ticksPerRow - 1)
          << layout.ticksPerRow << " row " << i;
    }
    EXPECT_EQ(TpoRowLetters(HandMadeSession(), layout.ticksPerRow),
              layout.letters)
        << layout.ticksPerRow;
  }
}

// Numbers, not positions, give the letters: a session whose first period
// did not trade starts at B, and a missing period leaves its letter out.
TEST(TpoProfile, LettersFollowThePeriodNumbers) {
  const std::vector<CTpoPeriod> periods = {
      {1, 11, 10}, {2, 12, 11}, {4, 12, 12}, {60, 10, 10}};
  EXPECT_EQ(TpoRowLetters(periods, 1),
            (std::vector<std::string>{"BI2", "BC", "CE"}));
}

// The TPO point of control and value area are those of a volume profile
// whose volume at each price is the count there.
TEST(TpoProfile, PointOfControlAndValueAreaAreThoseOfTheCountsAsVolumes) {
  struct Expected {
    int ticksPerRow;
    int poc, first, last; // row positions
    int low, high;        // edges of the area
    double volume;
  };
  // K = 1: counts total 15, 70% is 10.5. 103 and 104 tie at 3; 104 lies
  // nearer the middle (105). 103 (3 against 105's 2), then 102 and 105 (2
  // each), then 101 and 106 (1 each): 12 from 101 to 106.
  // K = 2: total 10, 70% is 7. Rows 102 and 104 tie; 104 (middle 104.5) is
  // nearer 105.5. 102 (3 against 1), then 100 and 106 (1 each): 8.
  const Expected cases[] = {{1, 4, 1, 6, 101, 106, 12},
                            {2, 2, 0, 3, 100, 107, 8}};
  for (const Expected &want : cases) {
    const Layout &layout = kLayouts[want.ticksPerRow - 1];
    CSessionArray tpo;
    BuildTpoProfile(HandMadeSession(), want.ticksPerRow, tpo);
    const CGridValueArea got = FindGridValueArea(tpo, want.ticksPerRow);
    EXPECT_EQ(got.m_area.m_nPointOfControl, want.poc) << want.ticksPerRow;
    EXPECT_EQ(FindPointOfControl(tpo), want.poc) << want.ticksPerRow;
    EXPECT_EQ(got.m_area.m_nFirst, want.first) << want.ticksPerRow;
    EXPECT_EQ(got.m_area.m_nLast, want.last) << want.ticksPerRow;
    EXPECT_EQ(got.m_nLowEdge, want.low) << want.ticksPerRow;
    EXPECT_EQ(got.m_nHighEdge, want.high) << want.ticksPerRow;
    EXPECT_EQ(got.m_area.m_dVolume, want.volume) << want.ticksPerRow;

    // The same counts as a volume profile made by hand, one level per row.
    std::vector<std::pair<int, double>> levels;
    for (std::size_t i = 0; i < layout.counts.size(); ++i) {
      if (layout.counts[i] > 0) {
        levels.emplace_back(layout.firstRow +
                                static_cast<int>(i) * want.ticksPerRow,
                            layout.counts[i]);
      }
    }
    auto byHand = MakeProfile(levels);
    CSessionArray handGrid;
    BuildRowGrid(*byHand, want.ticksPerRow, handGrid);
    const CGridValueArea hand = FindGridValueArea(handGrid, want.ticksPerRow);
    EXPECT_EQ(got.m_area.m_nPointOfControl, hand.m_area.m_nPointOfControl);
    EXPECT_EQ(got.m_nLowEdge, hand.m_nLowEdge);
    EXPECT_EQ(got.m_nHighEdge, hand.m_nHighEdge);
    EXPECT_EQ(got.m_area.m_dVolume, hand.m_area.m_dVolume);
  }
}

// Against a plain count of every row of random sessions, at several row
// heights and across zero (rows below it start at negative multiples).
TEST(TpoProfile, MatchesAPlainCountOfRandomSessions) {
  std::mt19937 random(18);
  for (int session = 0; session < 200; ++session) {
    std::uniform_int_distribution<int> count(1, 30), step(-6, 6), width(0, 8),
        height(1, 7), skip(1, 3);
    std::vector<CTpoPeriod> periods;
    int price = std::uniform_int_distribution<int>(-40, 40)(random);
    int index = 0;
    for (int i = count(random); i > 0; --i) {
      price += step(random);
      periods.push_back(CTpoPeriod{index, price + width(random), price});
      index += skip(random);
    }
    const int k = height(random);
    std::map<int, std::string> letters;
    for (const CTpoPeriod &p : periods) {
      for (int x = p.m_nLow; x <= p.m_nHigh; ++x) {
        const int row = (x >= 0 ? x / k : -((-x + k - 1) / k)) * k;
        std::string &text = letters[row];
        const std::string token = volprofile::TpoLetter(p.m_nIndex);
        // A period reaches a row once, however many of its ticks are in it.
        if (text.size() < token.size() ||
            text.compare(text.size() - token.size(), token.size(), token) !=
                0) {
          text += token;
        }
      }
    }
    CSessionArray grid;
    BuildTpoProfile(periods, k, grid);
    const std::vector<std::string> got = TpoRowLetters(periods, k);
    ASSERT_EQ(static_cast<int>(got.size()), grid.fnGetSize());
    const int first = letters.begin()->first;
    ASSERT_EQ(grid.fnGetSize(), (letters.rbegin()->first - first) / k + 1);
    for (int i = 0; i < grid.fnGetSize(); ++i) {
      const int row = first + i * k;
      const auto it = letters.find(row);
      const std::string want = it == letters.end() ? "" : it->second;
      EXPECT_EQ(got[static_cast<std::size_t>(i)], want)
          << "session " << session << " row " << row;
      std::size_t tokens = 0;
      for (char c : want) {
        tokens += (c < '0' || c > '9') ? 1 : 0;
      }
      EXPECT_EQ(grid.fnGetSession(i).m_nPrice, row);
      EXPECT_EQ(grid.fnGetSession(i).m_dVolume, static_cast<double>(tokens))
          << "session " << session << " row " << row;
    }
  }
}

TEST(TpoProfile, RefusesSessionsItCannotLayOutAndLeavesTheGrid) {
  const struct {
    const char *name;
    std::vector<CTpoPeriod> periods;
    int ticksPerRow;
    int maxRows;
  } cases[] = {
      {"no period", {}, 1, 100},
      {"a period numbered twice", {{0, 5, 1}, {0, 6, 2}}, 1, 100},
      {"periods out of order", {{1, 5, 1}, {0, 6, 2}}, 1, 100},
      {"a negative number", {{-1, 5, 1}}, 1, 100},
      {"a low above the high", {{0, 5, 1}, {1, 4, 6}}, 1, 100},
      {"no ticks per row", {{0, 5, 1}}, 0, 100},
      {"no rows allowed", {{0, 5, 1}}, 1, 0},
      {"more rows than allowed", {{0, 10, 0}}, 1, 10},
      {"beyond the largest grid",
       {{0, 10, 0}},
       1,
       volprofile::kMaxGridRows + 1},
      // Refused from the span, before a row is counted.
      {"a span of 2^31 rows",
       {{0, INT_MAX, 0}, {1, 0, INT_MIN}},
       1,
       volprofile::kMaxGridRows},
      // Row INT_MAX - 1 to INT_MAX + 1 in rows of three.
      {"a top row past INT_MAX", {{0, INT_MAX, INT_MAX - 5}}, 3, 100},
      {"a bottom row below INT_MIN", {{0, INT_MIN + 5, INT_MIN}}, 3, 100},
  };
  for (const auto &c : cases) {
    CSessionArray grid;
    grid.fnAddTick(7, 1.0);
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      BuildTpoProfile(c.periods, c.ticksPerRow, grid, c.maxRows);
    })) << c.name;
    ASSERT_EQ(grid.fnGetSize(), 1) << c.name;
    EXPECT_EQ(grid.fnGetSession(0).m_nPrice, 7) << c.name;
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      TpoRowLetters(c.periods, c.ticksPerRow, c.maxRows);
    })) << c.name;
  }
  // At the edges that still fit: exactly the rows allowed, and rows of two
  // reaching INT_MAX and INT_MIN.
  CSessionArray grid;
  BuildTpoProfile({{0, 9, 0}}, 1, grid, 10);
  EXPECT_EQ(grid.fnGetSize(), 10);
  BuildTpoProfile({{0, INT_MAX, INT_MAX - 3}}, 2, grid);
  EXPECT_EQ(CountsOf(grid), (std::vector<double>{1, 1}));
  EXPECT_EQ(grid.fnGetSession(1).m_nHigh, INT_MAX);
  BuildTpoProfile({{0, INT_MIN + 1, INT_MIN}}, 2, grid);
  EXPECT_EQ(grid.fnGetSession(0).m_nPrice, INT_MIN);
}

// Every allocation of a build failing in turn: the memory exception, and a
// grid that is empty or as it was, until the build gets all it needs and
// gives the counts of a build without failures.
TEST(TpoProfile, RaisesTheMemoryExceptionWhenCountsCannotBeStored) {
  const std::vector<double> want = kLayouts[0].counts;
  bool succeeded = false;
  for (long long k = 0; k < 1000 && !succeeded; ++k) {
    CSessionArray grid;
    grid.fnAddTick(7, 1.0);
    volprofile::FailAllocationAfter(k);
    bool memory = false;
    try {
      BuildTpoProfile(HandMadeSession(), 1, grid);
      succeeded = true;
    } catch (CMemoryException *e) {
      memory = true;
      e->Delete();
    } catch (CException *e) {
      e->Delete();
    }
    volprofile::ClearAllocationFailure();
    if (succeeded) {
      EXPECT_EQ(CountsOf(grid), want) << "failure at " << k;
    } else {
      EXPECT_TRUE(memory) << "failure at " << k;
      EXPECT_TRUE(grid.fnGetSize() == 0 ||
                  (grid.fnGetSize() == 1 && grid.fnGetSession(0).m_nPrice == 7))
          << "failure at " << k;
    }
  }
  EXPECT_TRUE(succeeded);
}
