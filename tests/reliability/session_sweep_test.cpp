// The session array's allocating operations, driven through each of their
// allocation failures.
#include "support/array_state.h"
#include "support/failure_sweep.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace reliability {
namespace {

// The object the operation works on and a second one that appending reads.
struct SessionPair {
  ProbedSessionArray target;
  ProbedSessionArray source;

  ObjectState State() const {
    ObjectState state = target.State();
    for (ArrayState &array : state) {
      array.name = "target " + array.name;
    }
    for (ArrayState array : source.State()) {
      array.name = "source " + array.name;
      state.push_back(array);
    }
    return state;
  }
};

// nLevels levels added one by one (which leaves the level buffer full for
// 1, 5, 9, ... levels), prices in a scrambled order with repeats, and a volume
// index built over them with a search start that is set.
void AddLevels(ProbedSessionArray &profile, int nLevels, int nSeed) {
  for (int i = 0; i < nLevels; ++i) {
    const int price = 100 + (i * 7 + nSeed) % 11;
    ASSERT_EQ(profile.fnAddRange(price, price + i % 3, price - i % 2,
                                 1.0 + (i * 5 + nSeed) % 4),
              1);
  }
}

std::function<std::unique_ptr<SessionPair>()> Profiles(int nTarget,
                                                       int nSource) {
  return [nTarget, nSource] {
    auto pair = std::make_unique<SessionPair>();
    AddLevels(pair->target, nTarget, 0);
    pair->target.DoBuildVolumeIndexArray();
    pair->target.m_arrVolIndex.AddZeroCount();
    pair->target.m_arrVolIndex.AddZeroCount();
    AddLevels(pair->source, nSource, 3);
    return pair;
  };
}

std::vector<SweepCase<SessionPair>> AccumulationCases() {
  const auto zero = FailureReport::kReturnsZero;
  return {
      {"fnAddRange on a full level buffer", Profiles(9, 0),
       [](SessionPair &p) { return p.target.fnAddRange(7, 9, 5, 2.5); }, zero},
      {"fnAddRange on an empty profile", Profiles(0, 0),
       [](SessionPair &p) { return p.target.fnAddRange(7, 9, 5, 2.5); }, zero},
      {"fnAddTick on a full level buffer", Profiles(5, 0),
       [](SessionPair &p) { return p.target.fnAddTick(-3, 0.5); }, zero},
      {"fnAppendArray onto a full level buffer", Profiles(9, 20),
       [](SessionPair &p) { return p.target.fnAppendArray(p.source); }, zero},
      {"fnAppendArray onto an empty profile", Profiles(0, 3),
       [](SessionPair &p) { return p.target.fnAppendArray(p.source); }, zero},
  };
}

TEST(SessionSweep, AddingReportsEveryAllocationFailureAsZeroAndChangesNothing) {
  for (const auto &sweep : AccumulationCases()) {
    SweepBothModes(sweep);
  }
}

TEST(SessionSweep, AFailedVolumeIndexBuildLeavesTheIndexEmptyAndUnset) {
  // The old index is released before the new one is allocated, so a failure
  // leaves an empty index without a buffer and with the search start unset;
  // the levels are untouched.
  SweepCase<SessionPair> sweep{
      "DoBuildVolumeIndexArray over 9 levels", Profiles(9, 0),
      [](SessionPair &p) { return p.target.DoBuildVolumeIndexArray(); },
      FailureReport::kMemoryException,
      [](const ObjectState &before) {
        ObjectState expected = before;
        ArrayState &index = expected[1];
        index.data = nullptr;
        index.size = 0;
        index.capacity = 0;
        index.searchStart = -1;
        index.bytes.clear();
        return expected;
      }};
  SweepBothModes(sweep);
}

} // namespace
} // namespace reliability

namespace reliability {
namespace {

TEST(SessionSweep, TheIndexPermutationProceduresChangeNoLevelWhenMemoryFails) {
  // Both allocate everything they need before the first level changes.
  const SweepCase<SessionPair> sweeps[] = {
      {"DoIndexedSort over 9 levels", Profiles(9, 0),
       [](SessionPair &p) { return p.target.DoIndexedSort(); }},
      {"DoIndexedMerge over 9 levels", Profiles(9, 0),
       [](SessionPair &p) { return p.target.DoIndexedMerge(); }},
      {"DoIndexedMerge over 1 level", Profiles(1, 0),
       [](SessionPair &p) { return p.target.DoIndexedMerge(); }},
  };
  for (const auto &sweep : sweeps) {
    SweepBothModes(sweep);
  }
}

TEST(SessionSweep, TheInPlaceProceduresAllocateNothing) {
  // So they have no allocation to fail.
  for (int procedure = 0; procedure < 2; ++procedure) {
    SessionPair pair;
    AddLevels(pair.target, 40, 0);
    const long long requests = volprofile::GetAllocationCounters().requests;
    EXPECT_EQ(procedure == 0 ? pair.target.DoSort() : pair.target.DoMerge(), 1);
    EXPECT_EQ(volprofile::GetAllocationCounters().requests, requests)
        << (procedure == 0 ? "DoSort" : "DoMerge");
  }
}

} // namespace
} // namespace reliability

namespace reliability {
namespace {

// Levels whose prices come in the given order: 0 scrambled with repeats,
// 1 strictly descending (the deepest walk), 2 strictly ascending.
std::function<std::unique_ptr<SessionPair>()> Ordered(int nLevels, int order) {
  return [nLevels, order] {
    auto pair = std::make_unique<SessionPair>();
    for (int i = 0; i < nLevels; ++i) {
      const int price = order == 0   ? 100 + (i * 7) % 11
                        : order == 1 ? 1000 - 3 * i
                                     : 1000 + 3 * i;
      EXPECT_EQ(pair->target.fnAddRange(price, price + i % 3, price - i % 2,
                                        1.0 + (i * 5) % 4),
                1);
    }
    return pair;
  };
}

TEST(SessionSweep, AFailedSortAndMergeLeavesTheLevelsAsTheyWere) {
  const SweepCase<SessionPair> sweeps[] = {
      {"fnSortAndMerge over 30 scrambled levels", Ordered(30, 0),
       [](SessionPair &p) { return p.target.fnSortAndMerge(); }},
      {"fnSortAndMerge over 300 descending levels", Ordered(300, 1),
       [](SessionPair &p) { return p.target.fnSortAndMerge(); }},
  };
  for (const auto &sweep : sweeps) {
    SweepBothModes(sweep);
  }
}

TEST(SessionSweep, SortAndMergeOfAscendingLevelsAllocatesNothing) {
  // Strictly ascending levels are their own result: no allocation to fail.
  const auto pair = Ordered(30, 2)();
  const ObjectState before = pair->State();
  const long long requests = volprofile::GetAllocationCounters().requests;
  EXPECT_EQ(pair->target.fnSortAndMerge(), 1);
  EXPECT_EQ(volprofile::GetAllocationCounters().requests, requests);
  EXPECT_EQ(pair->State(), before);
}

TEST(SessionSweep, ShrinkingRecoversFromAFailedAllocation) {
  // fnShrink's tables only speed it up: without them it folds by scanning and
  // must end exactly as it does with them.
  const auto merged = [](int nLevels) {
    return [nLevels] {
      auto pair = Ordered(nLevels, 1)();
      pair->target.fnSortAndMerge();
      return pair;
    };
  };
  const SweepCase<SessionPair> sweeps[] = {
      {"fnShrink(3) of 40 levels", merged(40),
       [](SessionPair &p) { return p.target.fnShrink(3); },
       FailureReport::kRecovers},
      {"fnShrink(39) of 40 levels", merged(40),
       [](SessionPair &p) { return p.target.fnShrink(39); },
       FailureReport::kRecovers},
  };
  for (const auto &sweep : sweeps) {
    SweepBothModes(sweep);
  }
}

} // namespace
} // namespace reliability
