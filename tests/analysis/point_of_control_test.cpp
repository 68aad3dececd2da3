/*
 * Checks which level FindPointOfControl picks, how it settles equal volumes and which profiles it
 * refuses. The expected value is an index into the levels, not a price. MakeProfile and
 * MakeProfileFrom add levels in the order given, so the refusal cases can hold unsorted or
 * repeated prices.
 */
#include "profile_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using volprofile::FindPointOfControl;

TEST(PointOfControl, IsTheLevelOfLargestVolume) {
  // The largest volume, 5, is at price 11, which is index 1.
  EXPECT_EQ(FindPointOfControl(*MakeProfileFrom(10, {1, 5, 3})), 1);
  EXPECT_EQ(FindPointOfControl(*MakeProfileFrom(10, {7})), 0);
  EXPECT_EQ(FindPointOfControl(*MakeProfileFrom(10, {0, 0, 4})), 2);
}

struct TieCase {
  const char *name;
  std::vector<std::pair<int, double>> levels;
  int expected;
};

TEST(PointOfControl, TiesGoToTheLevelNearestTheMiddleThenTheLowerPrice) {
  // The negative prices have their middle at -2, so -3 and -1 tie and the lower wins. With the
  // extreme prices the middle is -0.5 and 5 is nearest, though the span of the ends does not fit
  // an int.
  const TieCase cases[] = {
      // Middle 13: the later tie at 14 is nearer than the first at 10.
      {"nearer middle wins over first",
       {{10, 5}, {11, 1}, {12, 1}, {13, 1}, {14, 5}, {15, 1}, {16, 1}},
       4},
      // Middle 11.5: 11 and 12 are equally near, the lower price wins.
      {"equal distance takes lower", {{10, 1}, {11, 5}, {12, 5}, {13, 1}}, 1},
      // Middle of the prices is 10, not the middle position: 2 is nearest.
      {"middle of prices, not of positions",
       {{0, 5}, {1, 1}, {2, 5}, {20, 1}},
       2},
      {"negative prices", {{-3, 2}, {-2, 1}, {-1, 2}}, 0},
      {"extreme prices do not overflow",
       {{std::numeric_limits<int>::min(), 3},
        {5, 3},
        {std::numeric_limits<int>::max(), 3}},
       1},
  };
  for (const TieCase &c : cases) {
    EXPECT_EQ(FindPointOfControl(*MakeProfile(c.levels)), c.expected) << c.name;
  }
}

TEST(PointOfControl, RefusesProfilesItCannotReadCorrectly) {
  // Every ordered comparison with NaN is false, so a test for volume < 0 alone would let it
  // through.
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<
      std::pair<const char *, std::vector<std::pair<int, double>>>>
      cases = {
          {"empty", {}},
          {"all zero", {{1, 0}, {2, 0}}},
          {"negative volume", {{1, 5}, {2, -1}}},
          {"nan volume", {{1, 5}, {2, nan}}},
          {"infinite volume", {{1, 5}, {2, inf}}},
          {"not ascending", {{2, 5}, {1, 1}}},
          {"not merged", {{1, 5}, {1, 1}}},
      };
  for (const auto &c : cases) {
    auto profile = MakeProfile(c.second);
    EXPECT_TRUE(Raises<CInvalidArgException>([&] { FindPointOfControl(*profile); }))
        << c.first;
  }
}
