// Blocks of 8 MB and more take the raw storage's huge-page path; they must
// behave exactly like small ones.
#include <volprofile/platform/raw_storage.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Writes one byte in every 4093, with a value taken from its position: position 4093 gets 4093 * 7
// modulo 256, which is 235. Holds samples from 0, so `from` must be a multiple of 4093 for both to
// visit the same bytes.
void Fill(unsigned char *p, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; i += 4093) {
    p[i] = static_cast<unsigned char>(i * 7u);
  }
}

// Looks only at the positions that Fill writes from 0; a change between them goes unseen.
bool Holds(const unsigned char *p, std::size_t to) {
  for (std::size_t i = 0; i < to; i += 4093) {
    if (p[i] != static_cast<unsigned char>(i * 7u)) {
      return false;
    }
  }
  return true;
}

TEST(HugeBlocks, GrowAcrossTheThresholdAndBackKeepingContentAndCounters) {
  const auto before = volprofile::GetAllocationCounters();
  // Grown from below the threshold to above it, then in steps, then shrunk.
  std::size_t bytes = 6 * kMiB;
  auto *p = static_cast<unsigned char *>(volprofile::RawAllocate(bytes));
  Fill(p, 0, bytes);
  // From 6 MiB this crosses the 8 MB threshold, grows by only 32 KiB, makes a large jump, and then
  // drops back below the threshold.
  for (std::size_t next : {9 * kMiB, 9 * kMiB + 32768, 40 * kMiB, 3 * kMiB}) {
    p = static_cast<unsigned char *>(volprofile::RawReallocate(p, next));
    // Only the shorter of the old and new sizes is kept by a reallocation: going from 6 to 9 MiB,
    // the last 3 MiB hold nothing defined until the Fill below.
    ASSERT_TRUE(Holds(p, next < bytes ? next : bytes)) << next;
    ASSERT_EQ(volprofile::GetAllocationCounters().liveBytes,
              before.liveBytes + next);
    Fill(p, 0, next);
    bytes = next;
  }
  volprofile::RawFree(p);
  const auto after = volprofile::GetAllocationCounters();
  EXPECT_EQ(after.liveBytes, before.liveBytes);
  EXPECT_EQ(after.liveBlocks, before.liveBlocks);
}

TEST(HugeBlocks, FreshLargeBlockIsWritableToItsLastByte) {
  const std::size_t bytes = 24 * kMiB + 5;
  auto *p = static_cast<unsigned char *>(volprofile::RawAllocate(bytes));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t),
            0u);
  Fill(p, 0, bytes);
  // The samples miss the last byte, since its index 25165828 leaves 2064 when divided by 4093, so
  // it is written and read separately.
  p[bytes - 1] = 0xA5;
  EXPECT_TRUE(Holds(p, bytes - 1));
  EXPECT_EQ(p[bytes - 1], 0xA5);
  volprofile::RawFree(p);
}

} // namespace
