#include <volprofile/containers/array_archive.h>
#include <volprofile/containers/array_support.h>
#include <volprofile/platform/archive.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/internal/scratch_buffer.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>
#include <volprofile/records/vol_index.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace volprofile {
namespace {

// Images travel through a conversion buffer of this size: small enough to
// stay in cache, large enough that each transfer is one big stream call. It is
// far below the largest transfer the archive form allows (2^31 - 1 bytes).
constexpr std::size_t kChunkBytes = 256 * 1024;

void PutUint32(unsigned char *p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t GetUint32(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

void PutInt32(unsigned char *p, int value) {
  PutUint32(p, static_cast<std::uint32_t>(value));
}

int GetInt32(const unsigned char *p) {
  const std::uint32_t bits = GetUint32(p);
  int value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Doubles go by their bit pattern, so that -0.0 and NaN payloads survive.
void PutDouble(unsigned char *p, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutUint32(p, static_cast<std::uint32_t>(bits));
  PutUint32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

double GetDouble(const unsigned char *p) {
  const std::uint64_t bits = static_cast<std::uint64_t>(GetUint32(p)) |
                             static_cast<std::uint64_t>(GetUint32(p + 4)) << 32;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// One codec per element type: the image size, and the conversions between an
// element and its image. Construct builds the element in a zero-filled slot.
struct IntImage {
  using Element = int;
  static constexpr std::size_t kBytes = 4;
  static void Encode(const int &element, unsigned char *p) {
    PutInt32(p, element);
  }
  static void Construct(const unsigned char *p, int *pSlot) {
    *pSlot = GetInt32(p);
  }
};

struct NodeImage {
  using Element = CNode;
  static constexpr std::size_t kBytes = 12;
  static void Encode(const CNode &element, unsigned char *p) {
    PutUint32(p, 0);
    PutInt32(p + 4, element.m_nLeft);
    PutInt32(p + 8, element.m_nRight);
  }
  static void Construct(const unsigned char *p, CNode *pSlot) {
    CNode *node = ::new (static_cast<void *>(pSlot)) CNode();
    node->m_nLeft = GetInt32(p + 4);
    node->m_nRight = GetInt32(p + 8);
  }
};

struct SessionImage {
  using Element = CSession;
  static constexpr std::size_t kBytes = 32;
  static void Encode(const CSession &element, unsigned char *p) {
    PutUint32(p, 0);
    PutUint32(p + 4, 0);
    PutInt32(p + 8, element.m_nPrice);
    PutInt32(p + 12, element.m_nHigh);
    PutInt32(p + 16, element.m_nLow);
    PutUint32(p + 20, 0);
    PutDouble(p + 24, element.m_dVolume);
  }
  static void Construct(const unsigned char *p, CSession *pSlot) {
    ::new (static_cast<void *>(pSlot)) CSession(
        GetInt32(p + 8), GetInt32(p + 12), GetInt32(p + 16), GetDouble(p + 24));
  }
};

struct VolIndexImage {
  using Element = CVolIndex;
  static constexpr std::size_t kBytes = 24;
  static void Encode(const CVolIndex &element, unsigned char *p) {
    PutUint32(p, 0);
    PutUint32(p + 4, 0);
    PutDouble(p + 8, element.m_dVolume);
    PutInt32(p + 16, element.m_nIndex);
    PutUint32(p + 20, 0);
  }
  static void Construct(const unsigned char *p, CVolIndex *pSlot) {
    ::new (static_cast<void *>(pSlot))
        CVolIndex(GetInt32(p + 16), GetDouble(p + 8));
  }
};

template <class Image> constexpr int ChunkElements() {
  return static_cast<int>(kChunkBytes / Image::kBytes);
}

// The first read of a load asks for no more than this, whatever the count.
constexpr std::size_t kFirstChunkBytes = 256;

template <class Image> constexpr int FirstChunkElements() {
  return static_cast<int>(kFirstChunkBytes / Image::kBytes);
}

int Smaller(int a, int b) { return a < b ? a : b; }

// The elements loaded so far, in a raw-storage block that grows as images
// arrive. Until Release() the block and its elements belong to this object,
// which destroys and frees them when loading fails.
template <class T> class StagedElements {
public:
  StagedElements() = default;
  StagedElements(const StagedElements &) = delete;
  StagedElements &operator=(const StagedElements &) = delete;
  ~StagedElements() {
    if (m_pData == nullptr) {
      return;
    }
    for (int i = 0; i < m_nConstructed; ++i) {
      m_pData[i].~T();
    }
    RawFree(m_pData);
  }

  // Makes the block exactly nSlots (>= the constructed count) slots long.
  // Elements survive the byte relocation that this may cause.
  void Resize(int nSlots) {
    m_pData = static_cast<T *>(
        RawReallocate(m_pData, ArraySlotBytes(nSlots, sizeof(T))));
    m_nSlots = nSlots;
  }

  T *data() { return m_pData; }
  int slots() const { return m_nSlots; }
  int constructed() const { return m_nConstructed; }
  void AddConstructed(int nCount) { m_nConstructed += nCount; }

  T *Release() {
    T *pData = m_pData;
    m_pData = nullptr;
    return pData;
  }

private:
  T *m_pData = nullptr;
  int m_nSlots = 0;
  int m_nConstructed = 0;
};

template <class Image>
void StoreImages(CArchive &ar, const typename Image::Element *pElements,
                 int nCount) {
  internal::ScratchBuffer<unsigned char> images;
  if (nCount > 0) {
    images.Allocate(
        static_cast<std::size_t>(Smaller(nCount, ChunkElements<Image>())) *
        Image::kBytes);
  }
  ar.WriteCount(static_cast<std::uint32_t>(nCount));
  for (int done = 0; done < nCount;) {
    const int n = Smaller(nCount - done, ChunkElements<Image>());
    for (int i = 0; i < n; ++i) {
      Image::Encode(pElements[done + i], images.data() + i * Image::kBytes);
    }
    ar.Write(images.data(), static_cast<unsigned>(n * Image::kBytes));
    done += n;
  }
}

template <class Image>
void LoadImages(CArchive &ar, int nCount, int nCapacity,
                typename Image::Element *&pData) {
  using T = typename Image::Element;
  StagedElements<T> staged;

  while (staged.constructed() < nCount) {
    const int loaded = staged.constructed();
    // Each read asks for at most as many images as have arrived so far (a
    // few to begin with), so that the conversion buffer, like the block,
    // follows the bytes delivered and not the count that the archive claims.
    const int allowed = loaded > FirstChunkElements<Image>()
                            ? loaded
                            : FirstChunkElements<Image>();
    const int n = Smaller(nCount - loaded,
                          Smaller(allowed, ChunkElements<Image>()));
    const auto bytes = static_cast<unsigned>(n * Image::kBytes);
    internal::ScratchBuffer<unsigned char> images(bytes);
    if (ar.Read(images.data(), bytes) != bytes) {
      AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    // The block doubles only once the data has filled it.
    if (loaded + n > staged.slots()) {
      const int doubled =
          staged.slots() > INT_MAX / 2 ? INT_MAX : 2 * staged.slots();
      staged.Resize(
          Smaller(nCount, doubled > loaded + n ? doubled : loaded + n));
    }
    T *pSlots = staged.data() + loaded;
    std::memset(static_cast<void *>(pSlots), 0,
                static_cast<std::size_t>(n) * sizeof(T));
    for (int i = 0; i < n; ++i) {
      Image::Construct(images.data() + i * Image::kBytes, pSlots + i);
    }
    staged.AddConstructed(n);
  }

  staged.Resize(nCapacity);
  std::memset(static_cast<void *>(staged.data() + nCount), 0,
              static_cast<std::size_t>(nCapacity - nCount) * sizeof(T));
  pData = staged.Release();
}

} // namespace

void StoreArrayImages(CArchive &ar, const int *pElements, int nCount) {
  StoreImages<IntImage>(ar, pElements, nCount);
}

void StoreArrayImages(CArchive &ar, const CNode *pElements, int nCount) {
  StoreImages<NodeImage>(ar, pElements, nCount);
}

void StoreArrayImages(CArchive &ar, const CSession *pElements, int nCount) {
  StoreImages<SessionImage>(ar, pElements, nCount);
}

void StoreArrayImages(CArchive &ar, const CVolIndex *pElements, int nCount) {
  StoreImages<VolIndexImage>(ar, pElements, nCount);
}

int ReadArrayCount(CArchive &ar) {
  const std::uint32_t count = ar.ReadCount();
  if (count > static_cast<std::uint32_t>(INT_MAX)) {
    AfxThrowInvalidArgException();
  }
  return static_cast<int>(count);
}

int LoadedArrayCapacity(bool bHasBuffer, int nCapacity, int nSize, int nGrowBy,
                        int nCount) noexcept {
  if (!bHasBuffer) {
    return nCount > nGrowBy ? nCount : nGrowBy;
  }
  if (nCount <= nCapacity) {
    return nCapacity;
  }
  return NextArrayCapacity(nCapacity, nSize, nCount, nGrowBy);
}

void LoadArrayImages(CArchive &ar, int nCount, int nCapacity, int *&pData) {
  LoadImages<IntImage>(ar, nCount, nCapacity, pData);
}

void LoadArrayImages(CArchive &ar, int nCount, int nCapacity, CNode *&pData) {
  LoadImages<NodeImage>(ar, nCount, nCapacity, pData);
}

void LoadArrayImages(CArchive &ar, int nCount, int nCapacity,
                     CSession *&pData) {
  LoadImages<SessionImage>(ar, nCount, nCapacity, pData);
}

void LoadArrayImages(CArchive &ar, int nCount, int nCapacity,
                     CVolIndex *&pData) {
  LoadImages<VolIndexImage>(ar, nCount, nCapacity, pData);
}

void RaiseNoArchiveImage() {
  AfxThrowArchiveException(CArchiveException::badClass);
}

} // namespace volprofile
