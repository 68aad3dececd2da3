// An input's bytes: mapped, read from a pipe, or decompressed as they come.
#include "input_source.h"

#include "failure.h"
#include "input_folders.h"
#include "parquet_input.h"

#include <fmt/format.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

// The compressed bytes read at a time.
constexpr std::size_t kCompressedChunk = 1 << 18;
// The pipe buffer asked for: the writer can run this far ahead.
constexpr int kPipeBytes = 1 << 20;

// read(2) on a file descriptor, after the bytes already taken to detect the
// compression.
class DescriptorStream : public ByteStream {
public:
  // The prefix holds bytes already taken from fd; a pipe cannot give them twice, so they must be
  // served first. The descriptor is borrowed: nothing here closes it, and it must stay open while
  // the stream is read.
  DescriptorStream(int fd, std::string name, std::vector<char> prefix)
      : m_fd(fd), m_name(std::move(name)), m_prefix(std::move(prefix)) {}

  // Serves the prefix without topping it up from the descriptor, so short reads are normal. With 6
  // prefix bytes and nMax 4, the calls give 4, then 2, and the third reaches read(2).
  std::size_t Read(char *pOut, std::size_t nMax) override {
    if (m_nPrefixUsed < m_prefix.size()) {
      const std::size_t n = std::min(nMax, m_prefix.size() - m_nPrefixUsed);
      std::memcpy(pOut, m_prefix.data() + m_nPrefixUsed, n);
      m_nPrefixUsed += n;
      return n;
    }
    for (;;) {
      const ssize_t n = ::read(m_fd, pOut, nMax);
      if (n >= 0) {
        return static_cast<std::size_t>(n);
      }
      // An interrupted read has taken no bytes and is tried again. Other errors get the
      // cannot-open status, which keeps them apart from damaged data.
      if (errno != EINTR) {
        throw Failure(kExitCannotOpen, fmt::format("{}: read error: {}", m_name,
                                                   std::strerror(errno)));
      }
    }
  }

private:
  int m_fd;
  std::string m_name;
  std::vector<char> m_prefix;
  std::size_t m_nPrefixUsed = 0;
};

// The compressed bytes of a decompressor, read a chunk at a time.
class CompressedInput {
public:
  explicit CompressedInput(std::unique_ptr<ByteStream> raw)
      : m_raw(std::move(raw)), m_buffer(kCompressedChunk) {}
  // Refills when all was used; false at the end of the compressed bytes.
  bool Fill() {
    if (m_nNext < m_nEnd) {
      return true;
    }
    m_nNext = 0;
    m_nEnd = m_raw->Read(m_buffer.data(), m_buffer.size());
    return m_nEnd > 0;
  }
  // Reads until at least n bytes are there (or the compressed bytes end);
  // whether they are.
  bool Ensure(std::size_t n) {
    if (m_nEnd - m_nNext >= n) {
      return true;
    }
    std::memmove(m_buffer.data(), m_buffer.data() + m_nNext, m_nEnd - m_nNext);
    m_nEnd -= m_nNext;
    m_nNext = 0;
    while (m_nEnd < n) {
      const std::size_t nRead =
          m_raw->Read(m_buffer.data() + m_nEnd, m_buffer.size() - m_nEnd);
      if (nRead == 0) {
        return false;
      }
      m_nEnd += nRead;
    }
    return true;
  }
  const unsigned char *Data() const {
    return reinterpret_cast<const unsigned char *>(m_buffer.data()) + m_nNext;
  }
  std::size_t Size() const { return m_nEnd - m_nNext; }
  void Consume(std::size_t n) { m_nNext += n; }

private:
  std::unique_ptr<ByteStream> m_raw;
  std::vector<char> m_buffer;
  std::size_t m_nNext = 0;
  std::size_t m_nEnd = 0;
};

// The bad-input status matters to ReadCsvInParallel: after a bad row in compressed input it drains
// the stream, so that a failure thrown from here replaces the one that blames the row.
[[noreturn]] void Damaged(const std::string &name, const char *format,
                          const std::string &why) {
  throw Failure(kExitBadInput,
                fmt::format("{}: {} data is damaged{}{}", name, format,
                            why.empty() ? "" : ": ", why));
}

// Bytes after the last stream that start no other: the format's own tool
// refuses them too (zstd: "unsupported format", xz: "file format not
// recognized").
[[noreturn]] void NotAfter(const std::string &name, const char *format) {
  throw Failure(kExitBadInput,
                fmt::format("{}: data after the {} data is not {} data", name,
                            format, format));
}

// Whether the n bytes at p are `magic`.
bool StartsWith(const unsigned char *p, std::size_t n,
                std::initializer_list<unsigned char> magic) {
  return n >= magic.size() && std::equal(magic.begin(), magic.end(), p);
}

[[noreturn]] void CutShort(const std::string &name, const char *format) {
  throw Failure(kExitBadInput,
                fmt::format("{}: {} data ends early: the file is cut short",
                            name, format));
}

// gzip members one after another, with zlib, read as gzip itself reads
// them: after a member, bytes that start no other member end the data, zero
// bytes (padding) silently, others with a notice (gzip: "decompression OK,
// trailing garbage ignored").
class GzipStream : public ByteStream {
public:
  GzipStream(std::unique_ptr<ByteStream> raw, std::string name)
      : m_in(std::move(raw)), m_name(std::move(name)) {
    // 15 + 16: the largest window, a gzip header only (a zlib stream after
    // a member is no member).
    if (inflateInit2(&m_z, 15 + 16) != Z_OK) {
      throw Failure(kExitInternal, "out of memory for gzip decompression");
    }
  }
  ~GzipStream() override { inflateEnd(&m_z); }

  std::size_t Read(char *pOut, std::size_t nMax) override {
    std::size_t nOut = 0;
    while (nOut == 0 && !m_bDone) {
      if (!m_in.Fill()) {
        if (m_bMemberEnded) {
          m_bDone = true;
          break;
        }
        CutShort(m_name, "gzip");
      }
      if (m_bMemberEnded) {
        // More bytes after a member: the next member, if they start one.
        if (!m_in.Ensure(2) || m_in.Data()[0] != 0x1f ||
            m_in.Data()[1] != 0x8b) {
          SkipTrailingData();
          m_bDone = true;
          break;
        }
        inflateReset(&m_z);
        m_bMemberEnded = false;
      }
      m_z.next_in = const_cast<Bytef *>(m_in.Data());
      m_z.avail_in =
          static_cast<uInt>(std::min<std::size_t>(m_in.Size(), UINT32_MAX));
      m_z.next_out = reinterpret_cast<Bytef *>(pOut);
      m_z.avail_out =
          static_cast<uInt>(std::min<std::size_t>(nMax, UINT32_MAX));
      const uInt nInBefore = m_z.avail_in;
      const int status = inflate(&m_z, Z_NO_FLUSH);
      m_in.Consume(nInBefore - m_z.avail_in);
      nOut = static_cast<std::size_t>(reinterpret_cast<char *>(m_z.next_out) -
                                      pOut);
      if (status == Z_STREAM_END) {
        m_bMemberEnded = true;
      } else if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
        Damaged(m_name, "gzip", m_z.msg ? m_z.msg : "");
      } else if (status == Z_MEM_ERROR) {
        throw Failure(kExitInternal, "out of memory in gzip decompression");
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        Damaged(m_name, "gzip", "");
      }
    }
    return nOut;
  }

  std::string IgnoredData() const override {
    return m_bIgnored ? "data after the gzip data ignored (it is not gzip)"
                      : std::string();
  }

private:
  // Reads the rest of the compressed bytes, noting any that is not zero.
  void SkipTrailingData() {
    while (m_in.Fill()) {
      const unsigned char *p = m_in.Data();
      m_bIgnored = m_bIgnored ||
                   std::any_of(p, p + m_in.Size(),
                               [](unsigned char b) { return b != 0; });
      m_in.Consume(m_in.Size());
    }
  }

  CompressedInput m_in;
  std::string m_name;
  z_stream m_z{};
  bool m_bMemberEnded = false;
  bool m_bDone = false;
  bool m_bIgnored = false;
};

// zstd frames one after another, with libzstd's streaming decoder, read as
// zstd itself reads them: frames (skippable ones too) to the end, anything
// else after them refused, and a window beyond zstd's default limit (128
// MiB, which zstd's own tool needs --long or --memory to pass) refused
// before it is allocated.
class ZstdStream : public ByteStream {
public:
  ZstdStream(std::unique_ptr<ByteStream> raw, std::string name)
      : m_in(std::move(raw)), m_name(std::move(name)),
        m_pStream(ZSTD_createDStream()) {
    if (m_pStream == nullptr) {
      throw Failure(kExitInternal, "out of memory for zstd decompression");
    }
    ZSTD_DCtx_setParameter(m_pStream, ZSTD_d_windowLogMax, kMostWindowLog);
  }
  ~ZstdStream() override { ZSTD_freeDStream(m_pStream); }

  std::size_t Read(char *pOut, std::size_t nMax) override {
    ZSTD_outBuffer out{pOut, nMax, 0};
    while (out.pos == 0) {
      if (!m_in.Fill()) {
        if (m_bFrameEnded) {
          return 0;
        }
        CutShort(m_name, "zstd");
      }
      if (m_bFrameEnded) {
        // Another frame, or a skippable one, or data zstd refuses.
        m_in.Ensure(4);
        const unsigned char *p = m_in.Data();
        if (!StartsWith(p, m_in.Size(), {0x28, 0xb5, 0x2f, 0xfd}) &&
            !(m_in.Size() >= 4 && (p[0] & 0xf0) == 0x50 && p[1] == 0x2a &&
              p[2] == 0x4d && p[3] == 0x18)) {
          NotAfter(m_name, "zstd");
        }
      }
      ZSTD_inBuffer in{m_in.Data(), m_in.Size(), 0};
      const std::size_t result = ZSTD_decompressStream(m_pStream, &out, &in);
      m_in.Consume(in.pos);
      if (ZSTD_isError(result)) {
        if (ZSTD_getErrorCode(result) ==
            ZSTD_error_frameParameter_windowTooLarge) {
          throw Failure(
              kExitBadInput,
              fmt::format("{}: zstd data needs a window larger than the {} "
                          "MiB allowed",
                          m_name, (1 << kMostWindowLog) >> 20));
        }
        Damaged(m_name, "zstd", ZSTD_getErrorName(result));
      }
      // 0: a frame is complete (and the decoder ready for another).
      m_bFrameEnded = result == 0;
    }
    return out.pos;
  }

private:
  // 2^27 bytes: libzstd's and zstd's own default.
  static constexpr int kMostWindowLog = 27;

  CompressedInput m_in;
  std::string m_name;
  ZSTD_DStream *m_pStream;
  bool m_bFrameEnded = false;
};

// xz streams one after another, with liblzma, read as xz itself reads
// them (stream padding of zero bytes in fours between and after them; data
// after them that starts no stream refused), each decoder held to
// kMostXzMemory: the header of a stream says how large a dictionary it
// needs, and a few bytes may claim gigabytes.
class XzStream : public ByteStream {
public:
  // 256 MiB: four times what xz -9e needs (a 64 MiB dictionary).
  static constexpr std::uint64_t kMostXzMemory = std::uint64_t{256} << 20;

  XzStream(std::unique_ptr<ByteStream> raw, std::string name)
      : m_in(std::move(raw)), m_name(std::move(name)) {
    Start();
  }
  ~XzStream() override { lzma_end(&m_z); }

  std::size_t Read(char *pOut, std::size_t nMax) override {
    m_z.next_out = reinterpret_cast<std::uint8_t *>(pOut);
    m_z.avail_out = nMax;
    while (m_z.avail_out == nMax && !m_bDone) {
      lzma_action action = LZMA_RUN;
      if (!m_in.Fill()) {
        action = LZMA_FINISH;
        m_z.next_in = nullptr;
        m_z.avail_in = 0;
      } else {
        m_z.next_in = m_in.Data();
        m_z.avail_in = m_in.Size();
      }
      const std::size_t nInBefore = m_z.avail_in;
      const lzma_ret status = lzma_code(&m_z, action);
      m_in.Consume(nInBefore - m_z.avail_in);
      if (status == LZMA_STREAM_END) {
        m_bDone = !NextStream();
      } else if (status == LZMA_MEMLIMIT_ERROR) {
        throw Failure(kExitBadInput,
                      fmt::format("{}: xz data needs {} MiB to decompress, "
                                  "more than the {} MiB allowed",
                                  m_name, (lzma_memusage(&m_z) + (1 << 20) - 1) >> 20,
                                  kMostXzMemory >> 20));
      } else if (status == LZMA_BUF_ERROR && action == LZMA_FINISH) {
        CutShort(m_name, "xz");
      } else if (status == LZMA_MEM_ERROR) {
        throw Failure(kExitInternal, "out of memory in xz decompression");
      } else if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
        Damaged(m_name, "xz", "");
      } else if (action == LZMA_FINISH && m_z.avail_out == nMax) {
        CutShort(m_name, "xz");
      }
    }
    return nMax - m_z.avail_out;
  }

private:
  void Start() {
    if (lzma_stream_decoder(&m_z, kMostXzMemory, 0) != LZMA_OK) {
      throw Failure(kExitInternal, "out of memory for xz decompression");
    }
  }

  // After a stream: skips its padding and starts the next stream; false at
  // the end of the data.
  bool NextStream() {
    std::size_t nPadding = 0;
    while (m_in.Fill() && m_in.Data()[0] == 0) {
      m_in.Consume(1);
      ++nPadding;
    }
    if (nPadding % 4 != 0) {
      Damaged(m_name, "xz", "stream padding is not a multiple of four bytes");
    }
    if (!m_in.Fill()) {
      return false;
    }
    m_in.Ensure(6);
    if (!StartsWith(m_in.Data(), m_in.Size(),
                    {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00})) {
      NotAfter(m_name, "xz");
    }
    // A decoder of its own, writing on where this one stopped.
    std::uint8_t *pOut = m_z.next_out;
    const std::size_t nOut = m_z.avail_out;
    lzma_end(&m_z);
    m_z = LZMA_STREAM_INIT;
    Start();
    m_z.next_out = pOut;
    m_z.avail_out = nOut;
    return true;
  }

  CompressedInput m_in;
  std::string m_name;
  lzma_stream m_z = LZMA_STREAM_INIT;
  bool m_bDone = false;
};

} // namespace

// Input shorter than a signature does not match it: a lone 0x1f gives kNone. Zip and bzip2 data
// give kNone too, and ReadHeader refuses them later through NonTextInputKind.
InputCompression DetectCompression(const unsigned char *bytes,
                                   std::size_t nCount) {
  auto starts = [&](std::initializer_list<unsigned char> magic) {
    return nCount >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes);
  };
  if (starts({0x1f, 0x8b})) {
    return InputCompression::kGzip;
  }
  if (starts({0x28, 0xb5, 0x2f, 0xfd})) {
    return InputCompression::kZstd;
  }
  if (starts({0xfd, '7', 'z', 'X', 'Z', 0x00})) {
    return InputCompression::kXz;
  }
  return InputCompression::kNone;
}

OpenedInput::OpenedInput(int fd, const std::string &name, int nThreads) {
  struct stat info {};
  const bool bRegular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (bRegular) {
    m_nStoredSize = info.st_size;
  }
  if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    // A larger pipe lets the writer (a decompressor, say) run ahead while
    // the rows are parsed; where the system refuses, the default will do.
    (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
  }
  // The first bytes decide the compression.
  std::vector<char> prefix(6);
  std::size_t nPrefix = 0;
  while (nPrefix < prefix.size()) {
    const ssize_t n =
        bRegular ? ::pread(fd, prefix.data() + nPrefix, prefix.size() - nPrefix,
                           static_cast<off_t>(nPrefix))
                 : ::read(fd, prefix.data() + nPrefix, prefix.size() - nPrefix);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      throw Failure(kExitCannotOpen, fmt::format("{}: read error: {}", name,
                                                 std::strerror(errno)));
    }
    if (n == 0) {
      break;
    }
    nPrefix += static_cast<std::size_t>(n);
  }
  prefix.resize(nPrefix);
  m_compression = DetectCompression(
      reinterpret_cast<const unsigned char *>(prefix.data()), nPrefix);

  if (bRegular && m_compression == InputCompression::kNone) {
    if (info.st_size == 0) {
      m_bEmptyFile = true;
    } else {
      void *p = ::mmap(nullptr, static_cast<std::size_t>(m_nStoredSize),
                       PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        m_pMapped = static_cast<const char *>(p);
        m_nMapped = static_cast<std::size_t>(m_nStoredSize);
        // Page by page: the kernel may map a file's large page-cache
        // folios 2 MiB at a time, and releasing a parsed range's pages
        // (DropPages) from several threads then left most of them mapped
        // (measured: 300 MB resident on a 1.9 GB file at -j8, 56 MB so).
        (void)::madvise(p, m_nMapped, MADV_NOHUGEPAGE);
        if (IsParquetFile(m_pMapped, m_nMapped)) {
          // Whatever its name: its rows become the CSV reader's text. The
          // mapping stays held for the stream, which is read as a stream
          // (the progress bar counts its bytes without a total).
          m_pHeld = m_pMapped;
          m_pMapped = nullptr;
          m_stream = OpenParquetText(m_pHeld, m_nMapped, name,
                                     parquet::PageLimits(), nThreads,
                                     PartitionColumns(name));
          m_nStoredSize = -1; // the size of its text is not known
        }
        return;
      }
    }
  }
  if (bRegular) {
    // Read from the start: the prefix was read in place.
    prefix.clear();
    if (::lseek(fd, 0, SEEK_SET) < 0) {
      throw Failure(kExitCannotOpen, fmt::format("{}: read error: {}", name,
                                                 std::strerror(errno)));
    }
  }
  std::unique_ptr<ByteStream> raw =
      std::make_unique<DescriptorStream>(fd, name, std::move(prefix));
  switch (m_compression) {
  case InputCompression::kNone:
    m_stream = std::move(raw);
    break;
  case InputCompression::kGzip:
    m_stream = std::make_unique<GzipStream>(std::move(raw), name);
    break;
  case InputCompression::kZstd:
    m_stream = std::make_unique<ZstdStream>(std::move(raw), name);
    break;
  case InputCompression::kXz:
    m_stream = std::make_unique<XzStream>(std::move(raw), name);
    break;
  }
}

OpenedInput::~OpenedInput() {
  m_stream.reset(); // a Parquet file's stream reads the held mapping
  if (m_pMapped != nullptr || m_pHeld != nullptr) {
    ::munmap(const_cast<char *>(m_pMapped ? m_pMapped : m_pHeld), m_nMapped);
  }
}

// The C stream keeps a pointer to this object, so it must be closed first. Closing it leaves
// m_stream in place, as no close function is set.
std::FILE *OpenedInput::StreamAsFile() {
  if (m_stream == nullptr) {
    return nullptr;
  }
  cookie_io_functions_t functions{};
  functions.read = [](void *pCookie, char *pOut, std::size_t nMax) -> ssize_t {
    auto *pInput = static_cast<OpenedInput *>(pCookie);
    try {
      return static_cast<ssize_t>(pInput->m_stream->Read(pOut, nMax));
    } catch (...) {
      // No exception may cross the C library.
      pInput->m_streamFailure = std::current_exception();
      // The C library turns this into its error flag, which LineReader reads with ferror.
      return -1;
    }
  };
  return ::fopencookie(this, "r", functions);
}

// Safe to call before a range is finally done with: the mapping remains, and a dropped page is
// read from the file again when touched, as when Merger::Add parses a range a second time.
void OpenedInput::DropPages(const char *p, std::size_t nSize) const {
  if (m_pMapped == nullptr || nSize == 0) {
    return;
  }
  const auto nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down, because the pages at the edges may hold bytes of
  // neighbouring ranges still being parsed. With 4096-byte pages, p at 5000 and nSize 10000, only
  // 8192 to 12288 is dropped.
  const auto begin =
      (reinterpret_cast<std::uintptr_t>(p) + nPage - 1) / nPage * nPage;
  const auto end =
      (reinterpret_cast<std::uintptr_t>(p) + nSize) / nPage * nPage;
  // A range inside one page gives an end below its begin (5000 and 100 bytes: 8192 and 4096), and
  // the unsigned length would wrap.
  if (end > begin) {
    (void)::madvise(reinterpret_cast<void *>(begin), end - begin,
                    MADV_DONTNEED);
  }
}

} // namespace cli
} // namespace volprofile
