#include "profile_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using volprofile::BuildRowGrid;
using volprofile::CGridValueArea;
using volprofile::ChooseRowHeight;
using volprofile::CValueArea;
using volprofile::FindGridValueArea;
using volprofile::FindValueArea;
using volprofile::ValueAreaStep;

namespace {

struct Expected {
  int first, last; // row positions of the area
  double volume;   // its volume
  int low, high;   // its edges
  int poc;         // the point of control's row position
  int pocLow, pocHigh;
};

// The value area of the grid of ticksPerRow ticks built from the levels.
CGridValueArea AreaOnGrid(const std::vector<std::pair<int, double>> &levels,
                          int ticksPerRow, double share = 70.0,
                          ValueAreaStep step = ValueAreaStep::kOneRow) {
  auto profile = MakeProfile(levels);
  CSessionArray grid;
  BuildRowGrid(*profile, ticksPerRow, grid);
  return FindGridValueArea(grid, ticksPerRow, share, step);
}

void ExpectArea(const CGridValueArea &got, const Expected &want,
                int ticksPerRow, const char *name) {
  EXPECT_EQ(got.m_area.m_nFirst, want.first) << name;
  EXPECT_EQ(got.m_area.m_nLast, want.last) << name;
  EXPECT_EQ(got.m_area.m_dVolume, want.volume) << name;
  EXPECT_EQ(got.m_nLowEdge, want.low) << name;
  EXPECT_EQ(got.m_nHighEdge, want.high) << name;
  EXPECT_EQ(got.m_area.m_nPointOfControl, want.poc) << name;
  EXPECT_EQ(got.m_nPointOfControlLow, want.pocLow) << name;
  EXPECT_EQ(got.m_nPointOfControlHigh, want.pocHigh) << name;
  // The labels keep their meaning: the low edges of the end rows.
  EXPECT_EQ(got.m_area.m_nLowPrice, want.low) << name;
  EXPECT_EQ(got.m_area.m_nHighPrice, want.high - ticksPerRow + 1) << name;
}

} // namespace

// Closes grouped into $10 rows (one tick a dollar) with no close in the 150
// row. Row volumes: 100:2 110:3 120:4 130:6 140:9 150:0 160:8 170:5 180:3
// 190:1, total 41, 70% is 28.7.
TEST(GridValueArea, StepsOntoAnEmptyRowInsteadOfAcrossIt) {
  const std::vector<std::pair<int, double>> closes = {
      {105, 2}, {112, 1}, {118, 2}, {125, 4}, {131, 2}, {136, 4}, {141, 4},
      {147, 5}, {163, 8}, {170, 3}, {179, 2}, {184, 3}, {199, 1}};
  // Grouped rows without the empty one, as the rows were built before: from
  // 140 the area takes 160 (8 against 130's 6), 130, 170 and 120: 120-170.
  auto gapped = MakeProfile({{100, 2},
                             {110, 3},
                             {120, 4},
                             {130, 6},
                             {140, 9},
                             {160, 8},
                             {170, 5},
                             {180, 3},
                             {190, 1}});
  const CValueArea before = FindValueArea(*gapped);
  EXPECT_EQ(before.m_nLowPrice, 120);
  EXPECT_EQ(before.m_nHighPrice, 170);
  // On the grid the 150 row offers 0 above: 130, 120, 110 and 100 come in
  // below, then 150 and 160 above (32 of 41): 100-169.
  ExpectArea(AreaOnGrid(closes, 10), {0, 6, 32, 100, 169, 4, 140, 149}, 10,
             "$10 rows");

  // One row per tick with no trade at 11: rows 10:4 11:0 12:6 13:9 14:3,
  // 70% of 22 is 15.4. From 13: 12 (6 against 3), then 14 (3 against 0).
  // Without the empty row 10's 4 would have outweighed 14's 3: 10-13.
  const std::vector<std::pair<int, double>> ticks = {
      {10, 4}, {12, 6}, {13, 9}, {14, 3}};
  const CValueArea gappedTicks = FindValueArea(*MakeProfile(ticks));
  EXPECT_EQ(gappedTicks.m_nLowPrice, 10);
  ExpectArea(AreaOnGrid(ticks, 1), {2, 4, 18, 12, 14, 3, 13, 13}, 1,
             "one tick per row");
}

// Cents, rows of 10: rows 2710:1 2720:3 2730:10 2740:2 2750:1. 70% of 17 is
// 11.9: the point of control and 2720 (3 against 2) hold 13.
TEST(GridValueArea, GivesTheEdgesOfItsRowsNotTheirLabels) {
  const CGridValueArea area = AreaOnGrid(
      {{2712, 1}, {2725, 3}, {2731, 6}, {2738, 4}, {2744, 2}, {2756, 1}}, 10);
  // 27.20 to 27.39: the high is the high edge of the 27.30 row.
  ExpectArea(area, {1, 2, 13, 2720, 2739, 2, 2730, 2739}, 10, "cents");
}

TEST(GridValueArea, MatchesHandWorkedGrids) {
  const ValueAreaStep two = ValueAreaStep::kTwoRows;
  struct Case {
    const char *name;
    std::vector<std::pair<int, double>> levels;
    int ticksPerRow;
    double share;
    ValueAreaStep step;
    Expected expected;
  };
  const Case cases[] = {
      // Rows 0:5 5:0 10:10 15:3 20:2, 70% of 20 is 14. The empty row below
      // the point of control offers 0: 15 then 20 come in, not 0's 5.
      {"empty row next to the point of control",
       {{1, 5}, {12, 10}, {16, 3}, {24, 2}},
       5,
       70,
       ValueAreaStep::kOneRow,
       {2, 4, 15, 10, 24, 2, 10, 14}},
      // Rows 0:1 10:0 20:6 30:0 40:3, 70% of 10 is 7. Both empty sides are
      // taken together, then 40 (3 against 1): the area starts at an empty
      // row's low edge.
      {"empty rows at the boundary",
       {{3, 1}, {25, 6}, {47, 3}},
       10,
       70,
       ValueAreaStep::kOneRow,
       {1, 4, 9, 10, 49, 2, 20, 29}},
      // Rows 0:5 10:0 20:2 30:10 40:3 50:3, 70% of 23 is 16.1. Two rows:
      // 40+50 (6) against 20+10 (2), then 20 and the empty 10 (nothing left
      // above); the empty row is one of the two, so 0 stays out.
      {"two rows count an empty row",
       {{0, 5}, {22, 2}, {35, 10}, {41, 3}, {58, 3}},
       10,
       70,
       two,
       {1, 5, 18, 10, 59, 3, 30, 39}},
      // Rows 0:5 10:1 20:5 30:1; middle of 0-39 is 19.5: 20's middle 24.5
      // is nearer than 0's 4.5.
      {"tie: nearest the middle",
       {{0, 5}, {10, 1}, {20, 5}, {30, 1}},
       10,
       20,
       ValueAreaStep::kOneRow,
       {2, 2, 5, 20, 29, 2, 20, 29}},
      // Rows 0:1 10:5 20:5 30:1: middles 14.5 and 24.5 are equally near.
      {"tie: equally near takes the lower",
       {{0, 1}, {10, 5}, {20, 5}, {30, 1}},
       10,
       30,
       ValueAreaStep::kOneRow,
       {1, 1, 5, 10, 19, 1, 10, 19}},
      // Rows 0:5 10:5 20:0 30:0 (a level of volume 0 at 39): the middle of
      // 0-39 is 19.5, so 10 (middle 14.5) beats 0 (4.5). Without the empty
      // rows the two would tie at equal distance and 0 would win.
      {"tie: empty end rows move the middle",
       {{0, 5}, {15, 5}, {39, 0}},
       10,
       40,
       ValueAreaStep::kOneRow,
       {1, 1, 5, 10, 19, 1, 10, 19}},
  };
  for (const Case &c : cases) {
    ExpectArea(AreaOnGrid(c.levels, c.ticksPerRow, c.share, c.step), c.expected,
               c.ticksPerRow, c.name);
  }
}

// Bars of a day's closes in cents, shaped like a market: a drifting walk with
// busier prices near where it spends its time.
TEST(GridValueArea, RowsForNRowsAreEqualContiguousAndHoldAllTheVolume) {
  CSessionArray profile;
  std::uint32_t seed = 2024;
  int close = 18590;
  double total = 0;
  for (int bar = 0; bar < 2000; ++bar) {
    seed = seed * 1664525u + 1013904223u;
    close += static_cast<int>((seed >> 16) % 41) - 20;
    const double volume = 100 + (seed >> 20) % 900;
    profile.fnAddRange(close, close + 15, close - 15, volume);
    total += volume;
  }
  profile.fnSortAndMerge();
  const int n = profile.fnGetSize();
  const int low = profile.fnGetSession(0).m_nPrice;
  const int high = profile.fnGetSession(n - 1).m_nPrice;

  for (int rows : {24, 50, 7}) {
    SCOPED_TRACE(rows);
    const int height = ChooseRowHeight(low, high, rows);
    CSessionArray grid;
    BuildRowGrid(profile, height, grid);
    ASSERT_LE(grid.fnGetSize(), rows);
    double sum = 0;
    for (int i = 0; i < grid.fnGetSize(); ++i) {
      const CSession &row = grid.fnGetSession(i);
      EXPECT_EQ(row.m_nHigh - row.m_nLow + 1, height);
      EXPECT_EQ(row.m_nPrice, row.m_nLow);
      if (i > 0) {
        EXPECT_EQ(row.m_nLow, grid.fnGetSession(i - 1).m_nHigh + 1);
      }
      sum += row.m_dVolume;
    }
    EXPECT_LE(grid.fnGetSession(0).m_nLow, low);
    EXPECT_GE(grid.fnGetSession(grid.fnGetSize() - 1).m_nHigh, high);
    EXPECT_EQ(sum, total); // whole-number volumes add exactly
    const CGridValueArea area = FindGridValueArea(grid, height);
    EXPECT_EQ(area.m_nHighEdge - area.m_nLowEdge + 1,
              area.m_area.GetLevelCount() * height);
  }

  // The shrink, by contrast, leaves levels unequal distances apart.
  CSessionArray shrunk;
  shrunk.fnAppendArray(profile);
  shrunk.fnShrink(24);
  bool unequal = false;
  for (int i = 2; i < shrunk.fnGetSize(); ++i) {
    unequal |=
        shrunk.fnGetSession(i).m_nPrice - shrunk.fnGetSession(i - 1).m_nPrice !=
        shrunk.fnGetSession(1).m_nPrice - shrunk.fnGetSession(0).m_nPrice;
  }
  EXPECT_TRUE(unequal);
}

TEST(GridValueArea, RefusesLevelsThatAreNotAGridOfTheRowHeight) {
  struct Case {
    const char *name;
    std::vector<std::pair<int, double>> levels;
    int ticksPerRow;
  };
  const Case cases[] = {
      {"row height 0", {{0, 1}}, 0},
      {"empty", {}, 10},
      {"a gap", {{0, 1}, {10, 1}, {30, 1}}, 10},
      {"rows of another height", {{0, 1}, {10, 1}, {20, 1}}, 5},
      {"first row not aligned", {{5, 1}, {15, 1}}, 10},
      {"not aligned below zero", {{-5, 1}, {5, 1}}, 10},
      {"last row ends above INT_MAX", {{INT_MAX - 7, 1}}, 10},
      {"no volume", {{0, 0}, {10, 0}}, 10},
  };
  for (const Case &c : cases) {
    auto grid = MakeProfile(c.levels);
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      FindGridValueArea(*grid, c.ticksPerRow);
    })) << c.name;
  }
  // A grid whose last row ends exactly at INT_MAX is read.
  auto top = MakeProfile({{INT_MAX - 15, 0}, {INT_MAX - 7, 3}});
  const CGridValueArea area = FindGridValueArea(*top, 8);
  EXPECT_EQ(area.m_nHighEdge, INT_MAX);
  EXPECT_EQ(area.m_nPointOfControlLow, INT_MAX - 7);
}
