// fnSortAndMerge on inputs of hundreds of thousands of levels: few and many
// distinct prices, prices that outgrow what a first part of the input shows,
// nearly all distinct, ascending with breaks. Each must give the price tree's
// result bit for bit; the tests of the tree cover small inputs.
#include "reference/price_tree_reference.h"
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

double Volume(std::mt19937_64 &random) {
  switch (random() % 10) {
  case 0:
    return std::nan("");
  case 1:
    return -std::nan("");
  case 2:
    return -0.0;
  case 3:
    return -static_cast<double>(random() % 100) / 3;
  default:
    return std::ldexp(static_cast<double>(random() % 100000),
                      static_cast<int>(random() % 12) - 6);
  }
}

// n levels over `distinct` prices (any 32-bit values), in random order; the
// first `prefix` levels use a narrow band of prices, so that a table fills
// only later.
std::vector<CSession> Levels(std::mt19937_64 &random, int n, int distinct,
                             int prefix) {
  std::vector<int> prices(static_cast<std::size_t>(distinct));
  for (int &p : prices) {
    p = static_cast<int>(random());
  }
  prices[0] = INT_MIN;
  prices[1 % distinct] = INT_MAX;
  std::vector<CSession> levels;
  for (int i = 0; i < n; ++i) {
    const int p = i < prefix ? prices[random() % 8 % distinct]
                             : prices[random() % distinct];
    const int high = PriceNear(p, static_cast<long long>(random() % 5) - 2);
    const int low = PriceNear(p, static_cast<long long>(random() % 5) - 2);
    levels.emplace_back(p, high, low, Volume(random));
  }
  return levels;
}

void ExpectSameAsTheTree(const std::vector<CSession> &input) {
  SessionArrayProbe fast;
  SessionArrayProbe reference;
  Fill(fast.m_arrSession, input);
  Fill(reference.m_arrSession, input);
  ASSERT_EQ(fast.fnSortAndMerge(), 1);
  ASSERT_EQ(ReferenceSortAndMerge(reference), 1);
  ASSERT_TRUE(SameLevels(fast.m_arrSession, reference.m_arrSession));
}

TEST(SortAndMergeLarge, LargeInputsGiveTheTreesResult) {
  std::mt19937_64 random(99);
  struct Case {
    int n;
    int distinct;
    int prefix;
  };
  const Case cases[] = {
      {200000, 3000, 0},       // few prices, many levels each
      {200000, 65536, 0},      // some tens of thousands of prices
      {200000, 120000, 0},     // more prices than half the levels
      {200000, 150000, 60000}, // eight prices first, the rest later
      {300000, 300000, 0},     // nearly all distinct
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " distinct " << c.distinct
                                    << " prefix " << c.prefix);
    ExpectSameAsTheTree(Levels(random, c.n, c.distinct, c.prefix));
  }
}

TEST(SortAndMergeLarge, AscendingLevelsStayAndAnyBreakIsMerged) {
  std::vector<CSession> input;
  for (int i = 0; i < 100000; ++i) {
    input.emplace_back(INT_MIN + 3 * i, 1.0 + i);
  }
  SessionArrayProbe profile;
  Fill(profile.m_arrSession, input);
  const CSession *buffer = profile.m_arrSession.GetData();
  const auto requests = volprofile::GetAllocationCounters().requests;
  ASSERT_EQ(profile.fnSortAndMerge(), 1);
  EXPECT_EQ(volprofile::GetAllocationCounters().requests, requests);
  EXPECT_EQ(profile.m_arrSession.GetData(), buffer);
  CArray<CSession, CSession &> expected;
  Fill(expected, input);
  EXPECT_TRUE(SameLevels(profile.m_arrSession, expected));
  // Placing ascending levels from the root costs n * n / 2 steps, so the
  // breaks are checked on a shorter array: a repeat at the very end, and a
  // step down in the middle.
  input.resize(3000);
  input.back().m_nPrice = input[input.size() - 2].m_nPrice;
  ExpectSameAsTheTree(input);
  input[1500].m_nPrice = INT_MIN;
  ExpectSameAsTheTree(input);
}

TEST(SortAndMergeLarge, FailedAllocationOnLargeInputsChangesNothing) {
  AllocationFailureGuard guard;
  std::mt19937_64 random(3);
  for (int distinct : {5000, 150000}) {
    const std::vector<CSession> input = Levels(random, 160000, distinct, 0);
    bool succeeded = false;
    for (long long k = 0; !succeeded && k < 40; ++k) {
      SessionArrayProbe profile;
      Fill(profile.m_arrSession, input);
      CArray<CSession, CSession &> before;
      before.Copy(profile.m_arrSession);
      volprofile::FailAllocationAfter(k);
      try {
        succeeded = profile.fnSortAndMerge() == 1;
      } catch (CMemoryException *exception) {
        exception->Delete();
        volprofile::ClearAllocationFailure();
        ASSERT_TRUE(SameLevels(profile.m_arrSession, before)) << k;
      }
      volprofile::ClearAllocationFailure();
    }
    EXPECT_TRUE(succeeded) << distinct;
  }
}

} // namespace
