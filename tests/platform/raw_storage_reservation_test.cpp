// Blocks that grow by small steps past a few hundred kilobytes hold room for
// later growth behind the bytes asked for. Whether a growth lands in that
// room or goes to the allocator, the block must keep its content, the
// counters must count the bytes asked for, and the failure seam must fail it.
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

constexpr std::size_t kKiB = 1024;

// Dropping the low three bits makes the pattern repeat only after 2048 bytes instead of 256, so
// content shifted by 256 bytes is noticed. For i = 100: 13100 >> 3 is 1637, stored as 101.
unsigned char Pattern(std::size_t i) {
  return static_cast<unsigned char>((i * 131u) >> 3);
}

// Covers every byte from `from` up to but not including `to`. Values depend on the position in the
// block, so a grown block can be completed by filling just its new part.
void Fill(unsigned char *p, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    p[i] = Pattern(i);
  }
}

::testing::AssertionResult Holds(const unsigned char *p, std::size_t to) {
  for (std::size_t i = 0; i < to; ++i) {
    if (p[i] != Pattern(i)) {
      return ::testing::AssertionFailure() << "byte " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

// The block is passed by reference and assigned only if the reallocation returns, so after a raise
// the caller still holds the old pointer. False means either that nothing was raised or that
// another kind was.
bool RaisesMemoryException(void *&block, std::size_t bytes) {
  try {
    block = volprofile::RawReallocate(block, bytes);
  } catch (CException *e) {
    const bool isMemory = dynamic_cast<CMemoryException *>(e) != nullptr;
    e->Delete();
    return isMemory;
  }
  return false;
}

// The first size is allocated and each later one is reached by reallocating the same block, so
// `sizes` must not be empty.
struct Steps {
  const char *name;
  std::vector<std::size_t> sizes;
};

TEST(RawStorageReservation, GrowthKeepsContentAndExactCounters) {
  std::vector<std::size_t> small;
  // Gives 122 sizes, from 200 KiB to 4072 KiB; the next step would pass the limit of 4096 KiB.
  for (std::size_t bytes = 200 * kKiB; bytes <= 4096 * kKiB; bytes += 32 * kKiB) {
    small.push_back(bytes);
  }
  const Steps cases[] = {
      {"small steps across the threshold", small},
      {"a jump, then small steps", {8, 300 * kKiB, 332 * kKiB, 364 * kKiB}},
      {"shrink inside the reservation, then grow again",
       {512 * kKiB, 544 * kKiB, 520 * kKiB, 560 * kKiB, 700 * kKiB, 16,
        400 * kKiB, 432 * kKiB}},
  };
  for (const Steps &steps : cases) {
    SCOPED_TRACE(steps.name);
    const auto start = volprofile::GetAllocationCounters();
    void *block = volprofile::RawAllocate(steps.sizes[0]);
    Fill(static_cast<unsigned char *>(block), 0, steps.sizes[0]);
    std::size_t bytes = steps.sizes[0];
    for (std::size_t i = 1; i < steps.sizes.size(); ++i) {
      const std::size_t next = steps.sizes[i];
      // Read anew before each step, because a growth served from room already reserved must still
      // count as exactly one request.
      const long long requests = volprofile::GetAllocationCounters().requests;
      block = volprofile::RawReallocate(block, next);
      auto *p = static_cast<unsigned char *>(block);
      // After a shrink only the first `next` bytes can be checked, and after a growth only the
      // first `bytes`, as the rest has not been written yet.
      ASSERT_TRUE(Holds(p, next < bytes ? next : bytes)) << next;
      const auto now = volprofile::GetAllocationCounters();
      ASSERT_EQ(now.requests, requests + 1);
      ASSERT_EQ(now.liveBytes, start.liveBytes + next);
      ASSERT_EQ(now.liveBlocks, start.liveBlocks + 1);
      // Only the new bytes are written. Older ones keep what earlier steps left in them, so damage
      // done by one reallocation is not painted over before the next check.
      if (next > bytes) {
        Fill(p, bytes, next);
      }
      bytes = next;
    }
    volprofile::RawFree(block);
    const auto end = volprofile::GetAllocationCounters();
    EXPECT_EQ(end.liveBytes, start.liveBytes);
    EXPECT_EQ(end.liveBlocks, start.liveBlocks);
  }
}

TEST(RawStorageReservation, SeamFailsAGrowthThatTheReservationHolds) {
  void *block = volprofile::RawAllocate(1024 * kKiB);
  Fill(static_cast<unsigned char *>(block), 0, 1024 * kKiB);
  // This growth reserves room for the next ones.
  block = volprofile::RawReallocate(block, 1056 * kKiB);
  Fill(static_cast<unsigned char *>(block), 1024 * kKiB, 1056 * kKiB);
  void *const before = block;
  const auto counters = volprofile::GetAllocationCounters();

  // Zero lets no request through, so the growth from 1056 to 1088 KiB fails even if it would fit
  // in the room already reserved.
  volprofile::FailAllocationAfter(0);
  EXPECT_TRUE(RaisesMemoryException(block, 1088 * kKiB));
  volprofile::ClearAllocationFailure();
  // A failed growth leaves the address, the live bytes and the content alone, but the attempt
  // itself is counted as a request.
  EXPECT_EQ(block, before);
  const auto after = volprofile::GetAllocationCounters();
  EXPECT_EQ(after.liveBytes, counters.liveBytes);
  EXPECT_EQ(after.requests, counters.requests + 1);
  EXPECT_TRUE(Holds(static_cast<unsigned char *>(block), 1056 * kKiB));

  // With the seam cleared the same growth succeeds and adds 1088 - 1056 = 32 KiB. Those new bytes
  // are unwritten, so the content check stops at 1056 KiB.
  block = volprofile::RawReallocate(block, 1088 * kKiB);
  EXPECT_EQ(volprofile::GetAllocationCounters().liveBytes,
            counters.liveBytes + 32 * kKiB);
  EXPECT_TRUE(Holds(static_cast<unsigned char *>(block), 1056 * kKiB));
  volprofile::RawFree(block);
}

} // namespace
