#ifndef VOLPROFILE_TOOLS_CORE_INPUT_SOURCE_H
#define VOLPROFILE_TOOLS_CORE_INPUT_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace volprofile {
namespace cli {

// A stream of an input's bytes.
class ByteStream {
public:
  virtual ~ByteStream() = default;
  // Reads up to nMax (> 0) bytes: whatever is there, at least one byte
  // unless the stream has ended; 0 at its end. Throws Failure when the
  // bytes cannot be read (cannot open) or compressed data is damaged or cut
  // short (bad input).
  virtual std::size_t Read(char *pOut, std::size_t nMax) = 0;
  // After the end: what the stream left out and why, for a notice ("data
  // after the gzip data ignored"), or empty.
  virtual std::string IgnoredData() const { return std::string(); }
};

// What an input's first bytes say it holds.
enum class InputCompression { kNone, kGzip, kZstd, kXz };

// The compression that `bytes` (an input's first nCount bytes) starts with.
InputCompression DetectCompression(const unsigned char *bytes,
                                   std::size_t nCount);

// One input, opened for reading: a regular uncompressed file is mapped
// whole (its pages are dropped again as ranges are done with); anything
// else, a pipe, a terminal or a compressed file, is a stream, decompressed
// as it is read. A Parquet file (IsParquetFile) is mapped and read as the
// stream of its rows' CSV text (OpenParquetText), the key=value folders of
// its path (PartitionColumns) as columns.
class OpenedInput {
public:
  // Reads the file descriptor fd (which stays the caller's) named `name` in
  // messages; a Parquet file's rows are made into text on nThreads threads.
  // Throws Failure (cannot open) when it cannot be read, (bad input) when a
  // Parquet file's footer cannot.
  OpenedInput(int fd, const std::string &name, int nThreads = 1);
  ~OpenedInput();
  OpenedInput(const OpenedInput &) = delete;
  OpenedInput &operator=(const OpenedInput &) = delete;

  // The mapped bytes, or null for a stream (and for an empty file).
  const char *Mapped() const { return m_pMapped; }
  std::size_t MappedSize() const { return m_nMapped; }
  // The stream, when not mapped.
  ByteStream *Stream() const { return m_stream.get(); }
  // The size of the input as stored, for the progress bar; -1 when unknown.
  std::int64_t StoredSize() const { return m_nStoredSize; }
  InputCompression Compression() const { return m_compression; }
  // What the stream left out at its end (ByteStream::IgnoredData), or empty.
  std::string IgnoredData() const {
    return m_stream ? m_stream->IgnoredData() : std::string();
  }
  // True when the input can be read again from its start (a mapped file).
  bool Rereadable() const { return m_pMapped != nullptr || m_bEmptyFile; }

  // The stream as a C stream, for a reader that takes one (closed with
  // std::fclose). A failure of the stream is a read error of the C stream,
  // kept for StreamFailure(). Null when not a stream or out of memory.
  std::FILE *StreamAsFile();
  // The Failure that ended the C stream's reading, if any.
  std::exception_ptr StreamFailure() const { return m_streamFailure; }

  // Lets the system drop the mapped pages that lie wholly inside
  // [p, p + nSize), which the reader no longer needs.
  void DropPages(const char *p, std::size_t nSize) const;

private:
  const char *m_pMapped = nullptr;
  // A mapped Parquet file, which the stream reads (m_pMapped is null then).
  const char *m_pHeld = nullptr;
  std::size_t m_nMapped = 0;
  bool m_bEmptyFile = false;
  std::unique_ptr<ByteStream> m_stream;
  std::exception_ptr m_streamFailure;
  std::int64_t m_nStoredSize = -1;
  InputCompression m_compression = InputCompression::kNone;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_INPUT_SOURCE_H
