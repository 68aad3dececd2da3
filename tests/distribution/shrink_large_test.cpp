// fnShrink on thousands of levels, with ties, zeros and infinite volumes, and
// with memory running out part-way, must fold exactly as the plain scan does.
#include "reference/shrink_reference.h"
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/raises.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

std::vector<CSession> Levels(std::mt19937_64 &random, int n, int kind) {
  std::vector<CSession> levels;
  long long price = -1000000;
  for (int i = 0; i < n; ++i) {
    price += 1 + static_cast<long long>(random() % 7);
    double volume = 0.0;
    switch (kind) {
    case 0: // nearly all distinct
      volume = 0.5 + static_cast<double>(random() % 10000000) / 9;
      break;
    case 1: // many ties
      volume = static_cast<double>(1 + random() % 4);
      break;
    case 2: // empty levels among them, and a few infinite ones
      volume = random() % 6 == 0    ? 0.0
               : random() % 50 == 0 ? std::numeric_limits<double>::infinity()
                                    : static_cast<double>(1 + random() % 9);
      break;
    }
    const int p = static_cast<int>(price);
    levels.emplace_back(p, p + static_cast<int>(random() % 3),
                        p - static_cast<int>(random() % 3), volume);
  }
  return levels;
}

// Both raise or both return, and the levels are bit-identical.
::testing::AssertionResult SameAsTheScan(const std::vector<CSession> &input,
                                         int target, long long failAfter = -1) {
  SessionArrayProbe profile;
  CArray<CSession, CSession &> reference;
  Fill(profile.m_arrSession, input);
  Fill(reference, input);
  if (failAfter >= 0) {
    volprofile::FailAllocationAfter(failAfter);
  }
  const bool raised =
      Raises<CInvalidArgException>([&] { profile.fnShrink(target); });
  volprofile::ClearAllocationFailure();
  const bool referenceRaised =
      Raises<CInvalidArgException>([&] { ReferenceShrink(reference, target); });
  if (raised != referenceRaised) {
    return ::testing::AssertionFailure()
           << "raised " << raised << ", the scan " << referenceRaised;
  }
  return SameLevels(profile.m_arrSession, reference);
}

TEST(ShrinkLarge, FoldsAsTheScanOnThousandsOfLevels) {
  std::mt19937_64 random(17);
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<CSession> input = Levels(random, 3000, kind);
    for (int target : {2900, 100, 2, 1}) {
      EXPECT_TRUE(SameAsTheScan(input, target))
          << "kind " << kind << " target " << target;
    }
  }
}

TEST(ShrinkLarge, MemoryRunningOutPartWayStillGivesTheScansFolds) {
  AllocationFailureGuard guard;
  std::mt19937_64 random(23);
  const std::vector<CSession> input = Levels(random, 3000, 0);
  // Whichever request fails, early or while folding.
  for (long long k : {0, 1, 2, 3, 5, 8, 13, 21, 40, 80, 160}) {
    EXPECT_TRUE(SameAsTheScan(input, 100, k)) << "failure " << k;
  }
}

} // namespace
