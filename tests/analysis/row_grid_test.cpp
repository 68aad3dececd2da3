/*
 * Checks BuildRowGrid, which sums a profile's levels into rows of a fixed number of ticks. Grid
 * builds and RowsOf copies the result into plain Row values, so a whole grid is compared in one
 * expectation. Hand-worked grids come first, then a comparison with a simple reference, then the
 * ends of the int range. The last tests cover failure, where the state of the output matters:
 * untouched after a refused argument, empty after running out of memory.
 */
#include "profile_fixture.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

using volprofile::BuildRowGrid;
using volprofile::kMaxGridRows;

namespace {

// Both edges are inclusive, so a row of 10 ticks starting at 10 has high 19. In the rows
// BuildRowGrid lays out here, price repeats the low edge.
struct Row {
  int price, low, high;
  double volume;
  // Volumes are compared exactly. That holds because the sums compared here are of small whole
  // numbers, which a double represents without rounding.
  bool operator==(const Row &o) const {
    return price == o.price && low == o.low && high == o.high &&
           volume == o.volume;
  }
};

// Lets gtest print the rows of a failed comparison in readable form instead of as raw bytes.
std::ostream &operator<<(std::ostream &out, const Row &row) {
  return out << "{" << row.price << " " << row.low << ".." << row.high << " "
             << row.volume << "}";
}

// Copies the values out, so the result outlives the grid, which is a local in Grid.
std::vector<Row> RowsOf(CSessionArray &grid) {
  std::vector<Row> rows;
  for (int i = 0; i < grid.fnGetSize(); ++i) {
    const CSession &s = grid.fnGetSession(i);
    rows.push_back({s.m_nPrice, s.m_nLow, s.m_nHigh, s.m_dVolume});
  }
  return rows;
}

std::vector<Row> Grid(CSessionArray &profile, int ticksPerRow) {
  CSessionArray grid;
  BuildRowGrid(profile, ticksPerRow, grid);
  return RowsOf(grid);
}

} // namespace

TEST(RowGrid, KeepsEmptyRowsAndGivesEachRowItsEdges) {
  auto profile = MakeProfile({{3, 1}, {7, 2}, {12, 4}, {31, 1}});
  // Levels 3 and 7 share the row of 0 (1 + 2 = 3), 12 falls in the row of 10 and 31 in the row of
  // 30. Nothing trades from 20 to 29, yet that row stays, with volume 0.
  EXPECT_EQ(
      Grid(*profile, 10),
      (std::vector<Row>{
          {0, 0, 9, 3}, {10, 10, 19, 4}, {20, 20, 29, 0}, {30, 30, 39, 1}}));
  // One tick per row: every price between the lowest and the highest.
  auto ticks = MakeProfile({{5, 1}, {8, 2}});
  EXPECT_EQ(Grid(*ticks, 1),
            (std::vector<Row>{
                {5, 5, 5, 1}, {6, 6, 6, 0}, {7, 7, 7, 0}, {8, 8, 8, 2}}));
  // A single level is a single row.
  auto one = MakeProfile({{44, 6}});
  // 44 / 20 floors to 2, so the row starts at 40 and ends at 59.
  EXPECT_EQ(Grid(*one, 20), (std::vector<Row>{{40, 40, 59, 6}}));
}

TEST(RowGrid, AlignsBelowZeroByFloorDivision) {
  // -11 is in the row starting at -20 and -1 in the one starting at -10, not
  // in the row of 0 as division toward zero would put them.
  auto profile = MakeProfile({{-11, 1}, {-10, 2}, {-1, 3}, {0, 4}, {5, 1}});
  // -10 and -1 share a row (2 + 3 = 5), as do 0 and 5 (4 + 1 = 5).
  EXPECT_EQ(
      Grid(*profile, 10),
      (std::vector<Row>{{-20, -20, -11, 1}, {-10, -10, -1, 5}, {0, 0, 9, 5}}));
}

TEST(RowGrid, PlacesALevelByItsPriceNotItsRange) {
  // A bar's level: price 15, range -100 to 100. Its range does not widen the
  // grid, and the row's edges are the row's, not the bar's.
  CSessionArray profile;
  // The arguments are price, high, low and volume.
  profile.fnAddRange(15, 100, -100, 3);
  profile.fnAddRange(27, 27, 27, 1);
  EXPECT_EQ(Grid(profile, 10),
            (std::vector<Row>{{10, 10, 19, 3}, {20, 20, 29, 1}}));
}

// The grid against a plain reference: a map from each row's start to the sum
// of its levels, filled in with empty rows.
TEST(RowGrid, MatchesAPlainRowByRowSum) {
  // A fixed seed gives the same trials on every run, so a failing trial number can be reproduced.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so they are shifted out before
    // the modulo.
    return static_cast<int>((seed >> 8) % 1000);
  };
  for (int trial = 0; trial < 200; ++trial) {
    const int ticksPerRow = 1 + trial % 13;
    std::map<int, double> levels;
    const int count = 1 + next() % 30;
    for (int i = 0; i < count; ++i) {
      // Prices run from -150 to 149. A price drawn twice adds to its entry, and the map keeps
      // prices ascending, which gives the merged form BuildRowGrid requires.
      levels[next() % 300 - 150] += next() % 7; // some volumes 0
    }
    std::vector<std::pair<int, double>> merged(levels.begin(), levels.end());
    auto profile = MakeProfile(merged);

    std::map<long long, double> sums;
    for (const auto &level : merged) {
      // Integer division would truncate toward zero. With 3 ticks per row, -7 must floor to -3 and
      // so to the row of -9, not -6.
      sums[static_cast<long long>(
               std::floor(static_cast<double>(level.first) / ticksPerRow)) *
           ticksPerRow] += level.second;
    }
    std::vector<Row> expected;
    // Both ends are multiples of ticksPerRow, so the steps land exactly on the last row. The map
    // holds at least one entry because count is at least 1.
    for (long long row = sums.begin()->first; row <= sums.rbegin()->first;
         row += ticksPerRow) {
      const auto found = sums.find(row);
      expected.push_back({static_cast<int>(row), static_cast<int>(row),
                          static_cast<int>(row + ticksPerRow - 1),
                          found == sums.end() ? 0.0 : found->second});
    }
    EXPECT_EQ(Grid(*profile, ticksPerRow), expected)
        << "trial " << trial << ", " << ticksPerRow << " ticks per row";
  }
}

TEST(RowGrid, ReachesTheEndsOfThePriceRangeWithoutWrapping) {
  // Rows of a power of two end exactly at INT_MAX and start at INT_MIN.
  auto ends = MakeProfile({{INT_MIN, 1}, {INT_MAX, 2}});
  // Four rows of 2^30 prices cover all 2^32 int values.
  EXPECT_EQ(Grid(*ends, 1 << 30),
            (std::vector<Row>{{INT_MIN, INT_MIN, -(1 << 30) - 1, 1},
                              {-(1 << 30), -(1 << 30), -1, 0},
                              {0, 0, (1 << 30) - 1, 0},
                              {1 << 30, 1 << 30, INT_MAX, 2}}));
  auto top = MakeProfile({{INT_MAX - 1, 1}, {INT_MAX, 2}});
  // The last row starts at INT_MAX, so the start of a further row would not fit an int.
  EXPECT_EQ(Grid(*top, 1),
            (std::vector<Row>{{INT_MAX - 1, INT_MAX - 1, INT_MAX - 1, 1},
                              {INT_MAX, INT_MAX, INT_MAX, 2}}));
  // INT_MAX - 1 is even, so a row of 2 starts there and ends exactly at INT_MAX.
  EXPECT_EQ(Grid(*top, 2),
            (std::vector<Row>{{INT_MAX - 1, INT_MAX - 1, INT_MAX, 3}}));
}

TEST(RowGrid, RefusesWhatItCannotLayOutLeavingTheGridAsItWas) {
  struct Case {
    const char *name;
    std::vector<std::pair<int, double>> levels;
    int ticksPerRow;
    int maxRows;
  };
  const double nan = std::nan("");
  // Two finite volumes of DBL_MAX sum to infinity, so the overflow appears only once the row is
  // added up. Prices 0 to 40 in rows of 10 make 5 rows against a cap of 4, and 0 to kMaxGridRows
  // one by one makes kMaxGridRows + 1.
  const Case cases[] = {
      {"row height 0", {{1, 1}}, 0, kMaxGridRows},
      {"negative row height", {{1, 1}}, -10, kMaxGridRows},
      {"cap 0", {{1, 1}}, 1, 0},
      {"cap above the maximum", {{1, 1}}, 1, kMaxGridRows + 1},
      {"empty profile", {}, 1, kMaxGridRows},
      {"not ascending", {{2, 1}, {1, 1}}, 1, kMaxGridRows},
      {"not merged", {{2, 1}, {2, 1}}, 1, kMaxGridRows},
      {"negative volume", {{1, 1}, {2, -1}}, 1, kMaxGridRows},
      {"nan volume", {{1, nan}}, 1, kMaxGridRows},
      {"row sum overflows", {{0, DBL_MAX}, {1, DBL_MAX}}, 2, kMaxGridRows},
      // The last row would end at 2147483649.
      {"high edge above INT_MAX", {{INT_MAX, 1}}, 10, kMaxGridRows},
      // The first row would start at -2147483649.
      {"low edge below INT_MIN", {{INT_MIN, 1}}, 3, kMaxGridRows},
      // 2^31 and 2^32 rows: refused before any allocation.
      {"hostile span", {{0, 1}, {INT_MAX, 1}}, 1, kMaxGridRows},
      {"whole int range", {{INT_MIN, 1}, {INT_MAX, 1}}, 1, kMaxGridRows},
      {"one row past the maximum",
       {{0, 1}, {kMaxGridRows, 1}},
       1,
       kMaxGridRows},
      {"one row past the cap", {{0, 1}, {40, 1}}, 10, 4},
  };
  for (const Case &c : cases) {
    auto profile = MakeProfile(c.levels);
    CSessionArray grid;
    // A level already in the grid tells an untouched grid from one that was cleared.
    grid.fnAddTick(77, 7);
    // Read after the set-up, so that only requests made by the refused call can change the count.
    const auto requestsBefore = volprofile::GetAllocationCounters().requests;
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      BuildRowGrid(*profile, c.ticksPerRow, grid, c.maxRows);
    })) << c.name;
    EXPECT_EQ(volprofile::GetAllocationCounters().requests, requestsBefore)
        << c.name;
    EXPECT_EQ(RowsOf(grid), (std::vector<Row>{{77, 77, 77, 7}})) << c.name;
  }
  // The grid cannot be the profile it is built from.
  auto profile = MakeProfile({{1, 1}});
  EXPECT_TRUE(
      Raises<CInvalidArgException>([&] { BuildRowGrid(*profile, 1, *profile); }));
}

TEST(RowGrid, BuildsUpToItsCapExactly) {
  // 0 to 39 in rows of 10 is exactly 4 rows, the cap passed below.
  auto capped = MakeProfile({{0, 1}, {39, 1}});
  CSessionArray grid;
  BuildRowGrid(*capped, 10, grid, 4);
  EXPECT_EQ(grid.fnGetSize(), 4);
  auto widest = MakeProfile({{0, 1}, {kMaxGridRows - 1, 1}});
  BuildRowGrid(*widest, 1, grid);
  EXPECT_EQ(grid.fnGetSize(), kMaxGridRows);
  EXPECT_EQ(grid.fnGetSession(kMaxGridRows - 1).m_dVolume, 1.0);
}

// Moves the failure point one allocation further each round and stops at the first build that
// succeeds, so each failing point before it is checked.
TEST(RowGrid, LeavesTheGridEmptyWhenItCannotGrow) {
  auto profile = MakeProfileFrom(0, std::vector<double>(200, 1.0));
  int failures = 0;
  for (long long k = 0;; ++k) {
    CSessionArray grid;
    grid.fnAddTick(77, 7);
    bool memory = false;
    // Armed only after the grid has its level, and cleared before the expectations, so that
    // neither the set-up nor the checks meet the failure.
    volprofile::FailAllocationAfter(k, true);
    try {
      BuildRowGrid(*profile, 3, grid);
    } catch (CMemoryException *e) {
      // MFC throws exceptions by pointer, and the handler that does not rethrow must delete them.
      e->Delete();
      memory = true;
    }
    volprofile::ClearAllocationFailure();
    if (!memory) {
      // Prices 0 to 199 in rows of 3 end with the row of 198, and 198 / 3 + 1 = 67.
      EXPECT_EQ(grid.fnGetSize(), 67) << "k = " << k;
      break;
    }
    ++failures;
    // Unlike a refused argument, a failed allocation costs the grid its old level at 77.
    EXPECT_EQ(grid.fnGetSize(), 0) << "k = " << k;
  }
  // Without this the test would pass even if no allocation ever failed, since the first round
  // would end the loop.
  EXPECT_GT(failures, 0);
}
