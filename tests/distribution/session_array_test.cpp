// Accumulation, queries and the volume index of CSessionArray.
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/raises.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(SessionArray, NewObjectIsEmptyAndRefusesEveryIndex) {
  SessionArrayProbe profile;
  EXPECT_EQ(profile.fnGetSize(), 0);
  EXPECT_EQ(Bits(profile.fnGetMaxVolume()), Bits(0.0));
  EXPECT_EQ(profile.m_arrVolIndex.m_nDataStartIdx, -1);
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { profile.fnGetSession(0); }));
  EXPECT_TRUE(
      Raises<CInvalidArgException>([&] { profile.fnGetPriceString(0); }));
}

TEST(SessionArray, AddingStoresLevelsAsGivenInArrivalOrder) {
  SessionArrayProbe profile;
  // A tick is stored with its price as high and low as well, as the first expected level shows.
  // The repeated price 5 checks that adding does not merge.
  EXPECT_EQ(profile.fnAddTick(5, 2.0), 1);
  EXPECT_EQ(profile.fnAddRange(5, 4, 6, 1.0), 1); // high below low stays
  EXPECT_EQ(profile.fnAddTick(3, -0.5), 1);
  EXPECT_EQ(profile.fnAddRange(5, 7, 5, kNaN), 1);
  CArray<CSession, CSession &> expected;
  Fill(expected, {CSession(5, 5, 5, 2.0), CSession(5, 4, 6, 1.0),
                  CSession(3, 3, 3, -0.5), CSession(5, 7, 5, kNaN)});
  // The last level has a NaN volume, which is unequal to itself under ==, so this relies on
  // SameLevels accepting a NaN on both sides.
  EXPECT_TRUE(SameLevels(profile.m_arrSession, expected));
}

TEST(SessionArray, AppendCopiesTheOtherLevelsAndRefusesItself) {
  SessionArrayProbe profile;
  SessionArrayProbe other;
  profile.fnAddTick(1, 1.0);
  other.fnAddTick(2, 2.0);
  other.fnAddRange(3, 4, 2, 3.0);

  // Appending an object to itself is refused with 0 and adds nothing, whereas an empty source
  // further down counts as success.
  EXPECT_EQ(profile.fnAppendArray(profile), 0);
  EXPECT_EQ(profile.fnGetSize(), 1);

  SessionArrayProbe empty;
  EXPECT_EQ(profile.fnAppendArray(empty), 1);
  EXPECT_EQ(profile.fnGetSize(), 1);

  EXPECT_EQ(profile.fnAppendArray(other), 1);
  CArray<CSession, CSession &> expected;
  Fill(expected, {CSession(1, 1.0), CSession(2, 2.0), CSession(3, 4, 2, 3.0)});
  EXPECT_TRUE(SameLevels(profile.m_arrSession, expected));
  // The source must keep its own levels, since appending copies them and does not move them.
  EXPECT_EQ(other.fnGetSize(), 2);
}

TEST(SessionArray, AddingReportsAFailedAllocationAsZeroWithNothingChanged) {
  AllocationFailureGuard guard;
  SessionArrayProbe profile;
  profile.fnAddTick(1, 1.0); // the first buffer holds exactly one level
  SessionArrayProbe other;
  other.fnAddTick(2, 2.0);
  CArray<CSession, CSession &> before;
  // This copy needs memory of its own, so it is taken before any failure is set up.
  before.Copy(profile.m_arrSession);

  // The failure is set again before each call, so that each of the three ways of adding is tested
  // on its own. The buffer is full, so adding a level has to allocate.
  volprofile::FailAllocationAfter(0);
  EXPECT_EQ(profile.fnAddTick(7, 7.0), 0);
  volprofile::FailAllocationAfter(0);
  EXPECT_EQ(profile.fnAddRange(7, 8, 6, 7.0), 0);
  volprofile::FailAllocationAfter(0);
  EXPECT_EQ(profile.fnAppendArray(other), 0);
  volprofile::ClearAllocationFailure();
  EXPECT_TRUE(SameLevels(profile.m_arrSession, before));

  // With memory back, the same calls succeed.
  EXPECT_EQ(profile.fnAddTick(7, 7.0), 1);
  EXPECT_EQ(profile.fnAppendArray(other), 1);
  EXPECT_EQ(profile.fnGetSize(), 3);
}

TEST(SessionArray, MaxVolumeIsTheLargestPositiveVolumeOrZero) {
  struct Case {
    std::vector<double> volumes;
    double expected;
  };
  // NaN stands both first and in the middle because a running maximum that started from the first
  // volume would stay NaN, as comparisons with it are false. Lists with no positive volume must
  // give 0.0, not their largest negative value.
  const Case cases[] = {
      {{}, 0.0},           {{-1.0, -2.0}, 0.0},     {{3.0, 7.5, 7.5, 1.0}, 7.5},
      {{kNaN, 2.0}, 2.0},  {{2.0, kNaN, 1.0}, 2.0}, {{-kInf, 0.0}, 0.0},
      {{1.0, kInf}, kInf},
  };
  for (const Case &c : cases) {
    SessionArrayProbe profile;
    for (double volume : c.volumes) {
      profile.fnAddTick(1, volume);
    }
    EXPECT_EQ(Bits(profile.fnGetMaxVolume()), Bits(c.expected))
        << "first volume of " << c.volumes.size();
  }
}

TEST(SessionArray, PriceStringsAreDecimalIntegers) {
  SessionArrayProbe profile;
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so negating
  // that literal would give a wider type.
  profile.fnAddRange(-12, 2147483647, -2147483647 - 1, 1.0);
  EXPECT_STREQ(profile.fnGetPriceString(0), "-12");
  EXPECT_STREQ(profile.fnGetHignString(0), "2147483647");
  EXPECT_STREQ(profile.fnGetLowString(0), "-2147483648");
  // The profile holds one level, so -1 and 1 are the nearest indices on either side of the valid
  // 0.
  for (int index : {-1, 1}) {
    EXPECT_TRUE(
        Raises<CInvalidArgException>([&] { profile.fnGetPriceString(index); }));
    EXPECT_TRUE(
        Raises<CInvalidArgException>([&] { profile.fnGetHignString(index); }));
    EXPECT_TRUE(
        Raises<CInvalidArgException>([&] { profile.fnGetLowString(index); }));
    EXPECT_TRUE(Raises<CInvalidArgException>(
        [&] { profile.fnGetVolumeString(index); }));
    EXPECT_TRUE(
        Raises<CInvalidArgException>([&] { profile.fnGetSession(index); }));
  }
}

TEST(SessionArray, VolumeStringShowsTheTruncatedValueInFull) {
  struct Case {
    double volume;
    const char *expected;
  };
  // Fractions are cut toward zero, so -2.5 gives -2, and -0.4 must lose its sign as well. The
  // values around 2147483647 and -2147483648 check both sides of the int range, where a conversion
  // through int would no longer hold the result. NaN prints without a sign, while infinity keeps
  // its own.
  const Case cases[] = {
      {1234.75, "1234"},
      {-2.5, "-2"},
      {0.4, "0"},
      {-0.4, "0"},
      {-0.0, "0"},
      {2147483647.9, "2147483647"},
      {-2147483648.9, "-2147483648"},
      {2147483648.0, "2147483648"},
      {-2147483649.0, "-2147483649"},
      {5000000000.7, "5000000000"},
      {-5e9, "-5000000000"},
      {1e20, "100000000000000000000"},
      {9007199254740993.0, "9007199254740992"}, // nearest double
      {kNaN, "nan"},
      {-kNaN, "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const Case &c : cases) {
    SessionArrayProbe profile;
    profile.fnAddTick(1, c.volume);
    EXPECT_STREQ(profile.fnGetVolumeString(0), c.expected) << c.volume;
  }

  // The largest double is about 1.8e308, so its integer part has 309 digits, which a short fixed
  // buffer could not hold.
  SessionArrayProbe largest;
  largest.fnAddTick(1, std::numeric_limits<double>::max());
  const std::string digits = largest.fnGetVolumeString(0).GetString();
  EXPECT_EQ(digits.size(), 309u);
  EXPECT_EQ(digits.substr(0, 17), "17976931348623157");
  // Finding no other character rules out a sign, a decimal point and an exponent.
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
}

TEST(SessionArray, RemoveAllEmptiesBothArrays) {
  SessionArrayProbe profile;
  profile.fnAddTick(1, 1.0);
  profile.fnAddTick(2, 2.0);
  profile.DoBuildVolumeIndexArray();
  // A start index other than -1 is set by hand so that the reset by fnRemoveAll can be seen.
  profile.m_arrVolIndex.m_nDataStartIdx = 1;
  profile.fnRemoveAll();
  EXPECT_EQ(profile.fnGetSize(), 0);
  // The null pointer shows that the buffer itself is released, not just the size set to 0.
  EXPECT_EQ(profile.m_arrSession.GetData(), nullptr);
  EXPECT_EQ(profile.m_arrVolIndex.GetSize(), 0);
  // The getter reports 0 while the member holds -1, so both are checked: the internal mark for no
  // start must not reach callers.
  EXPECT_EQ(profile.m_arrVolIndex.fnGetDataStartIdx(), 0);
  EXPECT_EQ(profile.m_arrVolIndex.m_nDataStartIdx, -1);
  // The emptied object must still accept new levels.
  EXPECT_EQ(profile.fnAddTick(3, 3.0), 1);
  EXPECT_EQ(profile.fnGetSize(), 1);
}

TEST(SessionArray, VolumeIndexListsLevelsByVolumeThenPosition) {
  SessionArrayProbe profile;
  // Positions 0 and 2 share volume 5.0, so the order of the result depends on the tie rule, and
  // the 0.0 at the end has to move to the front.
  for (double volume : {5.0, 2.0, 5.0, 0.0}) {
    profile.fnAddTick(1, volume);
  }
  // Building must discard this old start index, which is checked below as -1.
  profile.m_arrVolIndex.m_nDataStartIdx = 2;
  EXPECT_EQ(profile.DoBuildVolumeIndexArray(), 1);
  // Each pair is a volume and the position of its level: the smallest volume comes first, and of
  // the two 5s position 0 comes before 2.
  const std::pair<double, int> expected[] = {{0, 3}, {2, 1}, {5, 0}, {5, 2}};
  ASSERT_EQ(profile.m_arrVolIndex.GetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(profile.m_arrVolIndex.GetAt(i).m_dVolume, expected[i].first);
    EXPECT_EQ(profile.m_arrVolIndex.GetAt(i).m_nIndex, expected[i].second);
  }
  EXPECT_EQ(profile.m_arrVolIndex.m_nDataStartIdx, -1);

  // A snapshot: merging leaves it as it was.
  profile.fnSortAndMerge();
  EXPECT_EQ(profile.m_arrVolIndex.GetSize(), 4);

  SessionArrayProbe empty;
  // Building from no levels is a success with an empty index, not a failure.
  EXPECT_EQ(empty.DoBuildVolumeIndexArray(), 1);
  EXPECT_EQ(empty.m_arrVolIndex.GetSize(), 0);
  EXPECT_EQ(empty.m_arrVolIndex.m_nDataStartIdx, -1);
}

} // namespace
