#ifndef VOLPROFILE_TOOLS_CORE_LINE_READER_H
#define VOLPROFILE_TOOLS_CORE_LINE_READER_H

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace volprofile {
namespace cli {

// Reads a text stream line by line through a fixed buffer, so that a file of
// any length is read once without being held whole. Lines end at "\n" or
// "\r\n"; the last line needs no end. A UTF-8 byte order mark at the very
// start is dropped.
class LineReader {
public:
  // Reads from `file`, which stays the caller's to close.
  explicit LineReader(std::FILE *file);

  // The next line without its end, valid until the next call. Returns false
  // at the end of the stream. Sets Failed() when the stream reports an error.
  bool Next(std::string_view &line);

  // Number of the line last returned, from 1.
  std::int64_t LineNumber() const { return m_nLine; }
  // Bytes of the stream consumed so far.
  std::int64_t BytesRead() const { return m_nBytes; }
  bool Failed() const { return m_bFailed; }

private:
  bool Fill();

  std::FILE *m_pFile;
  std::vector<char> m_buffer;
  std::size_t m_nBegin = 0; // first byte not yet returned
  std::size_t m_nEnd = 0;   // end of the bytes read
  std::int64_t m_nLine = 0;
  std::int64_t m_nBytes = 0;
  bool m_bEof = false;
  bool m_bFailed = false;
  bool m_bStart = true;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_LINE_READER_H
