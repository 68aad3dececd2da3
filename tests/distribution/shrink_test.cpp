// Shrinking to a target number of levels, against the scanning procedure.
#include "reference/shrink_reference.h"
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/raises.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

namespace {

// Each ordering comparison with NaN is false, so whether such a level counts as the smallest
// depends on which way round a comparison is written. Both procedures must come to the same
// choice.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The six levels of the worked example.
const std::vector<CSession> kSix = {
    CSession(100, 100, 100, 5), CSession(101, 101, 101, 2),
    CSession(103, 104, 103, 1), CSession(104, 104, 104, 4),
    CSession(106, 106, 105, 3), CSession(110, 110, 110, 6)};

// One call of fnShrink on a freshly filled array. A level written with four arguments gives price,
// high, low and volume; with two, just price and volume.
struct ShrinkCase {
  const char *name;
  std::vector<CSession> input;
  // Size minus target is the number of folds asked for, so a target at or above the size folds
  // nothing. Zero and negative targets are valid rows too.
  int target;
  bool raises;
  // The levels afterwards: the result, or the state the exception leaves.
  std::vector<CSession> expected;
};

// A fold adds a level's volume to its nearer neighbour, widens that neighbour's high and low, and
// leaves the level with volume 0. In kSix, 103 (volume 1) is 2 from 101 and 1 from 104, so it goes
// up and 104 holds 5; then 101 (volume 2) goes down and 100 holds 7. The first and last levels are
// not folded: going to two, 110 has the smallest volume, 6, yet 104 with 8 is the one that moves.
TEST(Shrink, FoldsTheSmallestLevelsIntoTheirNearerNeighbours) {
  // Folded levels stay in place with volume 0 until all folds are done and only then are removed.
  // An exception skips the removal, so these four remain visible, with the high and low they had
  // gathered before they were folded: 104 had already reached 106 and 103.
  const CSession empty101(101, 101, 101, 0);
  const CSession empty103(103, 104, 103, 0);
  const CSession empty104(104, 106, 103, 0);
  const CSession empty106(106, 106, 105, 0);
  // At equal distance the neighbour with the larger volume receives; if the volumes are equal too,
  // the nearer end of the array decides. Level 30 between 20 and 40 goes up when the ends are 0
  // and 50 (30 against 20 away), and down when they are 10 and 50 (20 each). Levels empty at entry
  // count towards the size: five levels to three means two folds, and removing the empty one then
  // leaves two.
  const ShrinkCase cases[] = {
      {"worked example",
       kSix,
       4,
       false,
       {CSession(100, 101, 100, 7), CSession(104, 104, 103, 5),
        CSession(106, 106, 105, 3), CSession(110, 110, 110, 6)}},
      {"to three",
       kSix,
       3,
       false,
       {CSession(100, 101, 100, 7), CSession(104, 106, 103, 8),
        CSession(110, 110, 110, 6)}},
      {"to two",
       kSix,
       2,
       false,
       {CSession(100, 106, 100, 15), CSession(110, 110, 110, 6)}},
      {"to one raises at the fifth fold",
       kSix,
       1,
       true,
       {CSession(100, 106, 100, 15), empty101, empty103, empty104, empty106,
        CSession(110, 110, 110, 6)}},
      {"target of the size", kSix, 6, false, kSix},
      {"target above the size", kSix, 60, false, kSix},
      {"equal distance, larger lower volume, first of two smallest",
       {CSession(1, 9), CSession(2, 1), CSession(3, 1), CSession(9, 9)},
       3,
       false,
       {CSession(1, 2, 1, 10), CSession(3, 1), CSession(9, 9)}},
      {"equal distance and volume, nearer top end",
       {CSession(0, 2), CSession(20, 21, 20, 5), CSession(30, 30, 29, 1),
        CSession(40, 5), CSession(50, 2)},
       4,
       false,
       {CSession(0, 2), CSession(20, 21, 20, 5), CSession(40, 40, 29, 6),
        CSession(50, 2)}},
      {"equal distance, volume and ends: down",
       {CSession(10, 2), CSession(20, 21, 20, 5), CSession(30, 30, 29, 1),
        CSession(40, 5), CSession(50, 2)},
       4,
       false,
       {CSession(10, 2), CSession(20, 30, 20, 6), CSession(40, 5),
        CSession(50, 2)}},
      {"empty level at entry is passed over and removed",
       {CSession(10, 2), CSession(20, 0), CSession(30, 31, 30, 1),
        CSession(40, 5), CSession(50, 2)},
       3,
       false,
       {CSession(10, 2), CSession(50, 50, 30, 8)}},
      {"no fold, empty level removed",
       {CSession(1, 1), CSession(2, 0), CSession(4, 3)},
       5,
       false,
       {CSession(1, 1), CSession(4, 3)}},
      {"two levels to one",
       {CSession(1, 1), CSession(2, 1)},
       1,
       true,
       {CSession(1, 1), CSession(2, 1)}},
      {"three levels to one",
       {CSession(1, 1), CSession(2, 1), CSession(4, 3)},
       1,
       true,
       {CSession(1, 2, 1, 2), CSession(2, 0), CSession(4, 3)}},
      {"first level empty",
       {CSession(1, 0), CSession(2, 1), CSession(3, 2), CSession(9, 9)},
       3,
       true,
       {CSession(1, 0), CSession(2, 1), CSession(3, 2), CSession(9, 9)}},
      {"empty array, target 0", {}, 0, false, {}},
      {"empty array, target 3", {}, 3, false, {}},
      {"empty array, negative target", {}, -1, true, {}},
      {"one level to zero", {CSession(5, 1)}, 0, true, {CSession(5, 1)}},
      {"distances beyond 32 bits",
       {CSession(INT_MIN, 1), CSession(0, 1), CSession(INT_MAX, 1)},
       2,
       false,
       // 2147483647 above against 2147483648 below: up.
       {CSession(INT_MIN, 1), CSession(INT_MAX, INT_MAX, 0, 2)}},
      {"negative volume folded last",
       {CSession(1, 5), CSession(2, -1), CSession(3, 4), CSession(4, 5)},
       3,
       false,
       {CSession(1, 5), CSession(2, -1), CSession(4, 4, 3, 9)}},
  };
  for (const ShrinkCase &c : cases) {
    SCOPED_TRACE(c.name);
    SessionArrayProbe profile;
    Fill(profile.m_arrSession, c.input);
    // Both branches go on to the comparison below, so a raising case also checks what the
    // exception left behind.
    if (c.raises) {
      EXPECT_TRUE(
          Raises<CInvalidArgException>([&] { profile.fnShrink(c.target); }));
    } else {
      EXPECT_EQ(profile.fnShrink(c.target), 1);
    }
    CArray<CSession, CSession &> expected;
    Fill(expected, c.expected);
    EXPECT_TRUE(SameLevels(profile.m_arrSession, expected));
  }
}

// Runs fnShrink and the reference on the same levels; both must raise or both
// return, and leave bit-identical levels.
::testing::AssertionResult
ShrinksLikeTheReference(const std::vector<CSession> &input, int target) {
  // Shrinking changes the levels in place, so each procedure needs its own copy of the input.
  SessionArrayProbe profile;
  CArray<CSession, CSession &> reference;
  Fill(profile.m_arrSession, input);
  Fill(reference, input);
  const bool raised =
      Raises<CInvalidArgException>([&] { profile.fnShrink(target); });
  const bool referenceRaised =
      Raises<CInvalidArgException>([&] { ReferenceShrink(reference, target); });
  // Once the outcomes differ the levels say little, so the mismatch is reported on its own.
  if (raised != referenceRaised) {
    return ::testing::AssertionFailure()
           << "target " << target << ": raised " << raised << ", reference "
           << referenceRaised;
  }
  return SameLevels(profile.m_arrSession, reference)
         << " (target " << target << ")";
}

// Each kind aims at a different difficulty in finding the smallest volume or in adding volumes up.
enum class Volumes {
  Positive,
  Ties,
  WithZeros,
  WithNegatives,
  WithNaN,
  // Volumes over hundreds of binary exponents.
  ManyOctaves,
  // Infinite volumes, and finite ones whose sums overflow to infinity.
  WithInfinities,
  // Subnormal volumes over all their octaves, and the smallest normal ones,
  // among larger volumes.
  WithSubnormals,
};

double RandomVolume(std::mt19937_64 &random, Volumes kind) {
  switch (kind) {
  case Volumes::Positive:
    // Most sevenths have no exact binary form, so sums are rounded and a different order of
    // additions can show in the last bits.
    return 0.25 + static_cast<double>(random() % 1000000) / 7;
  case Volumes::Ties:
    return static_cast<double>(1 + random() % 3);
  case Volumes::WithZeros:
    return static_cast<double>(random() % 4);
  case Volumes::WithNegatives:
    return static_cast<double>(random() % 6) - 1;
  case Volumes::WithNaN:
    return random() % 10 == 0 ? kNaN : static_cast<double>(1 + random() % 5);
  case Volumes::ManyOctaves:
    // One to eight times a power of two from -300 to 299.
    return std::ldexp(static_cast<double>(1 + random() % 8),
                      static_cast<int>(random() % 600) - 300);
  case Volumes::WithInfinities:
    switch (random() % 8) {
    case 0:
      return kInf;
    case 1:
    case 2:
      // The largest double is about 1.8e308, so folding one of these into another gives infinity.
      return 1e308;
    default:
      return static_cast<double>(1 + random() % 5);
    }
  case Volumes::WithSubnormals:
    // The exponent runs from -1074, the smallest subnormal, to -1019; normal numbers begin at
    // -1022, so both sides of that border occur.
    return random() % 6 == 0
               ? std::ldexp(static_cast<double>(1 + random() % 3),
                            -1074 + static_cast<int>(random() % 56))
               : static_cast<double>(random() % 4);
  }
  // Not reached for the kinds listed; it gives the function a value on every path.
  return 0;
}

// Builds n levels with strictly ascending prices. With wide set they are spread over the 32-bit
// range, so that distances between them may not fit in an int; evenSteps makes neighbours equally
// far apart, which brings the tie rules into play.
std::vector<CSession> RandomDistribution(std::mt19937_64 &random, int n,
                                         Volumes kind, bool wide,
                                         bool evenSteps) {
  std::vector<CSession> levels;
  long long price = wide ? INT_MIN : static_cast<long long>(random() % 1000);
  // Dividing by n + 1 also allows n = 0, and leaves a free step above the last level.
  const long long step =
      wide ? (static_cast<long long>(UINT_MAX) / (n + 1)) : 0;
  for (int i = 0; i < n; ++i) {
    if (wide) {
      // The random part is at most half a step, so prices stay ascending. It is unsigned, so the
      // sum is formed modulo 2^64 and becomes the intended negative or positive price again on
      // conversion to long long.
      price = INT_MIN + step * i + (evenSteps ? 0 : random() % (step / 2 + 1));
      // Pins the top of the range. A single level is left at its low price.
      if (i == n - 1 && n > 1) {
        price = INT_MAX;
      }
    } else {
      price += evenSteps ? 2 : 1 + static_cast<long long>(random() % 4);
    }
    const int p = static_cast<int>(price);
    // High is at most 1 above the price and low at most 1 below. Wide prices include INT_MIN and
    // INT_MAX, where p - 1 or p + 1 in int would overflow. The remainder is cast before the minus
    // sign because negating an unsigned 1 gives a huge number.
    levels.emplace_back(p, PriceNear(p, static_cast<long long>(random() % 2)),
                        PriceNear(p, -static_cast<long long>(random() % 2)),
                        RandomVolume(random, kind));
  }
  return levels;
}

TEST(Shrink, MatchesTheScanningProcedureBitForBit) {
  std::mt19937_64 random(424242);
  for (Volumes kind :
       {Volumes::Positive, Volumes::Ties, Volumes::WithZeros,
        Volumes::WithNegatives, Volumes::WithNaN, Volumes::ManyOctaves,
        Volumes::WithInfinities, Volumes::WithSubnormals}) {
    for (int round = 0; round < 60; ++round) {
      // The first eight rounds cover sizes 0 to 7, where few or no levels can be folded; later
      // ones have 8 to 307.
      const int n = round < 8 ? round : 8 + static_cast<int>(random() % 300);
      // With periods of 3 and 2, six rounds in a row meet all four combinations of wide and even.
      const bool wide = round % 3 == 0;
      const bool even = round % 2 == 0;
      const std::vector<CSession> input =
          RandomDistribution(random, n, kind, wide, even);
      SCOPED_TRACE(testing::Message() << "volumes " << static_cast<int>(kind)
                                      << ", round " << round << ", n " << n);
      for (int target : {-3, -1, 0, 1, 2, 3, n / 2, n - 1, n, n + 2}) {
        ASSERT_TRUE(ShrinksLikeTheReference(input, target));
      }
      // One more target from -1 to n + 1, which covers both sides of the valid range.
      ASSERT_TRUE(ShrinksLikeTheReference(
          input, static_cast<int>(random() % (n + 3)) - 1));
    }
  }
  // Targets whose difference from the size does not fit in 32 bits.
  const std::vector<CSession> six = kSix;
  // 6 - INT_MIN is 2147483654, just above the int limit of 2147483647.
  EXPECT_TRUE(ShrinksLikeTheReference(six, INT_MIN));
}

TEST(Shrink, LargeDistributionsMatchTheScanningProcedure) {
  // Thousands of levels: many folds per octave of volumes, and receivers
  // that move through several octaves.
  std::mt19937_64 random(8080);
  for (Volumes kind : {Volumes::Positive, Volumes::Ties, Volumes::WithZeros,
                       Volumes::ManyOctaves, Volumes::WithInfinities,
                       Volumes::WithSubnormals}) {
    SCOPED_TRACE(testing::Message() << "volumes " << static_cast<int>(kind));
    const int n = 3000;
    // Even steps together with only three different volumes make ties in distance and in volume
    // frequent.
    const std::vector<CSession> input =
        RandomDistribution(random, n, kind, false, kind == Volumes::Ties);
    // These ask for 2998, 2990, 2000 and 5 folds.
    for (int target : {2, 10, n / 3, n - 5}) {
      ASSERT_TRUE(ShrinksLikeTheReference(input, target));
    }
  }
}

// Prices are drawn from -10 to 9 without sorting, so they go up and down and repeat. A level's
// neighbours are therefore those beside it in the array, not those next in price.
TEST(Shrink, UnsortedPositionsAreFoldedByPositionLikeTheScan) {
  std::mt19937_64 random(99);
  for (int round = 0; round < 50; ++round) {
    std::vector<CSession> input;
    const int n = 3 + static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) {
      const int price = static_cast<int>(random() % 20) - 10;
      input.emplace_back(price, static_cast<double>(random() % 5));
    }
    // The target is below n, so at least one fold is asked for in each round.
    ASSERT_TRUE(ShrinksLikeTheReference(input, static_cast<int>(random() % n)));
  }
}

TEST(Shrink, CompactionKeepsTheBufferEvenWhenEveryLevelGoes) {
  SessionArrayProbe profile;
  Fill(profile.m_arrSession, {CSession(1, 0), CSession(2, 0), CSession(3, 0)});
  const CSession *buffer = profile.m_arrSession.GetData();
  // The target equals the size, so no fold takes place and only the removal of empty levels is at
  // work.
  EXPECT_EQ(profile.fnShrink(3), 1);
  EXPECT_EQ(profile.fnGetSize(), 0);
  EXPECT_EQ(profile.m_arrSession.GetData(), buffer);
  // Adding a level to the emptied array must use the memory it kept, not a new block.
  EXPECT_EQ(profile.fnAddTick(4, 1.0), 1);
  EXPECT_EQ(profile.m_arrSession.GetData(), buffer);
}

TEST(Shrink, NoMemoryStillGivesTheSameFolds) {
  AllocationFailureGuard guard;
  std::mt19937_64 random(3);
  const std::vector<CSession> input =
      RandomDistribution(random, 200, Volumes::Ties, false, false);
  // The first target is reached after 150 folds. The second runs out of inner levels and raises,
  // so the state left by the exception is compared as well.
  for (int target : {50, 1}) {
    SessionArrayProbe profile;
    CArray<CSession, CSession &> reference;
    Fill(profile.m_arrSession, input);
    Fill(reference, input);
    const bool referenceRaised = Raises<CInvalidArgException>(
        [&] { ReferenceShrink(reference, target); });
    // Armed only after both arrays are filled and the reference has run, and cleared before the
    // comparisons, so that fnShrink alone meets the failure.
    volprofile::FailAllocationAfter(0, true);
    const bool raised =
        Raises<CInvalidArgException>([&] { profile.fnShrink(target); });
    volprofile::ClearAllocationFailure();
    EXPECT_EQ(raised, referenceRaised);
    EXPECT_TRUE(SameLevels(profile.m_arrSession, reference));
  }
}

} // namespace
