#ifndef VOLPROFILE_TESTS_TOOLS_PARALLEL_READ_SUPPORT_H
#define VOLPROFILE_TESTS_TOOLS_PARALLEL_READ_SUPPORT_H

// What the tests of the parallel reader against the plain reader share: a
// scratch input file, bit-for-bit equality of volumes, the thread counts and
// range sizes tried, and one read through the parallel reader from the file
// or from a pipe.
#include "host_profile.h"
#include "input_source.h"
#include "parallel_reader.h"
#include "profile_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace volprofile {
namespace cli {

// The thread counts and range sizes (down to one byte) every comparison
// with the plain reader goes through.
inline const int kThreadCounts[] = {1, 2, 3, 8};
inline const std::size_t kRangeSizes[] = {1, 7, 64, 4096, kRangeBytes};

inline bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The levels of `profile` in its order, to compare after it is gone.
inline std::vector<CSession> LevelsOf(CHostProfile &profile) {
  std::vector<CSession> levels;
  for (int i = 0; i < profile.fnGetSize(); ++i) {
    levels.push_back(profile.Levels().GetAt(i));
  }
  return levels;
}

// A file in /tmp holding `content`, removed at the end of the test.
class ScratchFile {
public:
  explicit ScratchFile(const std::string &content) {
    char pattern[] = "/tmp/volprofile-parallel-XXXXXX";
    const int fd = ::mkstemp(pattern);
    m_path = pattern;
    const ssize_t n = ::write(fd, content.data(), content.size());
    EXPECT_EQ(n, static_cast<ssize_t>(content.size()));
    ::close(fd);
  }
  ~ScratchFile() { std::remove(m_path.c_str()); }
  const std::string &Path() const { return m_path; }

private:
  std::string m_path;
};

// Reads `file` into `builder` through the parallel reader: from the file
// itself, or with bPipe through a pipe that a thread writes the file into.
// An input the reader hands back is read again plain from its start, as
// the tool does; returns whether that happened. Whatever the reader does,
// the pipe is drained so that the writer ends; its failures propagate.
inline bool ReadThroughParallel(ProfileBuilder &builder,
                                const BuildOptions &options, std::FILE *file,
                                int nThreads, std::size_t nRangeBytes,
                                bool bPipe) {
  int fds[2] = {-1, -1};
  std::thread writer;
  if (bPipe) {
    EXPECT_EQ(::pipe(fds), 0);
    writer = std::thread([&] {
      char buffer[4096];
      for (std::size_t n;
           (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        if (::write(fds[1], buffer, n) != static_cast<ssize_t>(n)) {
          break;
        }
      }
      ::close(fds[1]);
    });
  }
  const auto finishPipe = [&] {
    if (bPipe) {
      // Drain what the reader left, so that the writer ends.
      char buffer[4096];
      while (::read(fds[0], buffer, sizeof buffer) > 0) {
      }
      writer.join();
      ::close(fds[0]);
    }
  };
  bool bReadAgain = false;
  try {
    const OpenedInput input(bPipe ? fds[0] : ::fileno(file), "in.csv");
    ParallelReadOptions parallel;
    parallel.m_nThreads = nThreads;
    parallel.m_nRangeBytes = nRangeBytes;
    if (ReadCsvInParallel(builder, options, input, "in.csv", parallel,
                          [](std::int64_t) {}) ==
        ParallelRead::kReadAgainPlain) {
      bReadAgain = true;
      std::rewind(file);
      builder.ReadCsv(file, "in.csv", [](std::int64_t) {});
    }
  } catch (...) {
    finishPipe();
    throw;
  }
  finishPipe();
  return bReadAgain;
}

// How one input is read: plain, or through the parallel reader with this
// many threads and ranges of this size, from the file or through a pipe.
struct HowRead {
  bool m_bParallel = false;
  int m_nThreads = 1;
  std::size_t m_nRangeBytes = kRangeBytes;
  bool m_bPipe = false;
};

// Reads `scratch` into `builder` as `how` says; returns whether the
// parallel reader handed the input back to be read plain. The file is
// closed whatever happens; the builder's failures propagate.
inline bool ReadScratchFile(ProfileBuilder &builder,
                            const BuildOptions &options,
                            const ScratchFile &scratch, const HowRead &how) {
  std::FILE *file = std::fopen(scratch.Path().c_str(), "rb");
  bool bReadAgain = false;
  try {
    if (how.m_bParallel) {
      bReadAgain = ReadThroughParallel(builder, options, file, how.m_nThreads,
                                       how.m_nRangeBytes, how.m_bPipe);
    } else {
      builder.ReadCsv(file, "in.csv", [](std::int64_t) {});
    }
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
  return bReadAgain;
}

// Reads with `read` (given a HowRead) plain, then at every thread count and
// range size and through a pipe, each read expected to be Same as the plain
// one and none handed back to the plain reader. Returns the plain outcome.
// Same is the test's own comparison of its outcomes, found by their type.
template <typename ReadFn>
auto ExpectEveryParallelReadAsPlain(const ReadFn &read) {
  const auto plain = read(HowRead{});
  for (int nThreads : kThreadCounts) {
    for (std::size_t nRange : kRangeSizes) {
      SCOPED_TRACE(::testing::Message()
                   << nThreads << " threads, ranges of " << nRange);
      const auto parallel = read(HowRead{true, nThreads, nRange});
      EXPECT_FALSE(parallel.m_bReadAgain);
      EXPECT_TRUE(Same(parallel, plain));
    }
  }
  EXPECT_TRUE(Same(read(HowRead{true, 3, 64, true}), plain))
      << "through a pipe";
  return plain;
}

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TESTS_TOOLS_PARALLEL_READ_SUPPORT_H
