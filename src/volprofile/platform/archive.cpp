/*
 * Moves raw bytes and variable-length counts between callers and a std::streambuf. Reads and
 * writes first obtain the stream through ReadableBuffer or WritableBuffer, which reject a closed
 * archive or the wrong direction, then loop because the stream may handle a request in pieces.
 * Counts are built on Write and ReadExactly and so inherit those checks. A null m_pBuffer is the
 * only mark of a closed archive; the mode stays as it was.
 */
#include <volprofile/platform/archive.h>
#include <volprofile/platform/exceptions.h>

#include <exception>
#include <ios>
#include <new>
#include <streambuf>

namespace {

// Each marker is the largest value of its width, so the narrower form cannot carry it: 0xFFFE
// takes 2 bytes, 0xFFFF already takes 6.
constexpr std::uint16_t kWideCountMarker = 0xFFFF;
constexpr std::uint32_t kHugeCountMarker = 0xFFFFFFFF;

// Runs one call into the host's stream. The stream's own exceptions become the
// library's: running out of memory the memory exception, any other standard
// exception the archive exception with `cause`. Anything else passes through.
template <class Call> auto CallStream(Call call, int cause) {
  // std::bad_alloc derives from std::exception, so its handler must come first. Both handlers end
  // in calls that never return, which is why no value follows them.
  try {
    return call();
  } catch (const std::bad_alloc &) {
    AfxThrowMemoryException();
  } catch (const std::exception &) {
    AfxThrowArchiveException(cause);
  }
}

void PutLittleEndian(unsigned char *pBytes, std::uint64_t value,
                     unsigned nBytes) {
  for (unsigned i = 0; i < nBytes; ++i) {
    // Shifting makes the byte order independent of the host: 0x1234 in 2 bytes is stored as 34 12.
    pBytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

std::uint64_t GetLittleEndian(const unsigned char *pBytes, unsigned nBytes) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < nBytes; ++i) {
    // Widened before the shift, because a promoted int could not be shifted by 32 or more.
    value |= static_cast<std::uint64_t>(pBytes[i]) << (8 * i);
  }
  return value;
}

} // namespace

CArchive::CArchive(std::streambuf &buffer, unsigned nMode)
    : m_pBuffer(&buffer), m_nMode(nMode) {}

CArchive::~CArchive() {
  if (m_pBuffer != nullptr && IsStoring()) {
    try {
      m_pBuffer->pubsync();
    } catch (...) {
      // A destructor must not throw; Close() reports flush failures.
    }
  }
}

bool CArchive::IsLoading() const { return (m_nMode & load) != 0; }

bool CArchive::IsStoring() const { return !IsLoading(); }

std::streambuf &CArchive::WritableBuffer() const {
  // Tested before the direction, so a closed archive reports genericException whatever its mode.
  if (m_pBuffer == nullptr) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  if (IsLoading()) {
    AfxThrowArchiveException(CArchiveException::readOnly);
  }
  return *m_pBuffer;
}

std::streambuf &CArchive::ReadableBuffer() const {
  if (m_pBuffer == nullptr) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
  if (IsStoring()) {
    AfxThrowArchiveException(CArchiveException::writeOnly);
  }
  return *m_pBuffer;
}

void CArchive::Write(const void *lpBuf, unsigned nMax) {
  std::streambuf &buffer = WritableBuffer();
  // Comes after the stream check: even an empty write raises on a closed or loading archive.
  if (nMax == 0) {
    return;
  }
  if (lpBuf == nullptr) {
    AfxThrowInvalidArgException();
  }
  const char *pNext = static_cast<const char *>(lpBuf);
  std::streamsize remaining = nMax;
  while (remaining > 0) {
    const std::streamsize taken =
        CallStream([&] { return buffer.sputn(pNext, remaining); },
                   CArchiveException::genericException);
    if (taken <= 0) {
      // The stream is full or broken: the rest would be lost.
      AfxThrowArchiveException(CArchiveException::genericException);
    }
    pNext += taken;
    remaining -= taken;
  }
}

unsigned CArchive::Read(void *lpBuf, unsigned nMax) {
  std::streambuf &buffer = ReadableBuffer();
  if (nMax == 0) {
    return 0;
  }
  if (lpBuf == nullptr) {
    AfxThrowInvalidArgException();
  }
  char *pNext = static_cast<char *>(lpBuf);
  std::streamsize remaining = nMax;
  // A stream may deliver in pieces; only a delivery of nothing ends the data.
  while (remaining > 0) {
    const std::streamsize got =
        CallStream([&] { return buffer.sgetn(pNext, remaining); },
                   CArchiveException::endOfFile);
    if (got <= 0) {
      break;
    }
    pNext += got;
    remaining -= got;
  }
  // With 10 bytes requested and deliveries of 4, 3 and 0, remaining ends at 3 and the result is 7.
  return nMax - static_cast<unsigned>(remaining);
}

void CArchive::ReadExactly(void *lpBuf, unsigned nBytes) {
  // On a short read the bytes that did arrive are already consumed from the stream and stored in
  // lpBuf.
  if (Read(lpBuf, nBytes) != nBytes) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
}

void CArchive::WriteCount(std::uint32_t dwCount) {
  // Room for the longest form, 2 + 4 + 8 bytes. The count is assembled here and passed to a single
  // Write; 70000 becomes FF FF 70 11 01 00.
  unsigned char bytes[14];
  unsigned nBytes = 0;
  if (dwCount < kWideCountMarker) {
    PutLittleEndian(bytes, dwCount, 2);
    nBytes = 2;
  } else if (dwCount < kHugeCountMarker) {
    PutLittleEndian(bytes, kWideCountMarker, 2);
    PutLittleEndian(bytes + 2, dwCount, 4);
    nBytes = 6;
  } else {
    PutLittleEndian(bytes, kWideCountMarker, 2);
    PutLittleEndian(bytes + 2, kHugeCountMarker, 4);
    PutLittleEndian(bytes + 6, dwCount, 8);
    nBytes = 14;
  }
  Write(bytes, nBytes);
}

std::uint32_t CArchive::ReadCount() {
  unsigned char bytes[8];
  ReadExactly(bytes, 2);
  const std::uint64_t narrow = GetLittleEndian(bytes, 2);
  if (narrow != kWideCountMarker) {
    return static_cast<std::uint32_t>(narrow);
  }
  ReadExactly(bytes, 4);
  const std::uint64_t wide = GetLittleEndian(bytes, 4);
  if (wide != kHugeCountMarker) {
    return static_cast<std::uint32_t>(wide);
  }
  ReadExactly(bytes, 8);
  const std::uint64_t huge = GetLittleEndian(bytes, 8);
  // 0xFFFFFFFF itself is accepted, since that is the value WriteCount stores in this form.
  if (huge > kHugeCountMarker) {
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
  return static_cast<std::uint32_t>(huge);
}

void CArchive::Flush() {
  if (m_pBuffer == nullptr || IsLoading()) {
    return;
  }
  std::streambuf &buffer = *m_pBuffer;
  const int result = CallStream([&] { return buffer.pubsync(); },
                                CArchiveException::genericException);
  if (result == -1) {
    AfxThrowArchiveException(CArchiveException::genericException);
  }
}

void CArchive::Close() {
  if (m_pBuffer == nullptr) {
    return;
  }
  // Detached on the way out, also when the flush raises.
  struct Detach {
    // Refers to the archive's own member, so the destructor clears that pointer rather than a
    // copy.
    std::streambuf *&pBuffer;
    ~Detach() { pBuffer = nullptr; }
  } detach{m_pBuffer};
  Flush();
}
