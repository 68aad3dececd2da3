// Buffered line splitting over a stream.
#include "line_reader.h"

#include <cstring>

namespace volprofile {
namespace cli {

namespace {
constexpr std::size_t kChunk = 1 << 20;
} // namespace

LineReader::LineReader(std::FILE *file, std::size_t nMaxLength)
    : m_pFile(file), m_buffer(kChunk), m_nMaxLength(nMaxLength) {}

void LineReader::ChooseLineEnd(std::size_t nFrom) {
  // A "\r" before the first "\n", not followed by one, ends the first line:
  // the stream's lines end at "\r". Undecided until a line end has been read
  // or the stream has ended; the bytes before nFrom hold no line end then
  // (but for a "\r" as the very last of them, which nFrom includes).
  const char *pBuffer = m_buffer.data();
  for (std::size_t i = nFrom; i < m_nEnd; ++i) {
    if (pBuffer[i] == '\n') {
      m_bEndChosen = true;
      return;
    }
    if (pBuffer[i] != '\r') {
      continue;
    }
    if (i + 1 < m_nEnd) {
      m_cEnd = pBuffer[i + 1] == '\n' ? '\n' : '\r';
      m_bEndChosen = true;
    } else if (m_bEof) {
      m_cEnd = '\r';
      m_bEndChosen = true;
    }
    return;
  }
}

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
  if (m_bTooLong || (m_bStart && m_nEnd == 0 && !Fill())) {
    return false;
  }
  std::size_t nSearch = m_nBegin;
  if (!m_bEndChosen) {
    ChooseLineEnd(nSearch);
  }
  for (;;) {
    const char *pStart = m_buffer.data() + nSearch;
    const void *pNewline = std::memchr(pStart, m_cEnd, m_nEnd - nSearch);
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
    // A line too long already (a "\r" of its end aside) is not read on.
    if (nPending > m_nMaxLength + 1 ||
        (nPending == m_nMaxLength + 1 && m_buffer[m_nEnd - 1] != '\r')) {
      m_bTooLong = true;
      return false;
    }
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
    // Fill moved the pending bytes to the front; search only the new ones
    // (and the one before, which may be the "\r" that decides the line end).
    nSearch = m_nBegin + nPending;
    if (!m_bEndChosen) {
      const char cWas = m_cEnd;
      ChooseLineEnd(nPending > 0 ? nSearch - 1 : nSearch);
      if (m_cEnd != cWas) {
        nSearch = m_nBegin;
      }
    }
  }
  if (line.size() > m_nMaxLength) {
    m_bTooLong = true;
    return false;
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
