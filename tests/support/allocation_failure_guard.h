#ifndef VOLPROFILE_TESTS_SUPPORT_ALLOCATION_FAILURE_GUARD_H
#define VOLPROFILE_TESTS_SUPPORT_ALLOCATION_FAILURE_GUARD_H

#include <volprofile/testing/allocation_seam.h>

// Ends any allocation failure left by a test, also when it fails early.
struct AllocationFailureGuard {
  AllocationFailureGuard() = default;
  AllocationFailureGuard(const AllocationFailureGuard &) = delete;
  AllocationFailureGuard &operator=(const AllocationFailureGuard &) = delete;
  ~AllocationFailureGuard() { volprofile::ClearAllocationFailure(); }
};

#endif // VOLPROFILE_TESTS_SUPPORT_ALLOCATION_FAILURE_GUARD_H
