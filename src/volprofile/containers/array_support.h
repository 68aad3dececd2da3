#ifndef VOLPROFILE_CONTAINERS_ARRAY_SUPPORT_H
#define VOLPROFILE_CONTAINERS_ARRAY_SUPPORT_H

#include <volprofile/export.h>

#include <cstddef>

// The out-of-line parts of the array template: its growth policy, its byte
// sizes and its checked byte moves. Kept here so that the template stays small
// and every instantiation, the host's included, shares one policy.
namespace volprofile {

// Capacity of the buffer that replaces a full one when an array of nSize
// elements in nCapacity slots must hold nNewSize (> nCapacity) elements. The
// increment is nGrowBy, or with nGrowBy 0 an eighth of nSize, at least 4 and at
// most 1,024 slots; the new capacity is nCapacity plus the increment, or
// nNewSize when that is not smaller. Never above the largest int.
VOLPROFILE_EXPORT int NextArrayCapacity(int nCapacity, int nSize, int nNewSize,
                                        int nGrowBy) noexcept;

// Bytes of nSlots slots of nElementSize bytes each. Raises the memory
// exception when the product cannot be represented.
VOLPROFILE_EXPORT std::size_t ArraySlotBytes(int nSlots,
                                             std::size_t nElementSize);

// Moves nBytes bytes from pSource to pDest (the ranges may overlap) after
// checking that a non-empty move has both buffers and that the destination
// holds nDestBytes >= nBytes. A failed check raises the invalid-argument
// exception; nothing is moved then.
VOLPROFILE_EXPORT void CheckedByteMove(void *pDest, std::size_t nDestBytes,
                                       const void *pSource, std::size_t nBytes);

// Maps the result code of a checked byte copy to the array's outcome:
// 0 (success) and 80 (truncated) return; 12 (out of memory) raises the memory
// exception; any other code the invalid-argument exception.
VOLPROFILE_EXPORT void RaiseForByteCopyResult(int nCode);

} // namespace volprofile

#endif // VOLPROFILE_CONTAINERS_ARRAY_SUPPORT_H
