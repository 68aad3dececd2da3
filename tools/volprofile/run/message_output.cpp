// Messages on standard error that never fail the run.
#include "message_output.h"

#include "quoted_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace volprofile {
namespace cli {

void PrintMessage(std::string_view text) {
  PrintControlCodes(TerminalText(text));
}

void PrintControlCodes(std::string_view text) {
  std::size_t nDone = 0;
  while (nDone < text.size()) {
    const ssize_t nWritten =
        ::write(STDERR_FILENO, text.data() + nDone, text.size() - nDone);
    if (nWritten < 0 && errno == EINTR) {
      continue;
    }
    if (nWritten <= 0) {
      return;
    }
    nDone += static_cast<std::size_t>(nWritten);
  }
}

void KeepStandardDescriptorsTaken() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // The lowest free descriptor is `fd`: the ones below it are open.
      const int opened =
          ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (opened >= 0 && opened != fd) {
        ::close(opened);
      }
    }
  }
}

} // namespace cli
} // namespace volprofile
