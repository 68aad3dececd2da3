// The floor of the end-to-end benchmark: reads a file (or standard input,
// given as -) with large read()s on one thread and counts its newlines with
// memchr, the least work that any reader of the file's lines must do. Prints
// the count.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: newline_scan FILE|-\n");
    return 2;
  }
  const bool standardInput = std::strcmp(argv[1], "-") == 0;
  const int fd = standardInput ? 0 : open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "newline_scan: %s: %s\n", argv[1],
                 std::strerror(errno));
    return 1;
  }
  constexpr std::size_t kBlock = 4 << 20;
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  unsigned long long lines = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.get(), kBlock);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::fprintf(stderr, "newline_scan: %s: %s\n", argv[1],
                   std::strerror(errno));
      return 1;
    }
    if (got == 0) {
      break;
    }
    const char *p = buffer.get();
    const char *const end = p + got;
    while ((p = static_cast<const char *>(std::memchr(p, '\n', end - p))) !=
           nullptr) {
      ++lines;
      ++p;
    }
  }
  if (std::printf("%llu\n", lines) < 0 || std::fflush(stdout) != 0) {
    return 1;
  }
  return 0;
}
