#ifndef VOLPROFILE_CONTAINERS_ARRAY_ELEMENTS_H
#define VOLPROFILE_CONTAINERS_ARRAY_ELEMENTS_H

// Element handling of the array template: making, destroying and locating
// elements in a buffer. Kept out of the class so that only the array's own
// interface is exported with CArray<CVolIndex, CVolIndex>; these are inline
// templates and stay hidden in the library.
#include <volprofile/platform/exceptions.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

class CNode;
class CSession;
class CVolIndex;

namespace volprofile {
namespace internal {

// Whether T is one of the library's records, whose elements are simple:
// every default-constructed one has the same bytes wherever it lies, its
// default constructor neither throws nor has any other effect, and its
// destructor does nothing. Then one element's image copied into each slot is
// the element that zero-fill and default construction would make there, and
// destroying an element needs no call.
template <class T> struct IsPlainRecord : std::false_type {};
template <> struct IsPlainRecord<CNode> : std::true_type {};
template <> struct IsPlainRecord<CSession> : std::true_type {};
template <> struct IsPlainRecord<CVolIndex> : std::true_type {};

// Runs the destructor of each of the nCount elements at pElements.
template <class TYPE>
inline void DestroyElements(TYPE *pElements, int nCount) noexcept {
  if constexpr (!std::is_trivially_destructible<TYPE>::value &&
                !IsPlainRecord<TYPE>::value) {
    for (int i = 0; i < nCount; ++i) {
      pElements[i].~TYPE();
    }
  } else {
    (void)pElements;
    (void)nCount;
  }
}

// Zero-fills nCount slots at pElements and default-constructs an element in
// each. If a constructor throws, the elements made so far are destroyed again
// and the exception passes on: the slots then hold no element.
template <class TYPE>
inline void ConstructElements(TYPE *pElements, int nCount) {
  if (nCount <= 0) {
    return;
  }
  if constexpr (IsPlainRecord<TYPE>::value) {
    // One pass that writes each slot's final bytes, instead of a zero-fill
    // pass and an out-of-line constructor call per slot.
    std::memset(static_cast<void *>(pElements), 0, sizeof(TYPE));
    ::new (static_cast<void *>(pElements)) TYPE();
    unsigned char image[sizeof(TYPE)];
    std::memcpy(image, static_cast<const void *>(pElements), sizeof(TYPE));
    auto *slot = reinterpret_cast<unsigned char *>(pElements + 1);
    for (int i = 1; i < nCount; ++i, slot += sizeof(TYPE)) {
      std::memcpy(slot, image, sizeof(TYPE));
    }
    return;
  }
  std::memset(static_cast<void *>(pElements), 0,
              static_cast<std::size_t>(nCount) * sizeof(TYPE));
  int nMade = 0;
  try {
    for (; nMade < nCount; ++nMade) {
      ::new (static_cast<void *>(pElements + nMade)) TYPE();
    }
  } catch (...) {
    DestroyElements(pElements, nMade);
    throw;
  }
}

// Raises the invalid-argument exception unless 0 <= nIndex < nSize.
inline void CheckArrayIndex(int nIndex, int nSize) {
  if (static_cast<unsigned>(nIndex) >= static_cast<unsigned>(nSize)) {
    AfxThrowInvalidArgException();
  }
}

// True when `element` lies inside the nCapacity slots at pData, so that
// relocating the buffer would move it.
template <class TYPE, class ELEMENT>
inline bool BufferHolds(const TYPE *pData, int nCapacity,
                        const ELEMENT &element) noexcept {
  if (pData == nullptr) {
    return false;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(
      static_cast<const void *>(std::addressof(element)));
  const auto begin = reinterpret_cast<std::uintptr_t>(pData);
  return address >= begin &&
         address - begin <
             static_cast<std::uintptr_t>(nCapacity) * sizeof(TYPE);
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_CONTAINERS_ARRAY_ELEMENTS_H
