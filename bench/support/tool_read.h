#ifndef VOLPROFILE_BENCH_SUPPORT_TOOL_READ_H
#define VOLPROFILE_BENCH_SUPPORT_TOOL_READ_H

// What the benchmarks of the tool's reader share: an input file in the
// temporary folder, and one read of it by the parallel reader as the tool
// reads a file (mapped). Only for benchmarks linked with the tool's library.
#include "input_source.h"
#include "parallel_reader.h"
#include "profile_builder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace bench {

// A file in $TMPDIR (or /tmp) named after `stem`, written a piece at a time
// and removed when it goes (at exit, for a static one).
class BenchFile {
public:
  explicit BenchFile(const char *stem) {
    const char *folder = std::getenv("TMPDIR");
    m_path = std::string(folder != nullptr && *folder ? folder : "/tmp") +
             "/volprofile-" + stem + "-XXXXXX";
    m_fd = ::mkstemp(m_path.data());
    if (m_fd < 0) {
      throw std::runtime_error("cannot write " + m_path);
    }
  }
  BenchFile(const char *stem, const std::string &content) : BenchFile(stem) {
    Write(content);
    Close();
  }
  BenchFile(const BenchFile &) = delete;
  BenchFile &operator=(const BenchFile &) = delete;
  ~BenchFile() {
    Close();
    std::remove(m_path.c_str());
  }

  void Write(const std::string &text) {
    if (::write(m_fd, text.data(), text.size()) !=
        static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("cannot write " + m_path);
    }
  }
  // Ends the writing; the file stays until the object goes.
  void Close() {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  const std::string &Path() const { return m_path; }

private:
  std::string m_path;
  int m_fd = -1;
};

// Reads the file at `path` into `builder` through the parallel reader with
// nThreads threads. A file handed back to the plain reader is a fault of
// the benchmark's input: it throws, so that no plain read is timed as a
// parallel one.
inline void ReadFileInParallel(volprofile::cli::ProfileBuilder &builder,
                               const volprofile::cli::BuildOptions &options,
                               const std::string &path, int nThreads) {
  using namespace volprofile::cli;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw std::runtime_error("cannot open " + path);
  }
  try {
    const OpenedInput input(::fileno(file), path);
    ParallelReadOptions parallel;
    parallel.m_nThreads = nThreads;
    if (ReadCsvInParallel(builder, options, input, path, parallel,
                          [](std::int64_t) {}) != ParallelRead::kDone) {
      throw std::runtime_error("the parallel reader handed the file back");
    }
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
}

} // namespace bench

#endif // VOLPROFILE_BENCH_SUPPORT_TOOL_READ_H
