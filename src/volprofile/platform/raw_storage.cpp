#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/testing/allocation_seam.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace volprofile {
namespace {

// Each block carries its size in front of the caller's bytes, so that the
// live-byte counters stay exact without asking the allocator, and the bytes
// it holds for the caller beyond that size: its reservation (see
// RawReallocate). The counters count the caller's bytes only: a reservation
// is address space that nothing has written yet, which for the large blocks
// that have one (mapped memory) takes no physical memory until a later growth
// uses it.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  std::size_t bytes;
  std::size_t reserved;
};
constexpr std::size_t kHeaderBytes = sizeof(BlockHeader);

std::atomic<long long> g_requests{0};
std::atomic<long long> g_liveBlocks{0};
std::atomic<std::size_t> g_liveBytes{0};
std::atomic<std::size_t> g_peakBytes{0};

// Failure seam: the request numbered g_failAt (counted by g_requests) fails;
// with g_failPersistent so does every later one. -1 means none.
std::atomic<long long> g_failAt{-1};
std::atomic<bool> g_failPersistent{false};

// Counts one request and tells whether the seam makes it fail.
bool CountRequestAndCheckFailure() noexcept {
  const long long number = g_requests.fetch_add(1, std::memory_order_relaxed);
  const long long failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt < 0) {
    return false;
  }
  if (number == failAt) {
    return true;
  }
  return number > failAt && g_failPersistent.load(std::memory_order_relaxed);
}

void AddLiveBytes(std::size_t bytes) noexcept {
  const std::size_t live =
      g_liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::size_t peak = g_peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !g_peakBytes.compare_exchange_weak(
                            peak, live, std::memory_order_relaxed)) {
  }
}

void SubtractLiveBytes(std::size_t bytes) noexcept {
  g_liveBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

BlockHeader *HeaderOf(void *block) noexcept {
  return reinterpret_cast<BlockHeader *>(static_cast<char *>(block) -
                                         kHeaderBytes);
}

// Total size of a block with its header, or 0 when it cannot be represented.
std::size_t TotalBytes(std::size_t bytes) noexcept {
  if (bytes > static_cast<std::size_t>(-1) - kHeaderBytes) {
    return 0;
  }
  return bytes + kHeaderBytes;
}

// Blocks at least this large ask the kernel for transparent huge pages: the
// first touch of a fresh buffer then faults once per 2 MB instead of once per
// 4 KB, which for buffers of hundreds of megabytes costs several times less.
constexpr std::size_t kHugePageThreshold = std::size_t{8} << 20;
constexpr std::uintptr_t kPageBytes = 4096;

// Advises huge pages for the whole pages that the block lies in. Advice on the
// block's whole mapping, not just its 2 MB-aligned interior, keeps the mapping
// one region, so that a later in-place growth of the mapping inherits it.
// Advice only: a kernel that refuses it changes nothing.
void AdviseHugePages(void *raw, std::size_t total) noexcept {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(raw) & ~(kPageBytes - 1);
  const auto end =
      (reinterpret_cast<std::uintptr_t>(raw) + total + kPageBytes - 1) &
      ~(kPageBytes - 1);
  (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)raw;
  (void)total;
#endif
}

// Blocks that grow to at least this size reserve room for later growth.
// Below it a reallocation is cheap; above it the allocator maps memory of
// its own for each block, and every move or growth of such a mapping takes
// the process's memory-map lock, which threads that grow arrays at the same
// time then queue for. Growing arrays ask for a little more each time (at
// most 1,024 slots), so the reservation grows geometrically instead: by
// half of what the block held, whenever a growth needs more than that.
constexpr std::size_t kReservationThreshold = std::size_t{256} << 10;

// The bytes to hold for a block that held `reserved` and must now hold
// `bytes`: exactly `bytes` when shrinking, when small, or when the growth is
// already a large step; otherwise half as much again as it held.
std::size_t ReservationFor(std::size_t reserved, std::size_t bytes) noexcept {
  if (bytes <= reserved || bytes < kReservationThreshold) {
    return bytes;
  }
  const std::size_t half = reserved / 2;
  if (reserved > static_cast<std::size_t>(-1) - kHeaderBytes - half) {
    return bytes;
  }
  const std::size_t grown = reserved + half;
  return grown > bytes ? grown : bytes;
}

} // namespace

void *RawAllocate(std::size_t bytes) {
  if (CountRequestAndCheckFailure()) {
    AfxThrowMemoryException();
  }
  const std::size_t total = TotalBytes(bytes);
  void *raw = total == 0 ? nullptr : std::malloc(total);
  if (raw == nullptr) {
    AfxThrowMemoryException();
  }
  if (bytes >= kHugePageThreshold) {
    AdviseHugePages(raw, total);
  }
  auto *header = static_cast<BlockHeader *>(raw);
  header->bytes = bytes;
  header->reserved = bytes;
  g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
  AddLiveBytes(bytes);
  return static_cast<char *>(raw) + kHeaderBytes;
}

void *RawReallocate(void *block, std::size_t bytes) {
  if (block == nullptr) {
    return RawAllocate(bytes);
  }
  if (CountRequestAndCheckFailure()) {
    AfxThrowMemoryException();
  }
  BlockHeader *header = HeaderOf(block);
  const std::size_t oldBytes = header->bytes;
  if (bytes >= oldBytes && bytes <= header->reserved) {
    // Growth within the reservation: in place, without the allocator.
    header->bytes = bytes;
    AddLiveBytes(bytes - oldBytes);
    return block;
  }
  const std::size_t oldTotal = kHeaderBytes + header->reserved;
  const std::size_t reserved = ReservationFor(header->reserved, bytes);
  const std::size_t total = TotalBytes(bytes);
  // realloc leaves the old block intact when it fails. A reservation that
  // cannot be had is no failure while the bytes asked for can.
  void *raw = nullptr;
  std::size_t rawReserved = bytes;
  if (reserved > bytes) {
    raw = std::realloc(header, TotalBytes(reserved));
    rawReserved = reserved;
  }
  if (raw == nullptr) {
    raw = total == 0 ? nullptr : std::realloc(header, total);
    rawReserved = bytes;
  }
  if (raw == nullptr) {
    AfxThrowMemoryException();
  }
  const std::size_t newTotal = kHeaderBytes + rawReserved;
  // A block that moved is a new mapping; one that grew in place keeps the
  // advice it had once it was large.
  if (newTotal >= kHugePageThreshold &&
      (raw != static_cast<void *>(header) || oldTotal < kHugePageThreshold)) {
    AdviseHugePages(raw, newTotal);
  }
  header = static_cast<BlockHeader *>(raw);
  header->bytes = bytes;
  header->reserved = rawReserved;
  if (bytes >= oldBytes) {
    AddLiveBytes(bytes - oldBytes);
  } else {
    SubtractLiveBytes(oldBytes - bytes);
  }
  return static_cast<char *>(raw) + kHeaderBytes;
}

void RawFree(void *block) noexcept {
  if (block == nullptr) {
    return;
  }
  BlockHeader *header = HeaderOf(block);
  SubtractLiveBytes(header->bytes);
  g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(header);
}

AllocationCounters GetAllocationCounters() noexcept {
  return AllocationCounters{g_requests.load(std::memory_order_relaxed),
                            g_liveBlocks.load(std::memory_order_relaxed),
                            g_liveBytes.load(std::memory_order_relaxed),
                            g_peakBytes.load(std::memory_order_relaxed)};
}

void ResetAllocationPeak() noexcept {
  g_peakBytes.store(g_liveBytes.load(std::memory_order_relaxed),
                    std::memory_order_relaxed);
}

void FailAllocationAfter(long long k, bool persistent) noexcept {
  g_failPersistent.store(persistent, std::memory_order_relaxed);
  g_failAt.store(g_requests.load(std::memory_order_relaxed) + (k < 0 ? 0 : k),
                 std::memory_order_relaxed);
}

void ClearAllocationFailure() noexcept {
  g_failAt.store(-1, std::memory_order_relaxed);
  g_failPersistent.store(false, std::memory_order_relaxed);
}

} // namespace volprofile
