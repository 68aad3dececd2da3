#ifndef VOLPROFILE_TESTING_ALLOCATION_SEAM_H
#define VOLPROFILE_TESTING_ALLOCATION_SEAM_H

// The raw storage's allocation counters and failure seam, for the tests,
// benchmarks and fuzz targets (the volprofile_testing target). Not installed:
// hosts see neither. The functions are exported from the shared library, so
// that these programs link against the very library that hosts use.
#include <volprofile/export.h>

#include <cstddef>

namespace volprofile {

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

#endif // VOLPROFILE_TESTING_ALLOCATION_SEAM_H
