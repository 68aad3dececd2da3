#ifndef VOLPROFILE_PLATFORM_RAW_STORAGE_H
#define VOLPROFILE_PLATFORM_RAW_STORAGE_H

#include <volprofile/export.h>

#include <cstddef>

// Raw storage for element buffers and the library's temporaries: untyped
// blocks of bytes. Every buffer of the library goes through here, so that the
// counters and the failure seam below see all of them.
namespace volprofile {

// A block of at least `bytes` bytes, aligned for any element type. Never
// returns null: raises the memory exception when memory is exhausted.
VOLPROFILE_EXPORT void *RawAllocate(std::size_t bytes);

// Resizes `block` (null: allocates) to `bytes` bytes, growing it in place
// where the allocator can, and keeps the first bytes of its content. On
// failure raises the memory exception and leaves `block` valid and unchanged.
VOLPROFILE_EXPORT void *RawReallocate(void *block, std::size_t bytes);

// Releases a block from RawAllocate or RawReallocate; null is ignored.
VOLPROFILE_EXPORT void RawFree(void *block) noexcept;

// What the raw storage has handed out: requests made (each allocation or
// reallocation counts one, failed ones included), blocks and bytes alive now,
// and the largest number of live bytes since the last ResetAllocationPeak.
struct AllocationCounters {
  long long requests;
  long long liveBlocks;
  std::size_t liveBytes;
  std::size_t peakBytes;
};

VOLPROFILE_EXPORT AllocationCounters GetAllocationCounters() noexcept;
VOLPROFILE_EXPORT void ResetAllocationPeak() noexcept;

// Test seam. Makes the request `k` places from now fail (0: the very next
// request), as if memory were exhausted: only that one, or, with
// `persistent`, that one and every request after it.
VOLPROFILE_EXPORT void FailAllocationAfter(long long k,
                                           bool persistent = false) noexcept;
// Ends any failure set up by FailAllocationAfter.
VOLPROFILE_EXPORT void ClearAllocationFailure() noexcept;

} // namespace volprofile

#endif // VOLPROFILE_PLATFORM_RAW_STORAGE_H
