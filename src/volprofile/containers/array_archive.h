#ifndef VOLPROFILE_CONTAINERS_ARRAY_ARCHIVE_H
#define VOLPROFILE_CONTAINERS_ARRAY_ARCHIVE_H

#include <volprofile/export.h>
#include <volprofile/platform/archive.h>

#include <type_traits>

class CNode;
class CSession;
class CVolIndex;

// The archive form of the arrays: the element count, then one fixed-size
// little-endian image per element, written field by field whatever the
// element's layout in memory:
//
//   int        4 bytes: the value
//   CNode     12 bytes: type word, m_nLeft, m_nRight
//   CSession  32 bytes: type word, reserved, m_nPrice, m_nHigh, m_nLow,
//                       reserved, m_dVolume
//   CVolIndex 24 bytes: type word, reserved, m_dVolume, m_nIndex, reserved
//
// Integers are 32-bit two's complement, doubles IEEE 754 binary64. The type
// word and the reserved words are written as 0 (an image never carries a
// process address) and ignored on loading.
//
// These are the out-of-line parts of CArray::Serialize, so that the template
// stays small.
namespace volprofile {

// Whether elements of type T have an archive image. Arrays of any other
// element type refuse to be stored or loaded (see RaiseNoArchiveImage).
template <class T> struct HasArchiveImage : std::false_type {};
template <> struct HasArchiveImage<int> : std::true_type {};
template <> struct HasArchiveImage<CNode> : std::true_type {};
template <> struct HasArchiveImage<CSession> : std::true_type {};
template <> struct HasArchiveImage<CVolIndex> : std::true_type {};

// Writes the count nCount, then the images of pElements[0] to
// pElements[nCount - 1]. Raises the memory exception, before anything is
// written, when the conversion buffer cannot be had; write failures raise
// the archive's exceptions, and the archive may then hold part of the form.
VOLPROFILE_EXPORT void StoreArrayImages(CArchive &ar, const int *pElements,
                                        int nCount);
VOLPROFILE_EXPORT void StoreArrayImages(CArchive &ar, const CNode *pElements,
                                        int nCount);
VOLPROFILE_EXPORT void StoreArrayImages(CArchive &ar, const CSession *pElements,
                                        int nCount);
VOLPROFILE_EXPORT void StoreArrayImages(CArchive &ar,
                                        const CVolIndex *pElements, int nCount);

// Reads a stored element count. A count of 2^31 or more, which no array can
// hold, raises the invalid-argument exception; errors of the archive's count
// reading pass through.
VOLPROFILE_EXPORT int ReadArrayCount(CArchive &ar);

// The capacity that SetSize(nCount, -1) gives an array in the state described
// (nCount above 0): loading ends with the same buffer size as sizing would.
VOLPROFILE_EXPORT int LoadedArrayCapacity(bool bHasBuffer, int nCapacity,
                                          int nSize, int nGrowBy,
                                          int nCount) noexcept;

// Reads the images of nCount (> 0) elements into a new raw-storage buffer of
// nCapacity (>= nCount) slots, the first nCount holding constructed elements
// with the loaded fields and the rest zero bytes, and hands it out through
// pData. The buffer grows with the data actually delivered, never with the
// claimed count alone. When the data runs out or the stream fails, raises the
// archive exception with cause endOfFile and no name; the memory exception
// when memory runs out. On any failure nothing is handed out and nothing is
// left allocated.
VOLPROFILE_EXPORT void LoadArrayImages(CArchive &ar, int nCount, int nCapacity,
                                       int *&pData);
VOLPROFILE_EXPORT void LoadArrayImages(CArchive &ar, int nCount, int nCapacity,
                                       CNode *&pData);
VOLPROFILE_EXPORT void LoadArrayImages(CArchive &ar, int nCount, int nCapacity,
                                       CSession *&pData);
VOLPROFILE_EXPORT void LoadArrayImages(CArchive &ar, int nCount, int nCapacity,
                                       CVolIndex *&pData);

// Refuses to store or load an array whose element type has no archive image:
// raises the archive exception with cause badClass, before the archive is
// read or written.
[[noreturn]] VOLPROFILE_EXPORT void RaiseNoArchiveImage();

} // namespace volprofile

#endif // VOLPROFILE_CONTAINERS_ARRAY_ARCHIVE_H
