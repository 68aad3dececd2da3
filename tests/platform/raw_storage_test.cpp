/*
 * Exercises RawAllocate, RawReallocate and RawFree through the counters they keep and the seam
 * that makes chosen requests fail. Counters and seam are shared by the whole program, so tests
 * compare against a reading taken at their start, and the fixture disarms the seam after each
 * test. Blocks are released within the test that asked for them, and a block whose reallocation
 * failed still belongs to the caller.
 */
#include "support/raises.h"

#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using volprofile::AllocationCounters;
using volprofile::ClearAllocationFailure;
using volprofile::FailAllocationAfter;
using volprofile::GetAllocationCounters;
using volprofile::RawAllocate;
using volprofile::RawFree;
using volprofile::RawReallocate;

namespace {

// Disarming in TearDown also covers a test that an ASSERT ends early; a seam left armed would fail
// requests in whichever test runs next.
class RawStorage : public ::testing::Test {
protected:
  void TearDown() override { ClearAllocationFailure(); }
};

TEST_F(RawStorage, CountersFollowRequestsBlocksAndBytes) {
  const AllocationCounters start = GetAllocationCounters();

  void *block = RawAllocate(100);
  AllocationCounters now = GetAllocationCounters();
  EXPECT_EQ(now.requests, start.requests + 1);
  EXPECT_EQ(now.liveBlocks, start.liveBlocks + 1);
  EXPECT_EQ(now.liveBytes, start.liveBytes + 100);
  EXPECT_GE(now.peakBytes, now.liveBytes);

  block = RawReallocate(block, 300);
  now = GetAllocationCounters();
  EXPECT_EQ(now.requests, start.requests + 2);
  EXPECT_EQ(now.liveBlocks, start.liveBlocks + 1);
  EXPECT_EQ(now.liveBytes, start.liveBytes + 300);

  block = RawReallocate(block, 40);
  now = GetAllocationCounters();
  EXPECT_EQ(now.liveBytes, start.liveBytes + 40);

  RawFree(block);
  // Freeing null must leave the counters as they are; a block counted off here would make
  // liveBlocks end one below its start.
  RawFree(nullptr);
  now = GetAllocationCounters();
  // The three requests are one allocation and two reallocations, the shrinking one included. Frees
  // are not requests.
  EXPECT_EQ(now.requests, start.requests + 3);
  EXPECT_EQ(now.liveBlocks, start.liveBlocks);
  EXPECT_EQ(now.liveBytes, start.liveBytes);
}

TEST_F(RawStorage, PeakKeepsTheHighestLiveBytesUntilReset) {
  // The reset lowers the peak to the bytes live now. Without it, a higher peak from an earlier
  // test could hide the 5010 bytes reached here.
  volprofile::ResetAllocationPeak();
  const AllocationCounters start = GetAllocationCounters();
  EXPECT_EQ(start.peakBytes, start.liveBytes);

  // Both blocks are live together, so the peak is 5000 + 10 above the start and stays there when
  // the big one is freed.
  void *big = RawAllocate(5000);
  void *small = RawAllocate(10);
  RawFree(big);
  AllocationCounters now = GetAllocationCounters();
  EXPECT_EQ(now.peakBytes, start.liveBytes + 5010);
  EXPECT_EQ(now.liveBytes, start.liveBytes + 10);

  volprofile::ResetAllocationPeak();
  now = GetAllocationCounters();
  EXPECT_EQ(now.peakBytes, start.liveBytes + 10);
  RawFree(small);
}

TEST_F(RawStorage, BlocksAreAlignedAndUsable) {
  // A request for zero bytes still yields a real block, which has to be freed like the others.
  void *empty = RawAllocate(0);
  ASSERT_NE(empty, nullptr);
  // Reallocating null acts as a plain allocation.
  void *block = RawReallocate(nullptr, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t),
            0u);
  std::memset(block, 0xAB, 64);
  // Only the first 64 bytes are defined after the growth, so the loop below reads no further.
  block = RawReallocate(block, 1 << 20);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t),
            0u);
  const auto *bytes = static_cast<const unsigned char *>(block);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(bytes[i], 0xAB) << i;
  }
  RawFree(block);
  RawFree(empty);
}

TEST_F(RawStorage, SeamFailsOnlyTheChosenRequest) {
  // One request passes and the second fails. The seam then disarms itself, so the third and fourth
  // succeed without a call to ClearAllocationFailure.
  FailAllocationAfter(1);
  void *first = RawAllocate(8);
  EXPECT_TRUE(Raises<CMemoryException>([] { RawAllocate(8); }));
  void *third = RawAllocate(8);
  void *fourth = RawReallocate(nullptr, 8);
  RawFree(first);
  RawFree(third);
  RawFree(fourth);
}

TEST_F(RawStorage, PersistentSeamFailsEveryLaterRequestUntilCleared) {
  // With true as the second argument the seam stays armed after its first failure: one request
  // passes, then all fail until it is cleared.
  FailAllocationAfter(1, true);
  void *first = RawAllocate(8);
  const AllocationCounters before = GetAllocationCounters();
  EXPECT_TRUE(Raises<CMemoryException>([] { RawAllocate(8); }));
  EXPECT_TRUE(Raises<CMemoryException>([] { RawAllocate(16); }));
  // The result can be ignored because the call raises; `first` stays valid and is freed at the
  // end.
  EXPECT_TRUE(Raises<CMemoryException>([&] { RawReallocate(first, 64); }));
  const AllocationCounters after = GetAllocationCounters();
  // Failed requests count, but hand out nothing.
  EXPECT_EQ(after.requests, before.requests + 3);
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  EXPECT_EQ(after.liveBytes, before.liveBytes);

  ClearAllocationFailure();
  void *later = RawAllocate(8);
  RawFree(later);
  RawFree(first);
}

TEST_F(RawStorage, FailedReallocationKeepsTheBlock) {
  void *block = RawAllocate(32);
  std::memset(block, 0x5A, 32);
  const AllocationCounters before = GetAllocationCounters();

  // Arms a single failure, used up by the 4096-byte request. The raise skips the assignment in the
  // lambda, so `block` keeps pointing to the old storage.
  FailAllocationAfter(0);
  EXPECT_TRUE(
      Raises<CMemoryException>([&] { block = RawReallocate(block, 4096); }));
  // A size that cannot be represented fails for real, not through the seam.
  EXPECT_TRUE(Raises<CMemoryException>(
      [&] { block = RawReallocate(block, static_cast<std::size_t>(-1)); }));

  const AllocationCounters after = GetAllocationCounters();
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
  EXPECT_EQ(after.liveBytes, before.liveBytes);
  const auto *bytes = static_cast<const unsigned char *>(block);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(bytes[i], 0x5A) << i;
  }
  // The block is still the caller's, whole and resizable.
  block = RawReallocate(block, 64);
  // Index 31 is the last of the 32 bytes written before the failures.
  EXPECT_EQ(static_cast<const unsigned char *>(block)[31], 0x5A);
  RawFree(block);
}

TEST_F(RawStorage, UnrepresentableSizeRaisesTheMemoryException) {
  const AllocationCounters before = GetAllocationCounters();
  EXPECT_TRUE(
      Raises<CMemoryException>([] { RawAllocate(static_cast<std::size_t>(-1)); }));
  // Five or more bytes added to this size would wrap round to a tiny number, so an unchecked sum
  // could succeed with a block far too small.
  EXPECT_TRUE(Raises<CMemoryException>(
      [] { RawAllocate(static_cast<std::size_t>(-1) - 4); }));
  EXPECT_EQ(GetAllocationCounters().liveBlocks, before.liveBlocks);
}

} // namespace
