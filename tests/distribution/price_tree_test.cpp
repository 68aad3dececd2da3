// Sort and merge through the price tree, against placement from the root.
#include "reference/price_tree_reference.h"
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// a + b as the processor adds at run time (a constant folded by the compiler
// may carry another NaN).
double SumAtRunTime(double a, double b) {
  // The volatile copies force both operands to be loaded and added when the test runs.
  volatile double left = a;
  volatile double right = b;
  return left + right;
}

struct SortCase {
  const char *name;
  std::vector<CSession> input;
  std::vector<CSession> expected;
};

TEST(PriceTree, SortAndMergeGivesOneLevelPerPriceAscending) {
  // The odd ranges at price 5 have highs 2, 3, 1 and lows 9, 8, 10, giving high 3 and low 8: the
  // two merge separately, even where high is below low. The far apart prices differ by
  // 4,000,000,000, more than an int holds, so neither a span nor a comparison may be computed as a
  // 32-bit difference.
  const SortCase cases[] = {
      {"worked example",
       {CSession(5, 6, 4, 10.0), CSession(3, 20.0), CSession(5, 7, 5, 30.0),
        CSession(8, 40.0), CSession(3, 3, 1, 50.0)},
       {CSession(3, 3, 1, 70.0), CSession(5, 7, 4, 40.0), CSession(8, 40.0)}},
      {"empty", {}, {}},
      {"single", {CSession(4, 9, 1, 2.5)}, {CSession(4, 9, 1, 2.5)}},
      {"descending",
       {CSession(9, 1.0), CSession(7, 2.0), CSession(4, 3.0), CSession(2, 4.0)},
       {CSession(2, 4.0), CSession(4, 3.0), CSession(7, 2.0),
        CSession(9, 1.0)}},
      {"ascending",
       {CSession(1, 8, 0, 1.0), CSession(2, 2.0), CSession(6, 3.0)},
       {CSession(1, 8, 0, 1.0), CSession(2, 2.0), CSession(6, 3.0)}},
      {"volumes added in arrival order",
       {CSession(5, 5, 5, 0.1), CSession(5, 9, 2, 0.2), CSession(5, 4, 1, 0.3)},
       {CSession(5, 9, 1, 0.6000000000000001)}},
      {"far apart prices",
       {CSession(-2000000000, 1.0), CSession(0, 2.0),
        CSession(2000000000, 3.0)},
       {CSession(-2000000000, 1.0), CSession(0, 2.0),
        CSession(2000000000, 3.0)}},
      {"both ends of the price range",
       {CSession(INT_MAX, 1.0), CSession(INT_MIN, 2.0), CSession(INT_MAX, 3.0)},
       {CSession(INT_MIN, 2.0), CSession(INT_MAX, 4.0)}},
      {"odd ranges merge by highest high and lowest low",
       {CSession(5, 2, 9, 1.0), CSession(5, 3, 8, 1.0), CSession(1, 0, 2, 1.0),
        CSession(5, 1, 10, 1.0)},
       {CSession(1, 0, 2, 1.0), CSession(5, 3, 8, 3.0)}},
      {"infinities make NaN",
       {CSession(2, kInf), CSession(1, 0.0), CSession(2, -kInf)},
       {CSession(1, 0.0), CSession(2, SumAtRunTime(-kInf, kInf))}},
  };
  for (const SortCase &c : cases) {
    SCOPED_TRACE(c.name);
    SessionArrayProbe profile;
    Fill(profile.m_arrSession, c.input);
    EXPECT_EQ(profile.fnSortAndMerge(), 1);
    CArray<CSession, CSession &> expected;
    Fill(expected, c.expected);
    EXPECT_TRUE(SameLevels(profile.m_arrSession, expected));
  }
}

TEST(PriceTree, WorkedExampleStepByStep) {
  SessionArrayProbe profile;
  profile.fnAddRange(5, 6, 4, 10.0);
  profile.fnAddTick(3, 20.0);
  profile.fnAddRange(5, 7, 5, 30.0);
  profile.fnAddTick(8, 40.0);
  profile.fnAddRange(3, 3, 1, 50.0);

  CArray<CNode, CNode &> nodes;
  // The build merges in place. The first level of each price collects the high, low and volume of
  // the later ones, which keep their own values: level 0 becomes 5/7/4 with 40, and level 2 is
  // still 5/7/5 with 30.
  EXPECT_EQ(profile.DoBuildMergedBTree(nodes), 1);
  CArray<CSession, CSession &> merged;
  Fill(merged,
       {CSession(5, 7, 4, 40.0), CSession(3, 3, 1, 70.0),
        CSession(5, 7, 5, 30.0), CSession(8, 40.0), CSession(3, 3, 1, 50.0)});
  EXPECT_TRUE(SameLevels(profile.m_arrSession, merged));
  // Links are indices of levels, -1 for none. Price 5 at index 0 is the root, with price 3 at
  // index 1 on the left and price 8 at index 3 on the right. The repeats at 2 and 4 are linked
  // from nowhere.
  const int links[][2] = {{1, 3}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  ASSERT_EQ(nodes.GetSize(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(nodes.GetAt(i).m_nLeft, links[i][0]) << i;
    EXPECT_EQ(nodes.GetAt(i).m_nRight, links[i][1]) << i;
  }

  CArray<CSession, CSession &> out;
  // The walk goes left, node, right from the root. It does not reach the unlinked levels 2 and 4,
  // so the merged repeats drop out here.
  EXPECT_EQ(profile.DoStretchBTree(nodes, out), 1);
  CArray<CSession, CSession &> walked;
  Fill(walked,
       {CSession(3, 3, 1, 70.0), CSession(5, 7, 4, 40.0), CSession(8, 40.0)});
  EXPECT_TRUE(SameLevels(out, walked));
}

TEST(PriceTree, CopyBackKeepsTheBufferUnlessTheResultIsEmpty) {
  SessionArrayProbe profile;
  for (int price : {3, 1, 3, 2}) {
    profile.fnAddTick(price, 1.0);
  }
  // Taken before the merge: the three resulting levels must be written back into this same buffer,
  // although four levels went in.
  const CSession *buffer = profile.m_arrSession.GetData();
  profile.fnSortAndMerge();
  EXPECT_EQ(profile.fnGetSize(), 3);
  EXPECT_EQ(profile.m_arrSession.GetData(), buffer);

  // Shrinking everything away leaves an empty array with its buffer; merging
  // that empty array frees it.
  SessionArrayProbe emptied;
  emptied.fnAddTick(1, 0.0);
  emptied.fnShrink(5);
  ASSERT_EQ(emptied.fnGetSize(), 0);
  ASSERT_NE(emptied.m_arrSession.GetData(), nullptr);
  EXPECT_EQ(emptied.fnSortAndMerge(), 1);
  EXPECT_EQ(emptied.m_arrSession.GetData(), nullptr);
}

// Random inputs of the kinds that shape the tree differently.
enum class Shape {
  NarrowTicks,    // few prices, heavy duplicates
  NarrowRanges,   // ranges with odd highs and lows over few prices
  WideDistinct,   // any 32-bit price
  BothEnds,       // prices near INT_MIN and INT_MAX
  Ascending,      // strictly ascending, the levels' own walk
  AscendingRuns,  // ascending runs with repeats
  DescendingRuns, // descending runs with repeats
  RandomWalk,     // each price a step from the last
  OnePrice,
};

const Shape kShapes[] = {
    Shape::NarrowTicks,    Shape::NarrowRanges, Shape::WideDistinct,
    Shape::BothEnds,       Shape::Ascending,    Shape::AscendingRuns,
    Shape::DescendingRuns, Shape::RandomWalk,   Shape::OnePrice};

// Infinities of both signs can meet at one price and make NaN. A volume of 1e300 swallows the
// ordinary ones there, as they lie far below its last bit, and even 1,500 of them stay finite.
double RandomVolume(std::mt19937_64 &random) {
  switch (random() % 16) {
  case 0:
    return 0.0;
  case 1:
    return -static_cast<double>(random() % 100) / 8;
  case 2:
    return kNaN;
  case 3:
    return (random() % 2) ? kInf : -kInf;
  case 4:
    return 1e300;
  default:
    return std::ldexp(static_cast<double>(random() % 1000000),
                      static_cast<int>(random() % 20) - 10);
  }
}

std::vector<CSession> RandomLevels(std::mt19937_64 &random, Shape shape,
                                   int n) {
  std::vector<CSession> levels;
  // Halving keeps base within about 2^30 of zero. The walks move at most 40 a step, 60,000 in
  // 1,500 steps, so base + walk still fits an int.
  const int base = static_cast<int>(random()) / 2;
  long long walk = 0;
  for (int i = 0; i < n; ++i) {
    long long price = 0;
    switch (shape) {
    case Shape::NarrowTicks:
    case Shape::NarrowRanges:
      price = base + static_cast<long long>(random() % 7) - 3;
      break;
    case Shape::WideDistinct:
      price = static_cast<int>(random());
      break;
    case Shape::BothEnds:
      price = (random() % 2) ? INT_MIN + static_cast<long long>(random() % 5)
                             : INT_MAX - static_cast<long long>(random() % 5);
      break;
    case Shape::Ascending:
      walk += 1 + static_cast<long long>(random() % 3);
      price = INT_MIN / 2 + walk;
      break;
    case Shape::AscendingRuns:
      // One step in eight falls back by 40 and starts a new run; the others climb by 0 to 2, where
      // a step of 0 repeats the previous price.
      walk = (random() % 8 == 0) ? walk - 40 : walk + (random() % 3);
      price = base + walk;
      break;
    case Shape::DescendingRuns:
      walk = (random() % 8 == 0) ? walk + 40 : walk - (random() % 3);
      price = base + walk;
      break;
    case Shape::RandomWalk:
      walk += static_cast<long long>(random() % 3) - 1;
      price = base + walk;
      break;
    case Shape::OnePrice:
      price = -7;
      break;
    }
    const int p = static_cast<int>(price);
    const double volume = RandomVolume(random);
    // NarrowRanges makes each level a range, the other shapes one level in four. High and low move
    // independently by -4 to +4, so either can end up on the wrong side of the other or of the
    // price.
    if (shape == Shape::NarrowRanges || random() % 4 == 0) {
      const int high = PriceNear(p, static_cast<long long>(random() % 9) - 4);
      const int low = PriceNear(p, static_cast<long long>(random() % 9) - 4);
      levels.emplace_back(p, high, low, volume);
    } else {
      levels.emplace_back(p, volume);
    }
  }
  return levels;
}

TEST(PriceTree, MatchesPlacementFromTheRootBitForBit) {
  std::mt19937_64 random(20240611);
  for (Shape shape : kShapes) {
    for (int round = 0; round < 40; ++round) {
      // The first ten rounds use 0 to 9 levels, so the empty input and the smallest trees come up
      // for each shape; later rounds go up to 1,499.
      const int n = round < 10 ? round : static_cast<int>(random() % 1500);
      const std::vector<CSession> input = RandomLevels(random, shape, n);
      SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(shape)
                                      << ", round " << round << ", n " << n);

      SessionArrayProbe fast;
      SessionArrayProbe reference;
      Fill(fast.m_arrSession, input);
      Fill(reference.m_arrSession, input);
      CArray<CNode, CNode &> fastNodes;
      CArray<CNode, CNode &> referenceNodes;
      EXPECT_EQ(fast.DoBuildMergedBTree(fastNodes), 1);
      ReferenceBuildMergedBTree(reference, referenceNodes);
      // Links and levels are compared before the walk. An error in the build then shows up here
      // and not as a confusing difference in the output, and the walks start from equal trees.
      ASSERT_TRUE(SameNodes(fastNodes, referenceNodes));
      ASSERT_TRUE(SameLevels(fast.m_arrSession, reference.m_arrSession));

      CArray<CSession, CSession &> fastOut;
      CArray<CSession, CSession &> referenceOut;
      EXPECT_EQ(fast.DoStretchBTree(fastNodes, fastOut), 1);
      ReferenceStretchBTree(reference, referenceNodes, referenceOut);
      ASSERT_TRUE(SameLevels(fastOut, referenceOut));

      // The whole operation runs on a fresh copy of the input, because the build above has already
      // merged volumes into the levels of fast.
      SessionArrayProbe whole;
      Fill(whole.m_arrSession, input);
      EXPECT_EQ(whole.fnSortAndMerge(), 1);
      // Puts the walked result in place of the reference's levels, the counterpart of the copy
      // back at the end of fnSortAndMerge.
      reference.m_arrSession.Copy(referenceOut);
      ASSERT_TRUE(SameLevels(whole.m_arrSession, reference.m_arrSession));
    }
  }
}

TEST(PriceTree, PricesThatOutgrowANarrowStartMatchPlacementFromTheRoot) {
  // Many repeats over a few prices first, then prices that spread out: the
  // merging of the first part has to be undone without a trace.
  std::mt19937_64 random(4242);
  for (long long spread : {600LL, 4000LL, 4000000000LL}) {
    std::vector<CSession> input;
    for (int i = 0; i < 3000; ++i) {
      // The first 2,000 levels fall on ten prices, the last 1,000 anywhere within the spread. The
      // three spreads force the prices out of a narrow range by ever larger distances.
      const long long offset = i < 2000
                                   ? static_cast<long long>(random() % 10)
                                   : static_cast<long long>(random() % spread);
      // Starting 5 above INT_MIN leaves room for the low, which goes one below the price. The
      // widest offset, 3,999,999,999, ends at 1,852,516,356, so the high fits as well.
      const int price = PriceNear(INT_MIN + 5, offset);
      input.emplace_back(price, price + i % 3, price - i % 2,
                         RandomVolume(random));
    }
    SCOPED_TRACE(testing::Message() << "spread " << spread);
    SessionArrayProbe fast;
    SessionArrayProbe reference;
    Fill(fast.m_arrSession, input);
    Fill(reference.m_arrSession, input);
    CArray<CNode, CNode &> fastNodes;
    CArray<CNode, CNode &> referenceNodes;
    fast.DoBuildMergedBTree(fastNodes);
    ReferenceBuildMergedBTree(reference, referenceNodes);
    EXPECT_TRUE(SameNodes(fastNodes, referenceNodes));
    EXPECT_TRUE(SameLevels(fast.m_arrSession, reference.m_arrSession));

    SessionArrayProbe whole;
    Fill(whole.m_arrSession, input);
    EXPECT_EQ(whole.fnSortAndMerge(), 1);
    SessionArrayProbe expected;
    Fill(expected.m_arrSession, input);
    ReferenceSortAndMerge(expected);
    EXPECT_TRUE(SameLevels(whole.m_arrSession, expected.m_arrSession));
  }
}

TEST(PriceTree, WalksOfSubtreesMatchTheRecursiveWalk) {
  std::mt19937_64 random(77);
  for (Shape shape :
       {Shape::WideDistinct, Shape::DescendingRuns, Shape::NarrowTicks}) {
    SessionArrayProbe profile;
    Fill(profile.m_arrSession, RandomLevels(random, shape, 300));
    CArray<CNode, CNode &> nodes;
    profile.DoBuildMergedBTree(nodes);
    // Index 0 is the root and 299 the last node. 300 and 5000 lie past the end of the nodes, where
    // the walk must do just what the recursive one does.
    for (int start : {0, 1, 17, 150, 299, 300, 5000}) {
      CArray<CSession, CSession &> out;
      CArray<CSession, CSession &> expected;
      // Output starts at slot 5 and at most 300 levels follow, so 310 slots are enough. The arrays
      // are compared in full, so a write to a slot outside the walk's own shows up as well.
      out.SetSize(310, -1);
      expected.SetSize(310, -1);
      int count = 5;
      int expectedCount = 5;
      profile.DoIteration(nodes, start, out, count);
      ReferenceIteration(profile, nodes, start, expected, expectedCount);
      EXPECT_EQ(count, expectedCount) << start;
      EXPECT_TRUE(SameLevels(out, expected)) << start;
    }
  }
}

TEST(PriceTree, DeepDescendingInputNeedsNoCallStack) {
  // Two million strictly descending prices: a chain of left links that a
  // recursive walk would follow two million calls deep.
  const int n = 2000000;
  SessionArrayProbe profile;
  // Setting the size once avoids growing the array through two million additions.
  profile.m_arrSession.SetSize(n, -1);
  for (int i = 0; i < n; ++i) {
    profile.m_arrSession.GetAt(i) = CSession(n - i, 1.0 + i);
  }
  CArray<CNode, CNode &> nodes;
  profile.DoBuildMergedBTree(nodes);
  CArray<CSession, CSession &> out;
  profile.DoStretchBTree(nodes, out);
  // All prices are distinct, so the build above merged nothing and the same profile can still
  // serve as input here.
  EXPECT_EQ(profile.fnSortAndMerge(), 1);
  ASSERT_EQ(profile.fnGetSize(), n);
  ASSERT_EQ(out.GetSize(), n);
  bool ordered = true;
  for (int i = 0; i < n && ordered; ++i) {
    // Price p was entered at index n - p with volume 1 + n - p. For p = i + 1 that is n - i, so
    // each volume shows that it stayed with its price.
    const CSession expected(i + 1, static_cast<double>(n - i));
    ordered = SameLevel(profile.m_arrSession.GetAt(i), expected) &&
              SameLevel(out.GetAt(i), expected);
  }
  EXPECT_TRUE(ordered);
}

TEST(PriceTree, FailedAllocationLeavesTheLevelsAsTheyWere) {
  AllocationFailureGuard guard;
  std::mt19937_64 random(5);
  for (Shape shape : {Shape::NarrowTicks, Shape::WideDistinct, Shape::Ascending,
                      Shape::DescendingRuns}) {
    const std::vector<CSession> input = RandomLevels(random, shape, 200);
    SessionArrayProbe expected;
    Fill(expected.m_arrSession, input);
    ReferenceSortAndMerge(expected);

    bool succeeded = false;
    // The failure moves one request later each round until the merge gets through. Twenty rounds
    // are the limit, and the check after the loop fails if none of them succeeds.
    for (long long k = 0; !succeeded && k < 20; ++k) {
      SessionArrayProbe profile;
      Fill(profile.m_arrSession, input);
      CArray<CSession, CSession &> before;
      // The copy is made before the failure is armed, because copying allocates too.
      before.Copy(profile.m_arrSession);
      volprofile::FailAllocationAfter(k);
      try {
        succeeded = profile.fnSortAndMerge() == 1;
      } catch (CException *exception) {
        EXPECT_NE(dynamic_cast<CMemoryException *>(exception), nullptr);
        // MFC throws exceptions by pointer, and whoever catches one has to release it with Delete.
        exception->Delete();
        EXPECT_TRUE(SameLevels(profile.m_arrSession, before))
            << "shape " << static_cast<int>(shape) << ", failure " << k;
      }
      // Disarmed on both paths, as the next round fills new arrays before it arms its own failure.
      volprofile::ClearAllocationFailure();
      if (succeeded) {
        EXPECT_TRUE(SameLevels(profile.m_arrSession, expected.m_arrSession));
      }
    }
    EXPECT_TRUE(succeeded);
  }
}

} // namespace

namespace {

// Two prices whose volumes add up to exactly 1e16 only in arrival order:
// (1 + 1e16) + 1 and ((1e16 + 1) + 1) + 1 round to 1e16 in doubles, while
// any other order gives 1e16 + 2 or 1e16 + 4. `fillers` more levels of
// volume 0.5 at prices from `fillerPrice` on (step `fillerStep`) come
// between them; they steer the build to one of its paths.
std::vector<CSession> VolumesThatNeedArrivalOrder(int fillers, int fillerPrice,
                                                  int fillerStep) {
  // Doubles near 1e16 are 2 apart. Adding 1 gives a tie that rounds back to 1e16, while adding the
  // 1s together first adds at least 2 and moves the sum.
  std::vector<CSession> levels = {
      CSession(10, 1.0), CSession(11, 1e16), CSession(10, 1e16),
      CSession(11, 1.0)};
  for (int k = 0; k < fillers; ++k) {
    // Filler prices must lie above 11, as the test expects 10 and 11 to come first after sorting.
    levels.emplace_back(fillerPrice + k * fillerStep, 0.5);
  }
  levels.emplace_back(10, 1.0);
  levels.emplace_back(11, 1.0);
  levels.emplace_back(11, 1.0);
  return levels;
}

// The volume that the build left at the first level of price 10 and of 11.
::testing::AssertionResult AddedInArrivalOrder(
    const CArray<CSession, CSession &> &levels, int first10, int first11) {
  const double at10 = levels.GetAt(first10).m_dVolume;
  const double at11 = levels.GetAt(first11).m_dVolume;
  // Only the exact bits count: a sum of 1e16 + 2 is the very next double and would pass a tolerant
  // comparison.
  if (Bits(at10) == Bits(1e16) && Bits(at11) == Bits(1e16)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::to_string(at10) << " at price 10, " << std::to_string(at11)
         << " at price 11, expected 1e16 for both";
}

} // namespace

TEST(PriceTree, EveryBuildAddsTheVolumesOfAPriceInArrivalOrder) {
  struct PathCase {
    const char *path;
    std::vector<CSession> input;
  };
  const PathCase cases[] = {
      // Two prices among 7 levels: the window holds them.
      {"window", VolumesThatNeedArrivalOrder(0, 0, 0)},
      // 13 levels over 8 prices: beyond the window, within a table.
      {"table of first indices", VolumesThatNeedArrivalOrder(6, 12, 1)},
      // Prices spread far beyond the number of levels: the radix sort.
      {"radix sort", VolumesThatNeedArrivalOrder(3, 1000000, 1000000)},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.path);
    // The first levels of price 10 and 11 are levels 0 and 1.
    SessionArrayProbe built;
    Fill(built.m_arrSession, c.input);
    CArray<CNode, CNode &> nodes;
    built.DoBuildMergedBTree(nodes);
    EXPECT_TRUE(AddedInArrivalOrder(built.m_arrSession, 0, 1));

    SessionArrayProbe placed;
    Fill(placed.m_arrSession, c.input);
    CArray<CNode, CNode &> placedNodes;
    placedNodes.SetSize(placed.m_arrSession.GetSize(), -1);
    // Level 0 is the root, so placement starts with level 1. Handing in the levels one by one from
    // the root adds the volumes in arrival order by construction, and the build must match that.
    for (int i = 1; i < placed.m_arrSession.GetSize(); ++i) {
      placed.DoMergeNode(placedNodes, 0, i);
    }
    EXPECT_TRUE(AddedInArrivalOrder(placed.m_arrSession, 0, 1));

    // Sorted and merged, prices 10 and 11 come first.
    SessionArrayProbe sorted;
    Fill(sorted.m_arrSession, c.input);
    sorted.fnSortAndMerge();
    // Stops here if fewer than two levels came out, since the checks below read indices 0 and 1.
    ASSERT_GE(sorted.m_arrSession.GetSize(), 2);
    EXPECT_EQ(sorted.m_arrSession.GetAt(0).m_nPrice, 10);
    EXPECT_TRUE(AddedInArrivalOrder(sorted.m_arrSession, 0, 1));
  }
}
