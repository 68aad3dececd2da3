/*
 * Checks a profile that grows tick by tick against the same ticks laid out in one go. The random
 * test feeds each tick both to CDevelopingProfile and to a plain list, then rebuilds rows and
 * value area from that list and expects equal results at each step. The other tests fix what
 * random walks rarely show: the state after a reset, the limits on rows, prices and volumes, and
 * the arguments refused. A bad tick is refused by a return of 0, while bad levels, grids and
 * constructor arguments raise CInvalidArgException.
 */
#include "profile_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using volprofile::BuildRowGrid;
using volprofile::CDevelopingProfile;
using volprofile::CGridValueArea;
using volprofile::FindGridValueArea;
using volprofile::ValueAreaTie;
using volprofile::ValueAreaStep;

namespace {

// The levels rebuilt from scratch: every tick so far added, sorted and
// merged, laid out as rows, read by FindGridValueArea.
CGridValueArea Rebuilt(const std::vector<std::pair<int, double>> &ticks,
                       int ticksPerRow, double share, ValueAreaStep step,
                       ValueAreaTie tie,
                       CSessionArray &grid) {
  auto profile = MakeProfile(ticks);
  profile->fnSortAndMerge();
  // The row height has to be the one passed on to FindGridValueArea, which refuses a grid whose
  // rows have another height.
  BuildRowGrid(*profile, ticksPerRow, grid);
  return FindGridValueArea(grid, ticksPerRow, share, step, tie);
}

// Volumes are compared exactly, which holds because the random ticks carry small whole volumes:
// their sums are exact in a double in whatever order they are added. First, last and point of
// control are row positions, so they agree only if both grids start at the same row.
void ExpectSame(const CGridValueArea &got, const CGridValueArea &want,
                const std::string &where) {
  EXPECT_EQ(got.m_area.m_nPointOfControl, want.m_area.m_nPointOfControl)
      << where;
  EXPECT_EQ(got.m_area.m_nFirst, want.m_area.m_nFirst) << where;
  EXPECT_EQ(got.m_area.m_nLast, want.m_area.m_nLast) << where;
  EXPECT_EQ(got.m_area.m_nLowPrice, want.m_area.m_nLowPrice) << where;
  EXPECT_EQ(got.m_area.m_nHighPrice, want.m_area.m_nHighPrice) << where;
  EXPECT_EQ(got.m_area.m_dVolume, want.m_area.m_dVolume) << where;
  EXPECT_EQ(got.m_area.m_dTotalVolume, want.m_area.m_dTotalVolume) << where;
  EXPECT_EQ(got.m_nLowEdge, want.m_nLowEdge) << where;
  EXPECT_EQ(got.m_nHighEdge, want.m_nHighEdge) << where;
  EXPECT_EQ(got.m_nPointOfControlLow, want.m_nPointOfControlLow) << where;
  EXPECT_EQ(got.m_nPointOfControlHigh, want.m_nPointOfControlHigh) << where;
}

void ExpectSameRows(CSessionArray &got, CSessionArray &want,
                    const std::string &where) {
  // ASSERT leaves only this helper, before the loop could index past the end of the shorter grid;
  // the calling test goes on.
  ASSERT_EQ(got.fnGetSize(), want.fnGetSize()) << where;
  for (int i = 0; i < got.fnGetSize(); ++i) {
    const CSession &a = got.fnGetSession(i);
    const CSession &b = want.fnGetSession(i);
    EXPECT_EQ(a.m_nPrice, b.m_nPrice) << where << " row " << i;
    EXPECT_EQ(a.m_nHigh, b.m_nHigh) << where << " row " << i;
    EXPECT_EQ(a.m_nLow, b.m_nLow) << where << " row " << i;
    EXPECT_EQ(a.m_dVolume, b.m_dVolume) << where << " row " << i;
  }
}

} // namespace

// After every tick of small random sessions, the developing levels against
// the profile rebuilt from scratch. Whole volumes of 0 to 4 make ties of the
// point of control frequent (also across the middle, as the range widens on
// both sides), and walks that jump make empty rows and growth downward.
TEST(DevelopingProfile, EqualsTheProfileRebuiltAtEachStep) {
  std::mt19937 random(15);
  const ValueAreaStep steps[] = {ValueAreaStep::kOneRow,
                                 ValueAreaStep::kTwoRows};
  for (int trial = 0; trial < 60; ++trial) {
    // The settings repeat every 12 trials, so 60 trials run each combination five times. Trial 5,
    // for example, has rows of 10 ticks, a share of 30, two-row steps and the kBothSides tie.
    const int ticksPerRow = (trial % 3 == 0) ? 1 : (trial % 3 == 1 ? 3 : 10);
    const double share =
        trial % 4 == 0 ? 100.0 : (trial % 4 == 1 ? 30.0 : 70.0);
    const ValueAreaStep step = steps[trial % 2];
    // Ties between the sides are frequent with these volumes: both rules.
    const ValueAreaTie tie =
        trial % 4 < 2 ? ValueAreaTie::kBothSides : ValueAreaTie::kAbove;
    CDevelopingProfile developing(ticksPerRow);
    std::vector<std::pair<int, double>> ticks;
    // The cast comes before the subtraction because random() is unsigned and would wrap instead of
    // going below zero. Starts from -100 to 99 bring in rows on both sides of zero.
    int price = static_cast<int>(random() % 200) - 100;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      price += static_cast<int>(random() % 9) - 4;
      if (random() % 10 == 0) {
        price += static_cast<int>(random() % 61) - 30;
      }
      const double volume = static_cast<double>(random() % 5);
      ticks.emplace_back(price, volume);
      ASSERT_EQ(developing.fnAddTick(price, volume), 1);
      const std::string where =
          "trial " + std::to_string(trial) + " tick " + std::to_string(i);
      CSessionArray want;
      CSessionArray got;
      // Built before the volume check, so laying out rows has to work even while all volumes are
      // still 0.
      developing.fnBuildGrid(got);
      bool positive = false;
      for (const auto &tick : ticks) {
        positive = positive || tick.second > 0;
      }
      if (!positive) {
        // Nothing traded yet: both refuse.
        EXPECT_TRUE(Raises<CInvalidArgException>([&] {
          developing.fnFindLevels(share, step, tie);
        })) << where;
        continue;
      }
      // This call also fills want, which the row comparisons below read.
      const CGridValueArea expected =
          Rebuilt(ticks, ticksPerRow, share, step, tie, want);
      ExpectSame(developing.fnFindLevels(share, step, tie), expected, where);
      ExpectSameRows(got, want, where);
      EXPECT_EQ(developing.fnGetRowCount(), want.fnGetSize()) << where;
    }
  }
}

TEST(DevelopingProfile, StartsAgainAfterRemoveAll) {
  CDevelopingProfile developing(5);
  EXPECT_EQ(developing.fnGetRowCount(), 0);
  ASSERT_EQ(developing.fnAddTick(1000, 7), 1);
  ASSERT_EQ(developing.fnAddTick(-1000, 9), 1);
  // Rows of 5 from -1000 to 1004: (1000 + 1000) / 5 + 1 = 401, nearly all of them empty.
  EXPECT_EQ(developing.fnGetRowCount(), 401);
  developing.fnRemoveAll();
  EXPECT_EQ(developing.fnGetRowCount(), 0);
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { developing.fnFindLevels(); }));
  ASSERT_EQ(developing.fnAddTick(12, 3), 1);
  ASSERT_EQ(developing.fnAddTick(3, 1), 1);
  const CGridValueArea levels = developing.fnFindLevels();
  // 3 falls in row 0-4 and 12 in row 10-14, with the empty row 5-9 between. A leftover from before
  // the reset would show as more rows or a total above 3 + 1.
  EXPECT_EQ(developing.fnGetRowCount(), 3);
  EXPECT_EQ(levels.m_nPointOfControlLow, 10);
  EXPECT_EQ(levels.m_nPointOfControlHigh, 14);
  EXPECT_EQ(levels.m_area.m_dTotalVolume, 4.0);
}

TEST(DevelopingProfile, RefusesWhatAGridCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  CDevelopingProfile developing(10, 100);
  ASSERT_EQ(developing.fnAddTick(500, 2), 1);
  ASSERT_EQ(developing.fnAddTick(520, 1), 1);
  EXPECT_EQ(developing.fnAddTick(510, -1), 0);
  EXPECT_EQ(developing.fnAddTick(510, nan), 0);
  EXPECT_EQ(developing.fnAddTick(510, inf), 0);
  EXPECT_EQ(developing.fnAddTick(1500, 1), 0); // 100 rows: 500 to 1499
  // Reaching down to row -490 from row 520 would take 102 rows, so the limit holds for growth
  // downward too.
  EXPECT_EQ(developing.fnAddTick(-490, 1), 0);
  // A tick of volume 0 still widens the range: row 1390 is the 90th from 500, the count expected
  // below once the refused ticks have added nothing.
  ASSERT_EQ(developing.fnAddTick(1499 - 100, 0), 1);
  // The 3 already held is lost in rounding, so the sum stays finite; a second such volume would
  // overflow to infinity and is refused.
  EXPECT_EQ(developing.fnAddTick(510, std::numeric_limits<double>::max()), 1);
  EXPECT_EQ(developing.fnAddTick(510, std::numeric_limits<double>::max()), 0);
  EXPECT_EQ(developing.fnGetRowCount(), 90);

  // Rows of 10 ticks: the row of INT_MIN would start below it, the row of
  // INT_MAX end above it.
  CDevelopingProfile edges(10);
  EXPECT_EQ(edges.fnAddTick(INT_MIN, 1), 0);
  EXPECT_EQ(edges.fnAddTick(INT_MAX, 1), 0);
  EXPECT_EQ(edges.fnGetRowCount(), 0);
  CDevelopingProfile ticks(1, 1);
  // With one-tick rows the row of INT_MIN starts exactly there and fits; the next price would need
  // a second row, over the limit of 1.
  EXPECT_EQ(ticks.fnAddTick(INT_MIN, 1), 1);
  EXPECT_EQ(ticks.fnAddTick(INT_MIN + 1, 1), 0);

  CDevelopingProfile zero(1);
  ASSERT_EQ(zero.fnAddTick(4, 0), 1);
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { zero.fnFindLevels(); }));
  // This profile holds rows and volume, so only the share can be the reason for refusal.
  EXPECT_TRUE(
      Raises<CInvalidArgException>([&] { developing.fnFindLevels(0); }));
  EXPECT_TRUE(
      Raises<CInvalidArgException>([&] { developing.fnFindLevels(100.5); }));
  CSessionArray grid;
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { edges.fnBuildGrid(grid); }));
  EXPECT_TRUE(Raises<CInvalidArgException>([] { CDevelopingProfile bad(0); }));
  EXPECT_TRUE(
      Raises<CInvalidArgException>([] { CDevelopingProfile bad(1, 0); }));
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [] { CDevelopingProfile bad(1, volprofile::kMaxGridRows + 1); }));
}
