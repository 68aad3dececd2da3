#ifndef VOLPROFILE_PLATFORM_ARCHIVE_H
#define VOLPROFILE_PLATFORM_ARCHIVE_H

#include <volprofile/export.h>

#include <cstdint>
#include <iosfwd>

// The archive that the arrays store themselves in and load themselves from:
// a one-way binary stream over a std::streambuf that the host owns and keeps
// alive for the archive's lifetime, so that a std::filebuf, a std::stringbuf
// or any stream's rdbuf() can carry it. The archive adds nothing of its own to
// the bytes and keeps no buffer; it leaves the stream open when it closes.
//
// Failures raise a CException*: the archive exception (CArchiveException) with
// a cause code, or the memory exception when the stream runs out of memory.
class VOLPROFILE_EXPORT CArchive {
public:
  // The direction, given to the constructor. Bit 0 set means loading.
  enum Mode : unsigned { store = 0, load = 1 };

  // An archive over `buffer` in the direction `nMode` (CArchive::store or
  // CArchive::load). Cannot fail.
  CArchive(std::streambuf &buffer, unsigned nMode);
  CArchive(const CArchive &) = delete;
  CArchive &operator=(const CArchive &) = delete;
  // Flushes a storing archive that was not closed, swallowing any failure:
  // destroying an archive never throws. Call Close() to see flush failures.
  ~CArchive();

  // True when bit 0 of the mode is set.
  bool IsLoading() const;
  // True when bit 0 of the mode is clear.
  bool IsStoring() const;

  // Writes nMax bytes from lpBuf. Raises the archive exception
  // (genericException) when the stream does not take all of them or fails,
  // readOnly on a loading archive, genericException on a closed one, and the
  // invalid-argument exception for a null lpBuf with nMax above 0.
  void Write(const void *lpBuf, unsigned nMax);
  // Reads up to nMax bytes into lpBuf and returns the number delivered, which
  // is smaller than nMax only when the data runs out. A stream that fails
  // while reading raises the archive exception with cause endOfFile; writeOnly
  // on a storing archive, genericException on a closed one; the
  // invalid-argument exception for a null lpBuf with nMax above 0.
  unsigned Read(void *lpBuf, unsigned nMax);

  // Writes a count little-endian: 16 bits when below 0xFFFF; otherwise the
  // marker 0xFFFF and 32 bits; for 0xFFFFFFFF itself, which would read as the
  // next marker, both markers and 64 bits. Fails as Write does.
  void WriteCount(std::uint32_t dwCount);
  // Reads a count in any of the forms WriteCount produces, a longer one than
  // needed included. Data that ends inside the count raises the archive
  // exception with cause endOfFile; a 64-bit count above 32 bits raises it
  // with cause badIndex. Otherwise fails as Read does.
  std::uint32_t ReadCount();

  // Hands what the stream holds for a storing archive on to its destination;
  // a failure raises the archive exception (genericException). Does nothing
  // for a loading or closed archive.
  void Flush();
  // Flushes, then detaches the archive from its stream; later reads and writes
  // raise the archive exception. The archive is closed even when the flush
  // fails and raises. Closing twice does nothing.
  void Close();

private:
  // The stream, or null once the archive is closed.
  std::streambuf *m_pBuffer;
  unsigned m_nMode;

  std::streambuf &WritableBuffer() const;
  std::streambuf &ReadableBuffer() const;
  void ReadExactly(void *lpBuf, unsigned nBytes);
};

#endif // VOLPROFILE_PLATFORM_ARCHIVE_H
