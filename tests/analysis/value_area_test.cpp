#include "profile_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using volprofile::CValueArea;
using volprofile::FindValueArea;
using volprofile::ValueAreaStep;
using volprofile::ValueAreaTie;

namespace {

struct AreaCase {
  const char *name;
  std::vector<double> volumes; // at prices 1, 2, 3, ...
  double share;
  ValueAreaStep step;
  int first, last;
  double volume;
  ValueAreaTie tie = ValueAreaTie::kBothSides;
};

} // namespace

TEST(ValueArea, GrowsFromThePointOfControlTowardTheHeavierSide) {
  const ValueAreaStep one = ValueAreaStep::kOneRow;
  const ValueAreaStep two = ValueAreaStep::kTwoRows;
  const AreaCase cases[] = {
      // Total 27, target 18.9: 10, then 6 below (16), then 4 above (20).
      {"one row", {1, 2, 6, 10, 4, 3, 1}, 70, one, 2, 4, 20},
      // Two rows: 6+2 below beats 4+3 above (18), then 4+3 above beat the one
      // row left below (25).
      {"two rows", {1, 2, 6, 10, 4, 3, 1}, 70, two, 1, 5, 25},
      // Equal sides are taken in the same step.
      {"tie takes both", {1, 3, 10, 3, 1}, 70, one, 1, 3, 16},
      {"tie takes both two rows", {1, 3, 10, 3, 1}, 70, two, 0, 4, 18},
      // Or the side above alone; the side below is compared again next.
      {"tie takes above", {1, 3, 10, 3, 1}, 70, one, 2, 3, 13,
       ValueAreaTie::kAbove},
      {"tie takes above two rows", {1, 3, 10, 3, 1}, 70, two, 2, 4, 14,
       ValueAreaTie::kAbove},
      // 10; 3 = 3: above (13); 3 below beats 2 above (16); 2 = 2: above (18).
      {"ties after a side is taken", {2, 3, 10, 3, 2}, 90, one, 1, 4, 18,
       ValueAreaTie::kAbove},
      // The side below is taken when it holds more, whatever the rule.
      {"no tie", {1, 2, 6, 10, 4, 3, 1}, 70, one, 2, 4, 20,
       ValueAreaTie::kAbove},
      // Point of control at the bottom end: only the upper side grows.
      {"reaches the lower end", {10, 2, 3, 1}, 80, one, 0, 2, 15},
      {"reaches the upper end", {1, 3, 2, 10}, 80, one, 1, 3, 15},
      // Target 8 of 20 is met by the point of control alone.
      {"point of control alone", {2, 4, 8, 4, 2}, 40, one, 2, 2, 8},
      {"whole profile at 100", {0, 5, 0}, 100, one, 0, 2, 5},
      {"single level", {3}, 70, two, 0, 0, 3},
      {"tiny share", {1, 2, 1}, 1e-9, one, 1, 1, 2},
  };
  for (const AreaCase &c : cases) {
    auto profile = MakeProfileFrom(1, c.volumes);
    const CValueArea area = FindValueArea(*profile, c.share, c.step, c.tie);
    double total = 0;
    for (double v : c.volumes) {
      total += v;
    }
    EXPECT_EQ(area.m_nFirst, c.first) << c.name;
    EXPECT_EQ(area.m_nLast, c.last) << c.name;
    EXPECT_EQ(area.m_dVolume, c.volume) << c.name;
    EXPECT_EQ(area.m_dTotalVolume, total) << c.name;
    EXPECT_EQ(area.m_nLowPrice, c.first + 1) << c.name;
    EXPECT_EQ(area.m_nHighPrice, c.last + 1) << c.name;
    EXPECT_EQ(area.GetLevelCount(), c.last - c.first + 1) << c.name;
  }
}

TEST(ValueArea, ReportsPricesOfItsEndLevelsAndThePointOfControl) {
  // Prices are uneven, so they cannot be computed from positions. From 9 at 110, the 6 at 104
  // beats the 2 at 125, giving 15 of 18. A two-row step would also take in 100.
  auto profile = MakeProfile({{100, 1}, {104, 6}, {110, 9}, {125, 2}});
  const CValueArea area = FindValueArea(*profile);
  EXPECT_EQ(area.m_nPointOfControl, 2);
  EXPECT_EQ(area.m_nLowPrice, 104);
  EXPECT_EQ(area.m_nHighPrice, 110);
}

TEST(ValueArea, RefusesSharesOutsideTheRangeAndUnreadableProfiles) {
  auto good = MakeProfileFrom(1, {1, 2, 1});
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // 100 itself is accepted above, so 100.0001 probes just past the limit. NaN fails every ordered
  // comparison, so a plain out-of-range test would let it through.
  for (double share : {0.0, -5.0, 100.0001, nan, inf}) {
    EXPECT_TRUE(Raises<CInvalidArgException>([&] { FindValueArea(*good, share); }))
        << share;
  }
  auto empty = MakeProfile({});
  auto zero = MakeProfileFrom(1, {0, 0});
  auto unsorted = MakeProfile({{3, 1}, {2, 1}});
  // No levels, levels without volume, and prices in descending order.
  for (CSessionArray *profile : {empty.get(), zero.get(), unsorted.get()}) {
    EXPECT_TRUE(Raises<CInvalidArgException>([&] { FindValueArea(*profile); }));
  }
}
