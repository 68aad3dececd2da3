/*
 * Sizes array buffers and moves bytes between them. A move is first judged as a result code, which
 * one shared mapping then turns into a plain return or an exception.
 */
#include <volprofile/containers/array_support.h>
#include <volprofile/platform/exceptions.h>

#include <climits>
#include <cstring>

namespace volprofile {
namespace {

constexpr int kCopySucceeded = 0;
constexpr int kCopyOutOfMemory = 12;
constexpr int kCopyInvalidArgument = 22;
constexpr int kCopyOutOfRange = 34;
constexpr int kCopyTruncated = 80;

// The checks of a bounded byte move, as an error code.
int CheckByteMove(const void *pDest, std::size_t nDestBytes,
                  const void *pSource, std::size_t nBytes) noexcept {
  // Tested first, so an empty move succeeds even with null pointers.
  if (nBytes == 0) {
    return kCopySucceeded;
  }
  if (pDest == nullptr || pSource == nullptr) {
    return kCopyInvalidArgument;
  }
  if (nDestBytes < nBytes) {
    return kCopyOutOfRange;
  }
  return kCopySucceeded;
}

} // namespace

int NextArrayCapacity(int nCapacity, int nSize, int nNewSize,
                      int nGrowBy) noexcept {
  // Held in 64 bits so that adding to a capacity near INT_MAX cannot overflow before the clamp
  // below.
  long long increment = nGrowBy;
  if (increment == 0) {
    increment = nSize / 8;
    if (increment < 4) {
      increment = 4;
    } else if (increment > 1024) {
      increment = 1024;
    }
  }
  long long capacity = static_cast<long long>(nCapacity) + increment;
  if (capacity > INT_MAX) {
    capacity = INT_MAX;
  }
  // With nCapacity and nSize 100 and nGrowBy 0, the increment is 12: nNewSize 101 gives 112,
  // nNewSize 200 gives 200.
  return nNewSize < capacity ? static_cast<int>(capacity) : nNewSize;
}

std::size_t ArraySlotBytes(int nSlots, std::size_t nElementSize) {
  const auto slots = static_cast<std::size_t>(nSlots < 0 ? 0 : nSlots);
  // Dividing the maximum detects overflow without performing it; the zero test keeps the division
  // defined.
  if (nElementSize != 0 && slots > static_cast<std::size_t>(-1) / nElementSize) {
    AfxThrowMemoryException();
  }
  return slots * nElementSize;
}

void CheckedByteMove(void *pDest, std::size_t nDestBytes, const void *pSource,
                     std::size_t nBytes) {
  RaiseForByteCopyResult(CheckByteMove(pDest, nDestBytes, pSource, nBytes));
  // An empty move may carry null pointers, which memmove must not receive even for zero bytes.
  if (nBytes != 0) {
    std::memmove(pDest, pSource, nBytes);
  }
}

void RaiseForByteCopyResult(int nCode) {
  // CheckByteMove yields only 0, 22 and 34; other codes come from direct callers.
  switch (nCode) {
  case kCopySucceeded:
  case kCopyTruncated:
    return;
  case kCopyOutOfMemory:
    AfxThrowMemoryException();
  case kCopyInvalidArgument:
  case kCopyOutOfRange:
  default:
    AfxThrowInvalidArgException();
  }
}

} // namespace volprofile
