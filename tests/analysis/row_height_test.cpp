#include "profile_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using volprofile::BuildRowGrid;
using volprofile::ChooseDefaultRowHeight;
using volprofile::ChooseRowHeight;
using volprofile::kDefaultMaxRows;

namespace {

long long Floor(long long a, long long b) {
  return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}

// The rows of height k covering low to high, or -1 when an edge leaves the
// int range; by definition, with no shortcut.
long long RowsOrUnusable(long long low, long long high, long long k) {
  const long long first = Floor(low, k) * k;
  const long long last = Floor(high, k) * k;
  if (first < INT_MIN || last + k - 1 > INT_MAX) {
    return -1;
  }
  return (last - first) / k + 1;
}

// The plain search: every height from 1 up to `limit`; 0 when none fits.
int SmallestHeightByTrial(int low, int high, int rows, long long limit) {
  for (long long k = 1; k <= limit; ++k) {
    const long long count = RowsOrUnusable(low, high, k);
    if (count != -1 && count <= rows) {
      return static_cast<int>(k);
    }
  }
  return 0;
}

// The rows BuildRowGrid lays out for a profile reaching from low to high.
int GridRows(int low, int high, int ticksPerRow) {
  auto profile = low == high ? MakeProfile({{low, 1}})
                             : MakeProfile({{low, 1}, {high, 1}});
  CSessionArray grid;
  BuildRowGrid(*profile, ticksPerRow, grid);
  return grid.fnGetSize();
}

} // namespace

TEST(RowHeight, IsTheSmallestThatCoversTheRangeInAtMostNRows) {
  struct Case {
    const char *name;
    int low, high, rows;
    int height, gridRows;
  };
  const Case cases[] = {
      {"range shorter than N: one tick per row", 0, 9, 20, 1, 10},
      {"single price", 42, 42, 5, 1, 1},
      {"exact fit in ticks", 0, 9, 10, 1, 10},
      {"one tick too many for 1", 0, 9, 9, 2, 5},
      {"exact fit in rows of 10", 0, 99, 10, 10, 10},
      // 1 to 100 in rows of 10 is 11 rows (0, 10, ..., 100): one too many.
      {"alignment costs a row", 1, 100, 10, 11, 10},
      {"one tick past rows of 10", 0, 100, 10, 11, 10},
      {"fewer rows than asked", 0, 9, 6, 2, 5},
      // K = 5 gives 2 rows, 6 to 14 each give 2 or 3: the smallest is 5.
      {"aligned height", 5, 14, 2, 5, 2},
      // One row needs floor(14/K) == floor(5/K): K = 15, not 10 to 14.
      {"not monotone: one row", 5, 14, 1, 15, 1},
      {"row aligned below the range", 8, 13, 1, 7, 1},
      {"negative prices in one row", -10, -1, 1, 10, 1},
      {"negative prices off by one", -11, -2, 1, 11, 1},
      {"across zero", -5, 4, 2, 5, 2},
      {"across zero, unequal sides", -3, 2, 3, 3, 2},
      {"top tick", INT_MAX, INT_MAX, 1, 1, 1},
      // A row that reaches INT_MAX must end there: its height is a power of
      // two.
      {"top of the range", INT_MAX - 9, INT_MAX, 1, 16, 1},
      {"bottom of the range", INT_MIN, INT_MIN + 9, 1, 16, 1},
      {"half the range", 0, INT_MAX, 2, 1 << 30, 2},
      {"all but the top tick in one row", 0, INT_MAX - 1, 1, INT_MAX, 1},
      {"whole int range in four", INT_MIN, INT_MAX, 4, 1 << 30, 4},
  };
  for (const Case &c : cases) {
    const int height = ChooseRowHeight(c.low, c.high, c.rows);
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_EQ(GridRows(c.low, c.high, height), c.gridRows) << c.name;
  }
}

TEST(RowHeight, RefusesWhenNoHeightGivesSoFewRows) {
  struct Case {
    const char *name;
    int low, high, rows;
  };
  const Case cases[] = {
      {"no rows", 0, 9, 0},
      {"negative rows", 0, 9, -3},
      {"range upside down", 10, 9, 5},
      // Zero starts a row whatever the height.
      {"one row across zero", -1, 0, 1},
      {"one row from 0 to INT_MAX", 0, INT_MAX, 1},
      {"whole int range in two", INT_MIN, INT_MAX, 2},
      // Every height short of 2^31 gives 4 rows (-2, -1, 0, 1).
      {"whole int range in three", INT_MIN, INT_MAX, 3},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      ChooseRowHeight(c.low, c.high, c.rows);
    })) << c.name;
  }
}

// The stepping search against trying every height, on small ranges around
// zero and near both ends of the int range, where the usable heights are few.
TEST(RowHeight, MatchesTryingEveryHeight) {
  struct Window {
    long long base;
    int from, to; // offsets of the prices tried
  };
  const Window windows[] = {
      {0, -40, 40}, {INT_MAX, -60, 0}, {INT_MIN, 0, 60}, {1000000, -30, 30}};
  for (const Window &w : windows) {
    for (int a = w.from; a <= w.to; a += 3) {
      for (int b = a; b <= w.to; b += 4) {
        const int low = static_cast<int>(w.base + a);
        const int high = static_cast<int>(w.base + b);
        for (int rows = 1; rows <= 12; ++rows) {
          // Around zero no answer within 2^11 means none at all: past 40
          // the row count no longer changes. Elsewhere the answer may lie
          // beyond the trial, and only the answers within it are compared.
          const int expected = SmallestHeightByTrial(low, high, rows, 1 << 11);
          if (w.base != 0 && expected == 0) {
            continue;
          }
          SCOPED_TRACE(testing::Message()
                       << low << ".." << high << " in " << rows << " rows");
          if (expected == 0) {
            EXPECT_TRUE(Raises<CInvalidArgException>(
                [&] { ChooseRowHeight(low, high, rows); }));
          } else {
            EXPECT_EQ(ChooseRowHeight(low, high, rows), expected);
          }
        }
      }
    }
  }
}

TEST(DefaultRowHeight, IsTheSmallestOneTwoFiveStepGivingAtMostAHundredRows) {
  struct Case {
    const char *name;
    int low, high;
    int height, gridRows;
  };
  const Case cases[] = {
      {"a hundred ticks keep one row per tick", 0, 99, 1, 100},
      {"one tick more", 0, 100, 2, 51},
      {"200 ticks in rows of 2", 0, 199, 2, 100},
      // 1 to 200 in rows of 2 is 101 rows: the next step, 5, is taken.
      {"alignment costs a step", 1, 200, 5, 41},
      // 1,030 one-cent rows become 52 rows of 0.20.
      {"a thousand cents", 0, 1029, 20, 52},
      {"negative prices", -50, 49, 1, 100},
      {"negative prices past 100", -51, 49, 2, 51},
      {"single price", 7, 7, 1, 1},
      // No step of 1-2-5 beyond 2 divides 2^31, so rows up to INT_MAX fall
      // back on the smallest height that fits: 2^25, 64 rows.
      {"up to INT_MAX", 0, INT_MAX, 1 << 25, 64},
      {"whole int range", INT_MIN, INT_MAX, 1 << 26, 64},
  };
  for (const Case &c : cases) {
    const int height = ChooseDefaultRowHeight(c.low, c.high);
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_EQ(GridRows(c.low, c.high, height), c.gridRows) << c.name;
  }
  EXPECT_TRUE(Raises<CInvalidArgException>([] { ChooseDefaultRowHeight(1, 0); }));
}

TEST(DefaultRowHeight, GivesFortyToAHundredRowsPastAHundredTicks) {
  for (long long start : {0LL, -777LL, 123456LL}) {
    for (long long ticks = 101; ticks <= 3000000; ticks += ticks / 7 + 1) {
      const int low = static_cast<int>(start);
      const int high = static_cast<int>(start + ticks - 1);
      const int height = ChooseDefaultRowHeight(low, high);
      long long step = height;
      while (step % 10 == 0) {
        step /= 10;
      }
      EXPECT_TRUE(step == 1 || step == 2 || step == 5) << height;
      const long long rows = RowsOrUnusable(low, high, height);
      EXPECT_GE(rows, 40) << low << ".." << high;
      EXPECT_LE(rows, kDefaultMaxRows) << low << ".." << high;
    }
  }
}
