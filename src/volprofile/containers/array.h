#ifndef VOLPROFILE_CONTAINERS_ARRAY_H
#define VOLPROFILE_CONTAINERS_ARRAY_H

#include <volprofile/containers/array_archive.h>
#include <volprofile/containers/array_elements.h>
#include <volprofile/containers/array_support.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/object.h>
#include <volprofile/platform/raw_storage.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// A contiguous, zero-based, growable array that owns its buffer and checks
// every index it is given. ARG_TYPE is how the adding and setting operations
// take an element: by reference or by value.
//
// Elements are relocated by copying their bytes (growth, FreeExtra, InsertAt,
// RemoveAt); new slots are zero-filled, then default-constructed. Every failure
// raises a CException* and leaves the array unchanged unless said otherwise:
// the invalid-argument exception for a bad index, size or argument, the memory
// exception when an allocation fails.
//
// References and pointers into the array stay valid only until the next
// operation that grows, shrinks, moves or frees the buffer.
template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public CObject {
public:
  // An empty array: no buffer, automatic growth.
  CArray();
  CArray(const CArray &) = delete;
  CArray &operator=(const CArray &) = delete;
  // Destroys the live elements and frees the buffer.
  ~CArray() override;

  int GetSize() const;
  int GetCount() const;
  // GetSize() - 1: -1 for an empty array.
  int GetUpperBound() const;
  // 1 when the array has no elements, else 0.
  int IsEmpty() const;

  // Gives the array nNewSize elements: surplus ones are destroyed, new ones
  // default-constructed; a size of 0 frees the buffer. nGrowBy >= 0 sets the
  // growth increment (0: automatic), -1 keeps it. Raises the invalid-argument
  // exception for a negative size, the memory exception when the buffer cannot
  // grow; the array, growth increment included, is then unchanged.
  void SetSize(int nNewSize, int nGrowBy = -1);
  // Shrinks the buffer to the size (none for an empty array). Raises the
  // memory exception if the smaller buffer cannot be had; nothing changes then.
  void FreeExtra();
  // SetSize(0, -1): frees the buffer, keeps the growth increment.
  void RemoveAll();

  // Bounds-checked access: an index outside 0 to GetSize() - 1 raises the
  // invalid-argument exception.
  TYPE &GetAt(int nIndex);
  const TYPE &GetAt(int nIndex) const;
  TYPE &ElementAt(int nIndex);
  const TYPE &ElementAt(int nIndex) const;
  TYPE &operator[](int nIndex);
  const TYPE &operator[](int nIndex) const;

  // The first slot, or null while there is no buffer.
  TYPE *GetData();
  const TYPE *GetData() const;

  // Assigns to an existing slot (bounds-checked).
  void SetAt(int nIndex, ARG_TYPE newElement);
  // Assigns to slot nIndex, growing the array to nIndex + 1 elements first when
  // needed. A negative index (or one whose successor overflows) raises the
  // invalid-argument exception. The element may be one of this array's own.
  void SetAtGrow(int nIndex, ARG_TYPE newElement);
  // Appends the element; returns its index.
  int Add(ARG_TYPE newElement);
  // Appends copies of all of src's elements; returns the old size. Appending
  // an array to itself raises the invalid-argument exception.
  int Append(const CArray &src);
  // Makes this array an element-wise copy of src (nothing when src is this).
  void Copy(const CArray &src);
  // Inserts nCount copies of the element at nIndex; an index at or beyond the
  // end first pads with default elements. A negative index or a count below 1
  // raises the invalid-argument exception. The element may be one of this
  // array's own.
  void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1);
  // Inserts copies of all of pNewArray's elements at nStartIndex, as they stood
  // before the call (also when pNewArray is this array). A null source or a
  // negative index raises the invalid-argument exception, also for an empty
  // source.
  void InsertAt(int nStartIndex, CArray *pNewArray);
  // Removes nCount elements from nIndex on; the capacity stays. A range that
  // does not lie inside the array raises the invalid-argument exception.
  void RemoveAt(int nIndex, int nCount = 1);

  // Stores the count and the element images, or loads them.
  void Serialize(CArchive &ar) override;
  void AssertValid() const override;
  void Dump(CDumpContext &dc) const override;

protected:
  TYPE *m_pData;
  int m_nSize;
  int m_nCapacity;
  int m_nGrowBy;
};

// Sizes built from two counts wrap round like the array's 32-bit sizes do, so
// that a total beyond the largest int arrives at SetSize as a negative size.
inline int ArrayWrappingSum(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

template <class TYPE, class ARG_TYPE>
CArray<TYPE, ARG_TYPE>::CArray()
    : m_pData(nullptr), m_nSize(0), m_nCapacity(0), m_nGrowBy(0) {}

template <class TYPE, class ARG_TYPE> CArray<TYPE, ARG_TYPE>::~CArray() {
  if (m_pData != nullptr) {
    volprofile::internal::DestroyElements(m_pData, m_nSize);
    volprofile::RawFree(m_pData);
  }
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::GetSize() const {
  return m_nSize;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::GetCount() const {
  return m_nSize;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::GetUpperBound() const {
  return m_nSize - 1;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::IsEmpty() const {
  return m_nSize == 0 ? 1 : 0;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(int nNewSize, int nGrowBy) {
  if (nNewSize < 0) {
    AfxThrowInvalidArgException();
  }
  const int growBy = nGrowBy >= 0 ? nGrowBy : m_nGrowBy;

  if (nNewSize == 0) {
    if (m_pData != nullptr) {
      volprofile::internal::DestroyElements(m_pData, m_nSize);
      volprofile::RawFree(m_pData);
      m_pData = nullptr;
    }
    m_nSize = 0;
    m_nCapacity = 0;
  } else if (m_pData == nullptr) {
    // The first buffer holds the larger of the size and the increment; the
    // automatic increment plays no part here.
    const int capacity = nNewSize > growBy ? nNewSize : growBy;
    const std::size_t bytes =
        volprofile::ArraySlotBytes(capacity, sizeof(TYPE));
    auto *pData = static_cast<TYPE *>(volprofile::RawAllocate(bytes));
    // The whole new buffer is zero-filled, the spare slots included.
    std::memset(static_cast<void *>(pData + nNewSize), 0,
                bytes - static_cast<std::size_t>(nNewSize) * sizeof(TYPE));
    try {
      volprofile::internal::ConstructElements(pData, nNewSize);
    } catch (...) {
      volprofile::RawFree(pData);
      throw;
    }
    m_pData = pData;
    m_nSize = nNewSize;
    m_nCapacity = capacity;
  } else if (nNewSize <= m_nCapacity) {
    if (nNewSize > m_nSize) {
      volprofile::internal::ConstructElements(m_pData + m_nSize,
                                              nNewSize - m_nSize);
    } else if (nNewSize < m_nSize) {
      volprofile::internal::DestroyElements(m_pData + nNewSize,
                                            m_nSize - nNewSize);
    }
    m_nSize = nNewSize;
  } else {
    const int capacity =
        volprofile::NextArrayCapacity(m_nCapacity, m_nSize, nNewSize, growBy);
    const std::size_t bytes =
        volprofile::ArraySlotBytes(capacity, sizeof(TYPE));
    // Growing the block in place where the allocator can relocates the live
    // elements by their bytes, as a fresh buffer and a copy would; on failure
    // the old block and its elements stay as they were.
    m_pData = static_cast<TYPE *>(volprofile::RawReallocate(m_pData, bytes));
    // The array owns the larger block from here on, also if an element's
    // constructor throws below (the size then stays as it was).
    m_nCapacity = capacity;
    volprofile::internal::ConstructElements(m_pData + m_nSize,
                                            nNewSize - m_nSize);
    m_nSize = nNewSize;
  }
  m_nGrowBy = growBy;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::FreeExtra() {
  if (m_nSize == m_nCapacity) {
    return;
  }
  if (m_nSize == 0) {
    volprofile::RawFree(m_pData);
    m_pData = nullptr;
  } else {
    m_pData = static_cast<TYPE *>(volprofile::RawReallocate(
        m_pData, volprofile::ArraySlotBytes(m_nSize, sizeof(TYPE))));
  }
  m_nCapacity = m_nSize;
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::RemoveAll() {
  SetSize(0, -1);
}

template <class TYPE, class ARG_TYPE>
TYPE &CArray<TYPE, ARG_TYPE>::GetAt(int nIndex) {
  volprofile::internal::CheckArrayIndex(nIndex, m_nSize);
  return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
const TYPE &CArray<TYPE, ARG_TYPE>::GetAt(int nIndex) const {
  volprofile::internal::CheckArrayIndex(nIndex, m_nSize);
  return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
TYPE &CArray<TYPE, ARG_TYPE>::ElementAt(int nIndex) {
  volprofile::internal::CheckArrayIndex(nIndex, m_nSize);
  return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
const TYPE &CArray<TYPE, ARG_TYPE>::ElementAt(int nIndex) const {
  volprofile::internal::CheckArrayIndex(nIndex, m_nSize);
  return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
TYPE &CArray<TYPE, ARG_TYPE>::operator[](int nIndex) {
  return ElementAt(nIndex);
}

template <class TYPE, class ARG_TYPE>
const TYPE &CArray<TYPE, ARG_TYPE>::operator[](int nIndex) const {
  return GetAt(nIndex);
}

template <class TYPE, class ARG_TYPE> TYPE *CArray<TYPE, ARG_TYPE>::GetData() {
  return m_pData;
}

template <class TYPE, class ARG_TYPE>
const TYPE *CArray<TYPE, ARG_TYPE>::GetData() const {
  return m_pData;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAt(int nIndex, ARG_TYPE newElement) {
  volprofile::internal::CheckArrayIndex(nIndex, m_nSize);
  m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(int nIndex, ARG_TYPE newElement) {
  if (nIndex < 0) {
    AfxThrowInvalidArgException();
  }
  if (nIndex >= m_nSize) {
    if (volprofile::internal::BufferHolds(m_pData, m_nCapacity, newElement)) {
      // Growth may move or free the buffer that holds the element.
      TYPE copy(newElement);
      SetAtGrow(nIndex, copy);
      return;
    }
    SetSize(ArrayWrappingSum(nIndex, 1), -1);
  }
  m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::Add(ARG_TYPE newElement) {
  const int nIndex = m_nSize;
  SetAtGrow(nIndex, newElement);
  return nIndex;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::Append(const CArray &src) {
  if (&src == this) {
    AfxThrowInvalidArgException();
  }
  const int nOldSize = m_nSize;
  SetSize(ArrayWrappingSum(nOldSize, src.m_nSize), -1);
  for (int i = 0; i < src.m_nSize; ++i) {
    m_pData[nOldSize + i] = src.m_pData[i];
  }
  return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray &src) {
  if (&src == this) {
    return;
  }
  SetSize(src.m_nSize, -1);
  for (int i = 0; i < src.m_nSize; ++i) {
    m_pData[i] = src.m_pData[i];
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nIndex, ARG_TYPE newElement,
                                      int nCount) {
  if (nIndex < 0 || nCount <= 0) {
    AfxThrowInvalidArgException();
  }
  if (volprofile::internal::BufferHolds(m_pData, m_nCapacity, newElement)) {
    // Growing and shifting both move the element's own slot.
    TYPE copy(newElement);
    InsertAt(nIndex, copy, nCount);
    return;
  }
  if (nIndex >= m_nSize) {
    SetSize(ArrayWrappingSum(nIndex, nCount), -1);
  } else {
    const int nOldSize = m_nSize;
    SetSize(ArrayWrappingSum(nOldSize, nCount), -1);
    volprofile::internal::DestroyElements(m_pData + nOldSize, nCount);
    const std::size_t nTailBytes =
        static_cast<std::size_t>(nOldSize - nIndex) * sizeof(TYPE);
    volprofile::CheckedByteMove(
        m_pData + nIndex + nCount,
        static_cast<std::size_t>(m_nCapacity - nIndex - nCount) * sizeof(TYPE),
        m_pData + nIndex, nTailBytes);
    try {
      volprofile::internal::ConstructElements(m_pData + nIndex, nCount);
    } catch (...) {
      // An element's constructor threw: put the tail back where it was.
      std::memmove(static_cast<void *>(m_pData + nIndex),
                   static_cast<const void *>(m_pData + nIndex + nCount),
                   nTailBytes);
      m_nSize = nOldSize;
      throw;
    }
  }
  for (int i = nIndex; i < nIndex + nCount; ++i) {
    m_pData[i] = newElement;
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nStartIndex, CArray *pNewArray) {
  if (pNewArray == nullptr || nStartIndex < 0) {
    AfxThrowInvalidArgException();
  }
  if (pNewArray->GetSize() == 0) {
    return;
  }
  if (pNewArray == this) {
    // Insert the elements as they stood before the call.
    CArray copy;
    copy.Copy(*this);
    InsertAt(nStartIndex, &copy);
    return;
  }
  InsertAt(nStartIndex, pNewArray->GetAt(0), pNewArray->GetSize());
  for (int k = 0; k < pNewArray->GetSize(); ++k) {
    SetAt(nStartIndex + k, pNewArray->GetAt(k));
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(int nIndex, int nCount) {
  const int nUpper = ArrayWrappingSum(nIndex, nCount);
  if (nIndex < 0 || nCount < 0 || nUpper > m_nSize || nUpper < nIndex ||
      nUpper < nCount) {
    AfxThrowInvalidArgException();
  }
  volprofile::internal::DestroyElements(m_pData + nIndex, nCount);
  if (nUpper < m_nSize) {
    volprofile::CheckedByteMove(
        m_pData + nIndex,
        static_cast<std::size_t>(m_nCapacity - nIndex) * sizeof(TYPE),
        m_pData + nUpper,
        static_cast<std::size_t>(m_nSize - nUpper) * sizeof(TYPE));
  }
  m_nSize -= nCount;
}

// The count, then one image per element (containers/array_archive.h). Loading
// is all or nothing: the images are gathered in a new buffer, in memory that
// grows with the data delivered, and replace the elements only once all have
// arrived; the array then has the size and capacity that SetSize(count, -1)
// gives it, its growth increment unchanged. A short read or a failing stream
// raises the archive exception with cause endOfFile and leaves the array as
// it was; so do a count of 2^31 or more (the invalid-argument exception) and
// exhausted memory (the memory exception). An element type of the host's own,
// which has no image, raises the archive exception with cause badClass before
// the archive is touched.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive &ar) {
  if constexpr (!volprofile::HasArchiveImage<TYPE>::value) {
    (void)ar;
    volprofile::RaiseNoArchiveImage();
  } else if (ar.IsStoring()) {
    volprofile::StoreArrayImages(ar, m_pData, m_nSize);
  } else {
    const int nCount = volprofile::ReadArrayCount(ar);
    if (nCount == 0) {
      SetSize(0, -1);
      return;
    }
    const int nCapacity = volprofile::LoadedArrayCapacity(
        m_pData != nullptr, m_nCapacity, m_nSize, m_nGrowBy, nCount);
    TYPE *pData = nullptr;
    volprofile::LoadArrayImages(ar, nCount, nCapacity, pData);
    if (m_pData != nullptr) {
      volprofile::internal::DestroyElements(m_pData, m_nSize);
      volprofile::RawFree(m_pData);
    }
    m_pData = pData;
    m_nSize = nCount;
    m_nCapacity = nCapacity;
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::AssertValid() const {}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Dump(CDumpContext &) const {}

#endif // VOLPROFILE_CONTAINERS_ARRAY_H
