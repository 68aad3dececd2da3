// Buffered line splitting over a stream.
#include "line_reader.h"

#include <cstring>

namespace volprofile {
namespace cli {

namespace {
constexpr std::size_t kChunk = 1 << 20;
} // namespace

LineReader::LineReader(std::FILE *file) : m_pFile(file), m_buffer(kChunk) {}

bool LineReader::Fill() {
  if (m_bEof) {
    return false;
  }
  // Keep the unfinished line at the front and read behind it; a line longer
  // than the buffer doubles it.
  if (m_nBegin > 0) {
    std::memmove(m_buffer.data(), m_buffer.data() + m_nBegin,
                 m_nEnd - m_nBegin);
    m_nEnd -= m_nBegin;
    m_nBegin = 0;
  }
  if (m_nEnd == m_buffer.size()) {
    m_buffer.resize(m_buffer.size() * 2);
  }
  const std::size_t nRead = std::fread(m_buffer.data() + m_nEnd, 1,
                                       m_buffer.size() - m_nEnd, m_pFile);
  if (nRead == 0) {
    m_bEof = true;
    m_bFailed = std::ferror(m_pFile) != 0;
    return false;
  }
  m_nEnd += nRead;
  return true;
}

bool LineReader::Next(std::string_view &line) {
  std::size_t nSearch = m_nBegin;
  for (;;) {
    const char *pStart = m_buffer.data() + nSearch;
    const void *pNewline = std::memchr(pStart, '\n', m_nEnd - nSearch);
    if (pNewline != nullptr) {
      const std::size_t nStop = static_cast<std::size_t>(
          static_cast<const char *>(pNewline) - m_buffer.data());
      std::size_t nLength = nStop - m_nBegin;
      m_nBytes += static_cast<std::int64_t>(nLength + 1);
      if (nLength > 0 && m_buffer[m_nBegin + nLength - 1] == '\r') {
        --nLength;
      }
      line = std::string_view(m_buffer.data() + m_nBegin, nLength);
      m_nBegin = nStop + 1;
      break;
    }
    const std::size_t nPending = m_nEnd - m_nBegin;
    if (!Fill()) {
      if (nPending == 0) {
        return false;
      }
      // The last line has no end.
      std::size_t nLength = nPending;
      m_nBytes += static_cast<std::int64_t>(nLength);
      if (m_buffer[m_nBegin + nLength - 1] == '\r') {
        --nLength;
      }
      line = std::string_view(m_buffer.data() + m_nBegin, nLength);
      m_nBegin = m_nEnd;
      break;
    }
    // Fill moved the pending bytes to the front; search only the new ones.
    nSearch = m_nBegin + nPending;
  }
  ++m_nLine;
  if (m_bStart) {
    m_bStart = false;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") {
      line.remove_prefix(3);
    }
  }
  return true;
}

} // namespace cli
} // namespace volprofile
