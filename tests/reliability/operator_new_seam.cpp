/*
 * Sends the global operator new and delete forms defined below through one allocating and one
 * releasing function over malloc and free. Each request takes a number from a running counter, and
 * that number is compared with the armed failure point to decide whether the request is refused.
 * The counters and the failure point are process-wide atomics, so requests from any thread advance
 * the same numbering. A test arms a failure, runs its operation, disarms, and compares the
 * counters read before and after.
 */
#include "operator_new_seam.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace reliability {
namespace {

// Constant-initialized, so the counters are ready even for an operator new call made during the
// dynamic initialization of another static object.
std::atomic<long long> g_requests{0};
std::atomic<long long> g_liveBlocks{0};
// The absolute number of the request to fail; a negative value means that no failure is armed.
std::atomic<long long> g_failAt{-1};
std::atomic<bool> g_failPersistent{false};

bool ShouldFail() noexcept {
  // fetch_add returns the old value, so numbering starts at 0. After 10 requests, FailNewAfter(2,
  // false) stores 12: requests 10 and 11 succeed, 12 fails and 13 succeeds again; with persistent
  // set, 13 fails too.
  const long long number = g_requests.fetch_add(1);
  const long long failAt = g_failAt.load();
  return failAt >= 0 &&
         (number == failAt || (number > failAt && g_failPersistent.load()));
}

void *Allocate(std::size_t bytes, std::size_t alignment) noexcept {
  if (ShouldFail()) {
    return nullptr;
  }
  // malloc(0) may return null, which would look like a failed allocation.
  if (bytes == 0) {
    bytes = 1;
  }
  void *block = nullptr;
  // Blocks from either branch can be passed to free, so Release needs no alignment.
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(bytes);
  } else if (posix_memalign(&block, alignment, bytes) != 0) {
    block = nullptr;
  }
  if (block != nullptr) {
    g_liveBlocks.fetch_add(1);
  }
  return block;
}

void *AllocateOrThrow(std::size_t bytes, std::size_t alignment) {
  void *block = Allocate(bytes, alignment);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

void Release(void *block) noexcept {
  // Deleting null is legal and must not lower the live count.
  if (block != nullptr) {
    g_liveBlocks.fetch_sub(1);
    std::free(block);
  }
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

} // namespace

NewCounters GetNewCounters() noexcept {
  return NewCounters{g_requests.load(), g_liveBlocks.load()};
}

void FailNewAfter(long long k, bool persistent) noexcept {
  // The mode is stored before the failure point, so a request that sees the new point also sees
  // its mode.
  g_failPersistent.store(persistent);
  g_failAt.store(g_requests.load() + (k < 0 ? 0 : k));
}

void ClearNewFailure() noexcept {
  g_failAt.store(-1);
  g_failPersistent.store(false);
}

} // namespace reliability

using reliability::Allocate;
using reliability::AllocateOrThrow;
using reliability::kPlain;
using reliability::Release;

void *operator new(std::size_t bytes) { return AllocateOrThrow(bytes, kPlain); }
void *operator new[](std::size_t bytes) {
  return AllocateOrThrow(bytes, kPlain);
}
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
  return Allocate(bytes, kPlain);
}
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
  return Allocate(bytes, kPlain);
}
void *operator new(std::size_t bytes, std::align_val_t alignment) {
  return AllocateOrThrow(bytes, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t bytes, std::align_val_t alignment) {
  return AllocateOrThrow(bytes, static_cast<std::size_t>(alignment));
}
void *operator new(std::size_t bytes, std::align_val_t alignment,
                   const std::nothrow_t &) noexcept {
  return Allocate(bytes, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t &) noexcept {
  return Allocate(bytes, static_cast<std::size_t>(alignment));
}

void operator delete(void *block) noexcept { Release(block); }
void operator delete[](void *block) noexcept { Release(block); }
void operator delete(void *block, std::size_t) noexcept { Release(block); }
void operator delete[](void *block, std::size_t) noexcept { Release(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept {
  Release(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
  Release(block);
}
void operator delete(void *block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void *block, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void *block, std::size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void *block, std::align_val_t,
                     const std::nothrow_t &) noexcept {
  Release(block);
}
void operator delete[](void *block, std::align_val_t,
                       const std::nothrow_t &) noexcept {
  Release(block);
}
