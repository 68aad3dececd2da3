// Outputs written only when the whole run succeeded: temporary files first,
// then streams, then the renames.
#include "output_file.h"

#include "failure.h"
#include "interrupt_cleanup.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace volprofile {
namespace cli {

namespace {

[[noreturn]] void Fail(const std::string &path, const char *step, int nError) {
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
    const std::string_view digits =
        std::string_view(path).substr(prefix.size());
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return -1;
    }
    return std::stoi(std::string(digits));
  }
  return -1;
}

// Where one output goes.
struct Destination {
  enum Kind { kDescriptor, kDevice, kFile } kind = kFile;
  std::string name; // for messages: the path as given
  std::string path; // kDevice: as given; kFile: symbolic links resolved
  int fd = -1;      // kDescriptor
  bool bReplacing = false;
  struct stat replaced {};
};

Destination Resolve(const RenderedOutput &output) {
  Destination to;
  to.name = output.path.empty() ? "standard output" : output.path;
  to.path = output.path;
  to.fd = output.path.empty() ? STDOUT_FILENO : NamedDescriptor(output.path);
  if (to.fd >= 0) {
    to.kind = Destination::kDescriptor;
    return to;
  }
  struct stat info {};
  if (::stat(output.path.c_str(), &info) != 0) {
    return to; // a new file (or one that cannot be made: said when made)
  }
  if (S_ISDIR(info.st_mode)) {
    Fail(to.name, "write", EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    // A device or a pipe: renaming over it would replace it with a file.
    to.kind = Destination::kDevice;
    return to;
  }
  // Through a symbolic link, replace the file it points to, not the link.
  if (char *resolved = ::realpath(output.path.c_str(), nullptr)) {
    to.path = resolved;
    std::free(resolved);
  }
  // A rename would leave the file's other names holding the old content.
  if (info.st_nlink > 1) {
    throw Failure(kExitCannotWrite,
                  fmt::format("{}: cannot replace: it has {} hard links, and "
                              "replacing it would split them",
                              to.name, info.st_nlink));
  }
  to.bReplacing = true;
  to.replaced = info;
  return to;
}

void WriteInPlace(const Destination &to, std::string_view content) {
  if (to.kind == Destination::kDescriptor) {
    // Written where the descriptor stands, appending if it was opened so.
    if (!WriteAll(to.fd, content)) {
      Fail(to.name, "write", errno);
    }
    return;
  }
  const int fd = ::open(to.path.c_str(), O_WRONLY);
  if (fd < 0) {
    Fail(to.name, "open", errno);
  }
  if (!WriteAll(fd, content)) {
    const int nError = errno;
    ::close(fd);
    Fail(to.name, "write", nError);
  }
  if (::close(fd) != 0) {
    Fail(to.name, "write", errno);
  }
}

// The folder a file is in, for its temporary file.
std::string FolderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary files of one WriteOutputs, removed unless renamed, and by
// SIGINT, SIGTERM, SIGHUP and SIGPIPE too.
class TemporaryFiles {
public:
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles &) = delete;
  TemporaryFiles &operator=(const TemporaryFiles &) = delete;
  ~TemporaryFiles() {
    for (const int slot : m_slots) {
      if (slot >= 0) {
        RemoveRegisteredTemporary(slot);
      }
    }
  }

  // Writes `content` whole into a new temporary file beside `to.path`;
  // returns its index for Rename. The name is short and fixed in length
  // (not the output's name and a suffix), so that it fits wherever the
  // output's name fits.
  std::size_t Write(const Destination &to, std::string_view content) {
    int slot = -1;
    std::string name;
    const int fd = CreateRegisteredTemporary(
        FolderOf(to.path) + "/.volprofile-XXXXXX", slot, name);
    if (fd < 0) {
      Fail(to.path, "create a temporary file beside it", errno);
    }
    m_slots.push_back(slot);
    if (to.bReplacing) {
      // The replaced file's owner (where allowed) and permissions, so that a
      // private file stays private. The owner first: chown clears set-id.
      if (::fchown(fd, to.replaced.st_uid, to.replaced.st_gid) != 0) {
        // Only our own user and groups can be given: the file stays ours.
      }
      ::fchmod(fd, to.replaced.st_mode & 07777);
    } else {
      // mkstemp makes the file private; give it the usual permissions.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
    }
    if (!WriteAll(fd, content) || (::fsync(fd) != 0 && errno != EINVAL)) {
      const int nError = errno;
      ::close(fd);
      Fail(to.path, "write", nError);
    }
    if (::close(fd) != 0) {
      Fail(to.path, "write", errno);
    }
    return m_slots.size() - 1;
  }

  void Rename(std::size_t index, const Destination &to) {
    if (!RenameRegisteredTemporary(m_slots[index], to.path)) {
      Fail(to.path, "replace", errno);
    }
    m_slots[index] = -1;
  }

private:
  std::vector<int> m_slots;
};

} // namespace

void WriteOutputs(const std::vector<RenderedOutput> &outputs) {
  std::vector<Destination> destinations;
  for (const RenderedOutput &output : outputs) {
    destinations.push_back(Resolve(output));
  }
  TemporaryFiles temporaries;
  std::vector<std::size_t> staged(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (destinations[i].kind == Destination::kFile) {
      staged[i] = temporaries.Write(destinations[i], outputs[i].content);
    }
  }
  std::vector<int> written;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (destinations[i].kind != Destination::kFile) {
      WriteInPlace(destinations[i], outputs[i].content);
      if (destinations[i].kind == Destination::kDescriptor) {
        written.push_back(destinations[i].fd);
      }
    }
  }
  // Closing is the last chance to hear of bytes lost on the way (a network
  // file system reports them there). Standard error stays open for messages.
  for (std::size_t i = 0; i < written.size(); ++i) {
    const int fd = written[i];
    const bool bFirst = std::find(written.begin(), written.begin() + i, fd) ==
                        written.begin() + i;
    if (bFirst && fd != STDERR_FILENO && ::close(fd) != 0 && errno != EINTR) {
      Fail(fd == STDOUT_FILENO ? "standard output"
                               : fmt::format("/dev/fd/{}", fd),
           "write", errno);
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (destinations[i].kind == Destination::kFile) {
      temporaries.Rename(staged[i], destinations[i]);
    }
  }
}

} // namespace cli
} // namespace volprofile
