// DoSort and DoMerge: the worked cases, then agreement with the step-by-step
// reference on random inputs.
#include "alternatives_support.h"
#include "reference/alternatives_reference.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <string>

namespace alternatives_test {
namespace {

// One row of a table: the levels added to a Host and the levels it must hold afterwards. Read
// returns them in position order and the vectors are compared element by element, so expected
// fixes the order as well as the values, down to the bits of each volume.
struct Case {
  std::string name;
  Levels input;
  Levels expected;
};

// Rows for DoSort, which orders levels, merges equal ticks and nested ranges, and drops empty
// levels. In the row of ticks, 300 collects 1 + 4 = 5 and 100 collects 2 + 5 = 7, while the empty
// 200 disappears. A merged range spans both ranges and takes the price of the larger volume: 180
// with volume 5 wins over 200 with volume 1. NaN compares false with everything, and both NaN rows
// end at price 105, whichever level holds it.
const std::vector<Case> &SortCases() {
  static const std::vector<Case> cases = {
      {"empty array", {}, {}},
      {"one level", {{5, 7, 3, 1.0}}, {{5, 7, 3, 1.0}}},
      {"only empty levels", {Tick(1, 0.0), Tick(2, -0.0), {3, 9, 1, 0.0}}, {}},
      {"empty level of an occupied price is dropped, not merged",
       {Tick(100, 2.0), Tick(100, 0.0)},
       {Tick(100, 2.0)}},
      {"ascending ticks stay",
       {Tick(1, 1.0), Tick(2, -3.0), Tick(3, kNaN)},
       {Tick(1, 1.0), Tick(2, -3.0), Tick(3, kNaN)}},
      {"touching ranges are a partial overlap",
       {{100, 110, 100, 1.0}, {110, 120, 110, 1.0}},
       {{100, 110, 100, 1.0}, {110, 120, 110, 1.0}}},
      {"touching ranges the other way round",
       {{110, 120, 110, 1.0}, {100, 110, 100, 1.0}},
       {{110, 120, 110, 1.0}, {100, 110, 100, 1.0}}},
      {"ticks with an empty one",
       {Tick(300, 1.0), Tick(100, 2.0), Tick(300, 4.0), Tick(200, 0.0),
        Tick(100, 5.0)},
       {Tick(100, 7.0), Tick(300, 5.0)}},
      {"ranges W X Y Z",
       {{150, 160, 140, 2.0},
        {120, 125, 115, 3.0},
        {130, 170, 110, 1.0},
        {165, 180, 155, 4.0}},
       {{150, 170, 110, 6.0}, {165, 180, 155, 4.0}}},
      {"containing: price of the larger volume, the lower range",
       {{200, 250, 150, 1.0}, {180, 190, 170, 5.0}},
       {{180, 250, 150, 6.0}}},
      {"containing with equal volumes keeps the upper price",
       {{130, 150, 120, 2.0}, {140, 145, 142, 2.0}},
       {{140, 150, 120, 4.0}}},
      {"earlier range within a later one",
       {{120, 125, 115, 1.0}, {150, 200, 100, 1.0}},
       {{150, 200, 100, 2.0}}},
      {"a level reaches its place only in the last pass",
       {{5, 5, 2, 1.0},
        {0, 2, 0, 2.0},
        {6, 6, 6, 2.0},
        {6, 10, 6, 3.0},
        {1, 5, 0, 1.0}},
       {{5, 5, 2, 1.0}, {0, 5, 0, 3.0}, {6, 10, 6, 5.0}}},
      {"NaN below takes the lower price",
       {{105, 110, 100, kNaN}, {102, 120, 90, 1.0}},
       {{105, 120, 90, kNaN}}},
      {"NaN above still takes the lower price",
       {{105, 110, 100, 1.0}, {102, 120, 90, kNaN}},
       {{105, 120, 90, kNaN}}},
      {"volumes summing to zero leave an empty level",
       {Tick(5, 2.0), Tick(5, -2.0)},
       {}},
      {"negative volumes are sorted like any other",
       {Tick(7, -1.0), Tick(3, -2.0)},
       {Tick(3, -2.0), Tick(7, -1.0)}},
  };
  return cases;
}

// Rows for DoMerge, which keeps the order and lets an earlier level absorb later ones whose range
// lies within its own. In the row V to Z, V takes W (10 + 4 = 14, price still 150), skips X, which
// overlaps only in part, then takes Y: 20 exceeds 14, so the price becomes 160 and the volume 34.
// The last row separates running from original volume: after 1 + 1 = 2, the 1.5 loses and price 0
// stays, whereas against the original 1.0 it would have won.
const std::vector<Case> &MergeCases() {
  static const std::vector<Case> cases = {
      {"empty array", {}, {}},
      {"one level", {{5, 7, 3, 1.0}}, {{5, 7, 3, 1.0}}},
      {"only empty levels", {Tick(1, 0.0), {3, 9, 1, -0.0}}, {}},
      {"empty level of an occupied price is dropped, not merged",
       {Tick(100, 0.0), Tick(100, 2.0)},
       {Tick(100, 2.0)}},
      {"levels V W X Y Z",
       {{150, 200, 100, 10.0},
        {120, 130, 110, 4.0},
        {180, 250, 170, 3.0},
        {160, 190, 140, 20.0},
        {125, 125, 120, 0.0}},
       {{160, 200, 100, 34.0}, {180, 250, 170, 3.0}}},
      {"later within earlier, equal volumes keep the earlier price",
       {{130, 150, 120, 2.0}, {140, 145, 142, 2.0}},
       {{130, 150, 120, 4.0}}},
      {"earlier within later is not merged",
       {{120, 125, 115, 1.0}, {150, 200, 100, 1.0}},
       {{120, 125, 115, 1.0}, {150, 200, 100, 1.0}}},
      {"touching ranges are not merged",
       {{100, 110, 100, 1.0}, {110, 120, 110, 1.0}},
       {{100, 110, 100, 1.0}, {110, 120, 110, 1.0}}},
      {"descending ticks are not sorted",
       {Tick(300, 1.0), Tick(100, 1.0)},
       {Tick(300, 1.0), Tick(100, 1.0)}},
      {"NaN later takes the later price",
       {{102, 120, 90, 1.0}, {105, 110, 100, kNaN}},
       {{105, 120, 90, kNaN}}},
      {"NaN earlier takes the later price",
       {{102, 120, 90, kNaN}, {105, 110, 100, 1.0}},
       {{105, 120, 90, kNaN}}},
      {"a survivor whose volume reaches zero goes on absorbing",
       {{0, 10, 0, 2.0}, {5, 5, 5, -2.0}, {6, 6, 6, 3.0}},
       {{6, 10, 0, 3.0}}},
      {"a survivor left at zero is removed",
       {{0, 10, 0, 2.0}, {5, 5, 5, -2.0}},
       {}},
      {"each price choice uses the volume accumulated so far",
       {{0, 10, 0, 1.0}, {4, 4, 4, 1.0}, {6, 6, 6, 1.5}},
       {{0, 10, 0, 3.5}}},
  };
  return cases;
}

TEST(AdjacentExchangeSort, WorkedCases) {
  for (const Case &c : SortCases()) {
    SCOPED_TRACE(c.name);
    Host host(c.input);
    // The result is 1 even when there is nothing to sort, as in the row with the empty array.
    EXPECT_EQ(host.DoSort(), 1);
    EXPECT_EQ(host.Read(), c.expected);
  }
}

// One call is not guaranteed to reach a fixed point. The first leaves 5 with range 2 to 5 and
// volume 1 before 0 with range 0 to 5 and volume 3. These now nest, so the second call joins them
// at price 0, the larger volume, with 1 + 3 = 4.
TEST(AdjacentExchangeSort, SecondCallCanStillMergeRanges) {
  Host host({{5, 5, 2, 1.0},
             {0, 2, 0, 2.0},
             {6, 6, 6, 2.0},
             {6, 10, 6, 3.0},
             {1, 5, 0, 1.0}});
  host.DoSort();
  host.DoSort();
  EXPECT_EQ(host.Read(), (Levels{{0, 5, 0, 4.0}, {6, 10, 6, 5.0}}));
}

TEST(ContainmentMerge, WorkedCases) {
  for (const Case &c : MergeCases()) {
    SCOPED_TRACE(c.name);
    Host host(c.input);
    EXPECT_EQ(host.DoMerge(), 1);
    EXPECT_EQ(host.Read(), c.expected);
  }
}

// Runs the procedure and the reference on copies of the input and compares
// the results bit for bit. The procedure must not allocate nor move the
// buffer: its compaction only removes.
template <class Procedure, class Reference>
void ExpectSameAsReference(const Levels &input, Procedure procedure,
                           Reference referenceProcedure) {
  // Two hosts built from the same input, because both procedures change their levels in place.
  Host host(input);
  Host expected(input);
  referenceProcedure(expected.Sessions());
  const CSession *buffer = host.Sessions().GetData();
  // Read after the reference has run and just before the procedure, since the counter is shared
  // and the reference's own requests must not be counted.
  const long long requests = volprofile::GetAllocationCounters().requests;
  EXPECT_EQ(procedure(host), 1);
  EXPECT_EQ(volprofile::GetAllocationCounters().requests, requests);
  EXPECT_EQ(host.Sessions().GetData(), buffer);
  EXPECT_EQ(host.Read(), expected.Read());
}

// Wrapped as callables so that one template can run either member function on a host.
auto RunSort = [](Host &host) { return host.DoSort(); };
auto RunMerge = [](Host &host) { return host.DoMerge(); };

TEST(AdjacentExchangeSort, MatchesReferenceOnRandomInputs) {
  // The fixed seed makes failures repeatable. The engine is shared by all trials, so the input of
  // one trial depends on every draw before it and cannot be rebuilt from its shape and number
  // alone.
  std::mt19937 random(20240401);
  for (Shape shape : kAllShapes) {
    for (int trial = 0; trial < 300; ++trial) {
      // Sizes cycle through 0 to 39, so empty and one-level arrays come up for every shape.
      const Levels input = RandomLevels(random, shape, trial % 40);
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape)
                                        << " trial " << trial);
      ExpectSameAsReference(input, RunSort, reference::Sort);
    }
  }
}

TEST(ContainmentMerge, MatchesReferenceOnRandomInputs) {
  std::mt19937 random(20240402);
  for (Shape shape : kAllShapes) {
    for (int trial = 0; trial < 300; ++trial) {
      const Levels input = RandomLevels(random, shape, trial % 40);
      SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape)
                                        << " trial " << trial);
      ExpectSameAsReference(input, RunMerge, reference::Merge);
    }
  }
}

// Larger inputs, including ordered and reversed ones, where the sort stops
// early or needs every pass.
TEST(AdjacentExchange, MatchReferenceOnLargeInputs) {
  std::mt19937 random(20240403);
  std::vector<Levels> inputs;
  for (Shape shape : kAllShapes) {
    inputs.push_back(RandomLevels(random, shape, 1200));
  }
  Levels ascending;
  Levels descending;
  for (int i = 0; i < 1200; ++i) {
    // Neighbours such as 0 to 3 and 1 to 4 overlap only in part and no volume is zero, so sorting
    // has nothing to move, merge or drop.
    ascending.push_back({i, i + 3, i, 1.0 + i % 3});
    // Distinct ticks from 1200 down to 1: each pair is in the wrong order and no two can merge.
    descending.push_back(Tick(1200 - i, 1.0 + i % 5));
  }
  // Stores a copy, so the level appended to ascending below does not reach this input.
  inputs.push_back(ascending);
  inputs.push_back(descending);
  // Ordered but for its last level: a single level travels down the array.
  ascending.push_back(Tick(-1, 2.0));
  inputs.push_back(ascending);
  // In the trace, inputs 0 to 4 are the random shapes, 5 is ascending, 6 descending and 7
  // ascending with the extra tick.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "input " << i);
    ExpectSameAsReference(inputs[i], RunSort, reference::Sort);
    ExpectSameAsReference(inputs[i], RunMerge, reference::Merge);
  }
}

} // namespace
} // namespace alternatives_test
