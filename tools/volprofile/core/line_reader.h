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
// "\r\n", or, in a stream whose first line ends at a "\r" alone (classic Mac
// files), at "\r"; the last line needs no end. A UTF-8 byte order mark at the
// very start is dropped.
class LineReader {
public:
  // Reads from `file`, which stays the caller's to close. A line longer than
  // nMaxLength bytes (without its end) ends the reading with TooLong(), so
  // that a stream without line ends is not held whole; by default lines are
  // as long as memory allows.
  explicit LineReader(std::FILE *file, std::size_t nMaxLength = kNoLimit);

  static constexpr std::size_t kNoLimit = SIZE_MAX / 2;

  // The next line without its end, valid until the next call. Returns false
  // at the end of the stream, after a read error (Failed()) and at a line
  // that is too long (TooLong(); LineNumber() + 1 is that line).
  bool Next(std::string_view &line);

  // Number of the line last returned, from 1.
  std::int64_t LineNumber() const { return m_nLine; }
  // Bytes of the stream consumed so far.
  std::int64_t BytesRead() const { return m_nBytes; }
  bool Failed() const { return m_bFailed; }
  bool TooLong() const { return m_bTooLong; }

private:
  bool Fill();
  // At the first line end: whether the stream ends its lines with "\r".
  void ChooseLineEnd(std::size_t nFrom);

  std::FILE *m_pFile;
  std::vector<char> m_buffer;
  std::size_t m_nBegin = 0; // first byte not yet returned
  std::size_t m_nEnd = 0;   // end of the bytes read
  std::int64_t m_nLine = 0;
  std::int64_t m_nBytes = 0;
  bool m_bEof = false;
  std::size_t m_nMaxLength;
  char m_cEnd = '\n'; // the byte that ends a line
  bool m_bFailed = false;
  bool m_bTooLong = false;
  bool m_bEndChosen = false;
  bool m_bStart = true;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_LINE_READER_H
