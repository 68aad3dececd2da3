#ifndef VOLPROFILE_PLATFORM_INTERNAL_GUARDED_ALLOCATION_H
#define VOLPROFILE_PLATFORM_INTERNAL_GUARDED_ALLOCATION_H

#include <volprofile/platform/exceptions.h>

#include <new>
#include <stdexcept>

namespace volprofile {
namespace internal {

// Runs an operation on standard containers, turning their allocation
// failures into the library's memory exception, which is the one a host
// catches.
template <class Operation> void GuardAllocation(Operation operation) {
  try {
    operation();
  } catch (const std::bad_alloc &) {
    AfxThrowMemoryException();
  } catch (const std::length_error &) {
    AfxThrowMemoryException();
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_PLATFORM_INTERNAL_GUARDED_ALLOCATION_H
