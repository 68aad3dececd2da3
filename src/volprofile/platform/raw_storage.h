#ifndef VOLPROFILE_PLATFORM_RAW_STORAGE_H
#define VOLPROFILE_PLATFORM_RAW_STORAGE_H

#include <volprofile/export.h>

#include <cstddef>

// Raw storage for element buffers and the library's temporaries: untyped
// blocks of bytes. Every buffer of the library goes through here, so that the
// allocation counters and the failure seam that the tests use (declared in a
// header of their own, not installed) see all of them.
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

} // namespace volprofile

#endif // VOLPROFILE_PLATFORM_RAW_STORAGE_H
