// Drawing the progress bar.
#include "progress.h"

#include "message_output.h"
#include "quoted_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <unistd.h>

namespace volprofile {
namespace cli {

// Keeps one status line on standard error and redraws it in place: a carriage return starts each
// drawing over the last, and the destructor erases the line if one was drawn. The clock starts at
// construction, so an input read in under 100 ms shows nothing.
Progress::Progress(std::string name, std::int64_t nTotal)
    : m_name(TerminalText(name)), m_nTotal(nTotal),
      m_bEnabled(::isatty(STDERR_FILENO) == 1),
      m_last(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (m_bDrawn) {
    PrintControlCodes("\r\033[K");
  }
}

void Progress::Update(std::int64_t nBytes) {
  if (!m_bEnabled) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - m_last < std::chrono::milliseconds(100)) {
    return;
  }
  m_last = now;
  m_bDrawn = true;
  const double dMegabytes = static_cast<double>(nBytes) / (1 << 20);
  if (m_nTotal > 0) {
    const int nWidth = 30;
    // Capped at 1, so a count beyond the expected size cannot make the padding width negative. 45
    // of 60 bytes give 0.75, which fills 22 of the 30 cells.
    const double dDone = std::min(1.0, static_cast<double>(nBytes) /
                                           static_cast<double>(m_nTotal));
    const int nFilled = static_cast<int>(dDone * nWidth);
    PrintControlCodes(fmt::format("\r{} [{:=<{}}{: <{}}] {:3.0f}% {:.1f} MB",
                             m_name, "", nFilled, "", nWidth - nFilled,
                             dDone * 100, dMegabytes));
  } else {
    PrintControlCodes(fmt::format("\r{} {:.1f} MB", m_name, dMegabytes));
  }
}

} // namespace cli
} // namespace volprofile
