#ifndef VOLPROFILE_PLATFORM_INTERNAL_SCRATCH_BUFFER_H
#define VOLPROFILE_PLATFORM_INTERNAL_SCRATCH_BUFFER_H

#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/raw_storage.h>

#include <cstddef>
#include <type_traits>

namespace volprofile {
namespace internal {

// An uninitialised buffer of trivially copyable values that lives for one
// call of a library operation. It takes its storage from the raw storage, so
// that a failure raises the memory exception and the failure seam reaches it.
template <class T> class ScratchBuffer {
  static_assert(std::is_trivially_copyable<T>::value &&
                    std::is_trivially_destructible<T>::value,
                "scratch buffers hold plain values only");

public:
  ScratchBuffer() = default;
  explicit ScratchBuffer(std::size_t count) { Allocate(count); }
  ScratchBuffer(const ScratchBuffer &) = delete;
  ScratchBuffer &operator=(const ScratchBuffer &) = delete;
  ~ScratchBuffer() { RawFree(m_pData); }

  // Replaces the buffer by one of `count` values (content undefined).
  // Raises the memory exception on failure; the old buffer then stays.
  void Allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
      AfxThrowMemoryException();
    }
    void *block = RawAllocate(count == 0 ? 1 : count * sizeof(T));
    RawFree(m_pData);
    m_pData = static_cast<T *>(block);
    m_nCount = count;
  }

  T *data() { return m_pData; }
  const T *data() const { return m_pData; }
  std::size_t size() const { return m_nCount; }
  T &operator[](std::size_t i) { return m_pData[i]; }
  const T &operator[](std::size_t i) const { return m_pData[i]; }

private:
  T *m_pData = nullptr;
  std::size_t m_nCount = 0;
};

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_PLATFORM_INTERNAL_SCRATCH_BUFFER_H
