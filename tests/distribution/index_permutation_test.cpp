// DoIndexedSort and DoIndexedMerge: the worked cases, the in-place
// reordering, agreement with the step-by-step reference and with DoSort, and
// failed allocations.
#include "alternatives_support.h"
#include "reference/alternatives_reference.h"

#include <volprofile/distribution/internal/level_exchange.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace alternatives_test {
namespace {

// A row of the tables below. Unlike DoSort and DoMerge, the indexed procedures keep empty levels,
// so expected lists them too, with the sign of their zero.
struct Case {
  std::string name;
  Levels input;
  Levels expected;
};

// Ranges merge as in DoSort, but a level with volume zero is sorted like any other and stays.
// Ticks of 2 and -2 at price 5 therefore leave one level of volume 0.0 here, where DoSort leaves
// none. Adding 0.0 and -0.0 gives 0.0, while a lone -0.0 is only moved and keeps its sign; the
// comparison of bits tells the two apart.
TEST(IndexedSort, WorkedCases) {
  const std::vector<Case> cases = {
      {"empty array", {}, {}},
      {"one empty level", {Tick(4, 0.0)}, {Tick(4, 0.0)}},
      {"merged level moves down, the other up",
       {Tick(200, 1.0), Tick(100, 2.0), Tick(100, 3.0)},
       {Tick(100, 5.0), Tick(200, 1.0)}},
      {"empty levels are sorted and kept",
       {Tick(300, 0.0), Tick(100, 2.0), Tick(200, 0.0)},
       {Tick(100, 2.0), Tick(200, 0.0), Tick(300, 0.0)}},
      {"no record moves, one position removed",
       {Tick(100, 1.0), Tick(100, 2.0), Tick(200, 3.0)},
       {Tick(100, 3.0), Tick(200, 3.0)}},
      {"empty levels of one price merge",
       {Tick(100, 0.0), Tick(100, -0.0)},
       {Tick(100, 0.0)}},
      {"a negative zero keeps its sign",
       {Tick(5, -0.0), Tick(4, 1.0)},
       {Tick(4, 1.0), Tick(5, -0.0)}},
      {"ranges W X Y Z",
       {{150, 160, 140, 2.0},
        {120, 125, 115, 3.0},
        {130, 170, 110, 1.0},
        {165, 180, 155, 4.0}},
       {{150, 170, 110, 6.0}, {165, 180, 155, 4.0}}},
      {"containing: price of the larger volume, the lower range",
       {{200, 250, 150, 1.0}, {180, 190, 170, 5.0}},
       {{180, 250, 150, 6.0}}},
      {"volumes summing to zero stay as a level",
       {Tick(5, 2.0), Tick(5, -2.0)},
       {Tick(5, 0.0)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.input);
    EXPECT_EQ(host.DoIndexedSort(), 1);
    EXPECT_EQ(host.Read(), c.expected);
  }
}

TEST(IndexedMerge, WorkedCases) {
  const std::vector<Case> cases = {
      {"empty array", {}, {}},
      {"one empty level", {Tick(4, 0.0)}, {Tick(4, 0.0)}},
      {"levels of one price collect in the last of them",
       {{100, 110, 95, 1.0},
        {200, 200, 200, 2.0},
        {100, 104, 90, 4.0},
        {100, 100, 100, 8.0}},
       {{200, 200, 200, 2.0}, {100, 110, 90, 13.0}}},
      {"empty levels merge and stay",
       {Tick(100, 0.0), Tick(100, 0.0)},
       {Tick(100, 0.0)}},
      {"equal prices merge whatever their ranges",
       {{100, 110, 90, 1.0}, {100, 120, 100, 2.0}},
       {{100, 120, 90, 3.0}}},
      {"nested ranges of different prices do not merge",
       {{100, 200, 0, 1.0}, {150, 160, 140, 1.0}},
       {{100, 200, 0, 1.0}, {150, 160, 140, 1.0}}},
      {"nothing is sorted",
       {Tick(300, 1.0), Tick(100, 1.0)},
       {Tick(300, 1.0), Tick(100, 1.0)}},
      {"volumes are added in position order",
       {Tick(7, 0.1), Tick(7, 0.2), Tick(7, 0.3)},
       {Tick(7, 0.6000000000000001)}},
      {"NaN spreads into the last level",
       {Tick(5, kNaN), Tick(5, 1.0)},
       {Tick(5, kNaN)}},
      {"interleaved prices",
       {Tick(1, 1.0), Tick(2, 2.0), Tick(1, 4.0), Tick(2, 8.0), Tick(3, 16.0),
        Tick(1, 32.0)},
       {Tick(2, 10.0), Tick(3, 16.0), Tick(1, 37.0)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.input);
    EXPECT_EQ(host.DoIndexedMerge(), 1);
    EXPECT_EQ(host.Read(), c.expected);
  }
}

// Random index permutations with marks, as the sort leaves them: full cycles,
// chains that end at a marked position, and everything in between.
TEST(IndexedSort, ReorderingPutsEveryNamedRecordInPlace) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 2000; ++trial) {
    const int n = trial % 60;
    // Zero marks for an empty array also keeps the marking loop from running, where the remainder
    // by n would divide by zero.
    const int marks = n == 0 ? 0 : static_cast<int>(random() % (n + 1));
    std::vector<int> records(static_cast<std::size_t>(n));
    std::iota(records.begin(), records.end(), 0);
    std::shuffle(records.begin(), records.end(), random);
    std::vector<int> entries(records);
    // Marking a position drops the record it named: that record is named by
    // no position any more, as after a merge.
    for (int m = 0; m < marks; ++m) {
      // Positions are drawn with repetition, so fewer than marks of them may end up marked.
      entries[random() % static_cast<unsigned>(n)] = -1;
    }
    // ReorderLevels rewrites the entries, so the checks need this copy to know which record each
    // position was to receive.
    std::vector<int> named(entries);

    CArray<CSession, CSession &> levels;
    for (int p = 0; p < n; ++p) {
      // Every field is derived from p, which lets the checks recognise a record and notice one
      // copied only in part. Halves are exact in a double, so the volumes can be compared for
      // equality.
      CSession level(p, p + 1, p - 1, p * 0.5);
      levels.Add(level);
    }
    volprofile::internal::ReorderLevels(levels.GetData(), entries.data(), n);

    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    for (int p = 0; p < n; ++p) {
      const int record = named[static_cast<std::size_t>(p)];
      // What a marked position holds after the call is left open; only its mark must survive.
      if (record == -1) {
        EXPECT_EQ(entries[static_cast<std::size_t>(p)], -1);
        continue;
      }
      EXPECT_EQ(entries[static_cast<std::size_t>(p)], p);
      const CSession &level = levels.GetAt(p);
      EXPECT_EQ(level.m_nPrice, record);
      EXPECT_EQ(level.m_nHigh, record + 1);
      EXPECT_EQ(level.m_nLow, record - 1);
      EXPECT_EQ(level.m_dVolume, record * 0.5);
    }
  }
}

// Like the helper for DoSort and DoMerge, but without the check on requests, because the indexed
// procedures do allocate temporaries. The array's own buffer must still stay where it is. The two
// templates share a name and signature with different bodies, so each has to remain in its unnamed
// namespace.
template <class Procedure, class Reference>
void ExpectSameAsReference(const Levels &input, Procedure procedure,
                           Reference referenceProcedure) {
  Host host(input);
  Host expected(input);
  referenceProcedure(expected.Sessions());
  const CSession *buffer = host.Sessions().GetData();
  EXPECT_EQ(procedure(host), 1);
  EXPECT_EQ(host.Sessions().GetData(), buffer);
  EXPECT_EQ(host.Read(), expected.Read());
}

auto RunIndexedSort = [](Host &host) { return host.DoIndexedSort(); };
auto RunIndexedMerge = [](Host &host) { return host.DoIndexedMerge(); };

TEST(IndexedSort, MatchesReferenceOnRandomInputs) {
  std::mt19937 random(20240404);
  for (Shape shape : kAllShapes) {
    for (int trial = 0; trial < 300; ++trial) {
      const Levels input = RandomLevels(random, shape, trial % 40);
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape)
                                        << " trial " << trial);
      ExpectSameAsReference(input, RunIndexedSort, reference::IndexedSort);
    }
  }
}

TEST(IndexedMerge, MatchesReferenceOnRandomInputs) {
  std::mt19937 random(20240405);
  for (Shape shape : kAllShapes) {
    for (int trial = 0; trial < 300; ++trial) {
      const Levels input = RandomLevels(random, shape, trial % 40);
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape)
                                        << " trial " << trial);
      ExpectSameAsReference(input, RunIndexedMerge, reference::IndexedMerge);
    }
  }
}

TEST(IndexPermutation, MatchReferenceOnLargeInputs) {
  std::mt19937 random(20240406);
  std::vector<Levels> inputs;
  for (Shape shape : kAllShapes) {
    inputs.push_back(RandomLevels(random, shape, 1200));
  }
  Levels descending;
  Levels manyPrices;
  for (int i = 0; i < 1200; ++i) {
    // Every fourth tick is empty, which makes the sort carry 300 empty levels to their places
    // instead of dropping them.
    descending.push_back(Tick(1200 - i, i % 4 == 0 ? 0.0 : 1.0));
    // Prices far apart and regularly spaced, each a few times.
    manyPrices.push_back(Tick((i % 400) * 65536, 1.0 + i));
  }
  inputs.push_back(descending);
  inputs.push_back(manyPrices);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "input " << i);
    ExpectSameAsReference(inputs[i], RunIndexedSort, reference::IndexedSort);
    ExpectSameAsReference(inputs[i], RunIndexedMerge, reference::IndexedMerge);
  }
}

// The two sorts differ in how they treat empty levels. With volumes above zero there are none at
// the start and no sum can produce one, so the results must agree, including the rounding of each
// sum, since volumes are compared bit for bit.
TEST(IndexedSort, EqualsDoSortWhereAllVolumesAreAboveZero) {
  std::mt19937 random(20240407);
  for (Shape shape : kAllShapes) {
    for (int trial = 0; trial < 200; ++trial) {
      const Levels input =
          RandomLevels(random, shape, trial % 50, /*positiveOnly=*/true);
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape)
                                        << " trial " << trial);
      Host indexed(input);
      Host direct(input);
      indexed.DoIndexedSort();
      direct.DoSort();
      EXPECT_EQ(indexed.Read(), direct.Read());
    }
  }
}

// After one call each price occurs once, so a second finds nothing to join. DoSort gives no such
// guarantee for ranges.
TEST(IndexedMerge, SecondCallChangesNothing) {
  std::mt19937 random(20240408);
  for (Shape shape : kAllShapes) {
    Host host(RandomLevels(random, shape, 300));
    host.DoIndexedMerge();
    const Levels once = host.Read();
    host.DoIndexedMerge();
    EXPECT_EQ(host.Read(), once);
  }
}

class IndexPermutationAllocation : public ::testing::Test {
protected:
  // Covers a test that leaves between arming and clearing, for instance through an exception the
  // helper does not catch; the armed failure would otherwise reach the next test.
  void TearDown() override { volprofile::ClearAllocationFailure(); }

  // Makes allocation number `failing` of the procedure fail and checks that
  // the memory exception arrives with the levels, their buffer and the raw
  // storage as they were.
  template <class Procedure>
  void ExpectUnchangedAfterFailure(Procedure procedure, long long failing) {
    // Unsorted, with repeated prices and an empty level, so either procedure would change it if it
    // succeeded. Unchanged levels therefore show that the failure came before any write.
    const Levels input = {Tick(300, 1.0), Tick(100, 2.0), Tick(300, 4.0),
                          Tick(200, 0.0), Tick(100, 5.0)};
    Host host(input);
    const CSession *buffer = host.Sessions().GetData();
    const long long blocks = volprofile::GetAllocationCounters().liveBlocks;
    // Armed last, so that building the host is not affected. The count starts at 0, the first
    // allocation of the procedure.
    volprofile::FailAllocationAfter(failing);
    CException *caught = nullptr;
    try {
      procedure(host);
    } catch (CException *e) {
      caught = e;
    }
    // Cleared before the checks, which may allocate themselves when they read the levels or print
    // a message.
    volprofile::ClearAllocationFailure();
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(dynamic_cast<CMemoryException *>(caught), nullptr);
    // MFC exceptions are thrown by pointer and the catcher has to release them. This comes after
    // the type check, which still needs the object.
    caught->Delete();
    EXPECT_EQ(host.Read(), input);
    EXPECT_EQ(host.Sessions().GetData(), buffer);
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocks);
  }
};

// Allocation 0 is the index permutation in both procedures.
TEST_F(IndexPermutationAllocation, FailedPermutationLeavesLevelsUnchanged) {
  ExpectUnchangedAfterFailure(RunIndexedSort, 0);
  ExpectUnchangedAfterFailure(RunIndexedMerge, 0);
}

// The merge allocates its permutation first and the price table second. Failing number 1 lets the
// permutation succeed, so the check on live blocks also proves that it is given back. The sort has
// no second allocation to fail.
TEST_F(IndexPermutationAllocation, FailedPriceTableLeavesLevelsUnchanged) {
  ExpectUnchangedAfterFailure(RunIndexedMerge, 1);
}

// Both procedures take their temporaries up front, never one per level, and
// give them all back.
TEST_F(IndexPermutationAllocation, TemporariesAreTakenOnceAndReturned) {
  std::mt19937 random(20240409);
  // 500 ticks on at most eight prices: a temporary taken per level or per price would push the
  // counts well past one and two.
  Host host(RandomLevels(random, Shape::Ticks, 500));
  const auto before = volprofile::GetAllocationCounters();
  host.DoIndexedSort();
  const auto afterSort = volprofile::GetAllocationCounters();
  EXPECT_EQ(afterSort.requests - before.requests, 1);
  EXPECT_EQ(afterSort.liveBlocks, before.liveBlocks);
  host.DoIndexedMerge();
  const auto afterMerge = volprofile::GetAllocationCounters();
  // Requests only accumulate, so the merge is measured from the count after the sort: one for the
  // permutation and one for the price table.
  EXPECT_EQ(afterMerge.requests - afterSort.requests, 2);
  EXPECT_EQ(afterMerge.liveBlocks, before.liveBlocks);
}

} // namespace
} // namespace alternatives_test
