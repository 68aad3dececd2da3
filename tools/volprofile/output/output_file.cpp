// Write to a temporary file, then rename.
#include "output_file.h"

#include "failure.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

[[noreturn]] void Fail(const std::string &path, const char *step, int nError,
                       const std::string &temporary) {
  if (!temporary.empty()) {
    ::unlink(temporary.c_str());
  }
  throw Failure(kExitCannotWrite, fmt::format("{}: cannot {}: {}", path, step,
                                              std::strerror(nError)));
}

// Writes all of `content` to `fd`; false with errno set on failure.
bool WriteAll(int fd, std::string_view content) {
  std::size_t nDone = 0;
  while (nDone < content.size()) {
    const ssize_t nWritten =
        ::write(fd, content.data() + nDone, content.size() - nDone);
    if (nWritten < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    nDone += static_cast<std::size_t>(nWritten);
  }
  return true;
}

// A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written directly:
// renaming over it would replace it with a plain file.
void WriteSpecial(const std::string &path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) {
    Fail(path, "open", errno, "");
  }
  if (!WriteAll(fd, content)) {
    const int nError = errno;
    ::close(fd);
    Fail(path, "write", nError, "");
  }
  if (::close(fd) != 0) {
    Fail(path, "write", errno, "");
  }
}

// The descriptor a path names as a standard stream or an open descriptor
// (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N, /proc/self/fd/N), or -1.
// Opening such a path would reach a file the shell opened, and renaming over
// it would replace that file (a log opened with >>) with the output alone.
int NamedDescriptor(const std::string &path) {
  if (path == "/dev/stdin") {
    return STDIN_FILENO;
  }
  if (path == "/dev/stdout") {
    return STDOUT_FILENO;
  }
  if (path == "/dev/stderr") {
    return STDERR_FILENO;
  }
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    const std::string_view digits = std::string_view(path).substr(prefix.size());
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return -1;
    }
    return std::stoi(std::string(digits));
  }
  return -1;
}

} // namespace

void WriteStandardOutput(std::string_view content) {
  if (!WriteAll(STDOUT_FILENO, content)) {
    throw Failure(kExitCannotWrite, fmt::format("standard output: {}",
                                                std::strerror(errno)));
  }
}

void WriteFileAtomically(const std::string &requested,
                         std::string_view content) {
  const int fdNamed = NamedDescriptor(requested);
  if (fdNamed >= 0) {
    // Written where the descriptor stands, appending if it was opened so.
    if (!WriteAll(fdNamed, content)) {
      Fail(requested, "write", errno, "");
    }
    return;
  }
  std::string path = requested;
  bool bReplacing = false;
  struct stat info {};
  if (::stat(requested.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      Fail(requested, "write", EISDIR, "");
    }
    if (!S_ISREG(info.st_mode)) {
      WriteSpecial(requested, content);
      return;
    }
    // Through a symbolic link, replace the file it points to, not the link.
    if (char *resolved = ::realpath(requested.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
    // A rename would leave the file's other names holding the old content.
    if (info.st_nlink > 1) {
      throw Failure(kExitCannotWrite,
                    fmt::format("{}: cannot replace: it has {} hard links, "
                                "and replacing it would split them",
                                requested, info.st_nlink));
    }
    bReplacing = true;
  }
  std::string pattern = path + ".tmp.XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    Fail(path, "create a temporary file beside it", errno, "");
  }
  const std::string temporary(name.data());
  if (bReplacing) {
    // The replaced file's owner (where allowed) and permissions, so that a
    // private file stays private. The owner first: chown clears set-id bits.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Only the owner's own user and groups can be given: keep ours.
    }
    ::fchmod(fd, info.st_mode & 07777);
  } else {
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (!WriteAll(fd, content)) {
    const int nError = errno;
    ::close(fd);
    Fail(path, "write", nError, temporary);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int nError = errno;
    ::close(fd);
    Fail(path, "write", nError, temporary);
  }
  if (::close(fd) != 0) {
    Fail(path, "write", errno, temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Fail(path, "replace", errno, temporary);
  }
}

} // namespace cli
} // namespace volprofile
