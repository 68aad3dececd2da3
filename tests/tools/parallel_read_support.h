#ifndef VOLPROFILE_TESTS_TOOLS_PARALLEL_READ_SUPPORT_H
#define VOLPROFILE_TESTS_TOOLS_PARALLEL_READ_SUPPORT_H

// What the tests of the parallel reader against the plain reader share: a
// scratch input file, one read of a set of inputs set up as the tool sets
// it up (sides kept or not, rows routed by time and symbol or not), what
// that read gives and one comparison of two of them bit for bit, and the
// thread counts and range sizes the comparisons go through.
#include "host_profile.h"
#include "input_source.h"
#include "parallel_reader.h"
#include "profile_builder.h"
#include "session_profiles.h"
#include "time_router.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

inline bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The levels of `profile` in its order, to compare after it is gone.
std::vector<CSession> LevelsOf(CHostProfile &profile);

// A file in /tmp holding `content`, removed at the end of the test.
class ScratchFile {
public:
  explicit ScratchFile(const std::string &content);
  ~ScratchFile();
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  const std::string &Path() const { return m_path; }

private:
  std::string m_path;
};

// How one input is read: plain, or through the parallel reader with this
// many threads and ranges of this size, from the file or through a pipe.
struct HowRead {
  bool m_bParallel = false;
  int m_nThreads = 1;
  std::size_t m_nRangeBytes = kRangeBytes;
  bool m_bPipe = false;
};

// What is read: the build options and, where rows are routed by time and
// symbol as the tool routes them, the time options; with the sides of the
// trades kept (as the tool keeps them) or without.
struct Reading {
  BuildOptions m_options;
  std::optional<TimeOptions> m_time = std::nullopt;
  bool m_bSides = false;
};

// One (symbol, session) of a routed read.
struct SessionOutcome {
  std::string m_symbol;
  Session m_session;
  std::vector<CSession> m_levels;
  double m_dVolumeRead = 0;
  int m_nVolumeDecimals = 0;
  SessionPrices m_prices;
  bool m_bSides = false;
  std::vector<CSession> m_sides[3]; // buying, selling, unknown
  std::string m_periods; // with TPO periods: each period, open and close
  std::string m_points;  // with --developing: each step's end and levels
};

// What one read gives, or its failure with status and message.
struct Outcome {
  bool m_bFailed = false;
  int m_nStatus = 0;
  std::string m_message;
  std::vector<CSession> m_levels; // the profile of every row
  bool m_bSides = false;
  std::vector<CSession> m_sides[3];       // buying, selling, unknown
  std::vector<SessionOutcome> m_sessions; // routed: the whole one first
  std::string m_unit;
  std::int64_t m_nSkipped = 0;
  std::vector<std::string> m_skipped;
  double m_dVolumeRead = 0;
  int m_nVolumeDecimals = 0;
  bool m_bReadAgain = false; // the parallel reader handed an input back
  std::string m_tpoJson;     // with TPO periods: --format json and csv
  std::string m_tpoCsv;
};

// Equal bit for bit: every level, side, session, price, period and
// developing point, the unit, the skipped rows and their messages, or the
// failure. Whether an input was handed back is not compared.
::testing::AssertionResult Same(const Outcome &a, const Outcome &b);

// Reads `files` one after the other into one builder set up as `reading`
// says, each input as `how` says. As the tool does, an input the parallel
// reader hands back is read again plain from its start, bars spread on the
// unit found are read twice where they are the only input and a file, and
// the builder's spread bars are finished after the last input.
Outcome Read(const std::vector<const ScratchFile *> &files,
             const Reading &reading, const HowRead &how);

// Reads `file` into `builder` through the parallel reader with the threads,
// range size and pipe of `how`; an input the reader hands back is read
// again plain from its start, as the tool does. Returns whether it was.
bool ReadThroughParallel(ProfileBuilder &builder, const BuildOptions &options,
                         std::FILE *file, const HowRead &how);

// The one-file forms, for the tests whose input is a text.
Outcome Read(const ScratchFile &file, const Reading &reading,
             const HowRead &how);

// Where a pipe comes in: one read through a pipe (the grid's pipe threads
// and range size), none, or each read of the grid through a pipe as well.
enum class Pipes { kOne, kNone, kEveryRead };

// The thread counts and range sizes a comparison goes through. Ranges of 1
// and 7 bytes put every byte of an input on a range's boundary: the default
// grid, for inputs whose boundaries matter and small enough to stay quick.
struct Grid {
  std::vector<int> m_threads = {1, 2, 3, 8};
  std::vector<std::size_t> m_ranges = {1, 7, 64, 4096, kRangeBytes};
  Pipes m_pipes = Pipes::kOne;
  int m_nPipeThreads = 3; // the one read through a pipe
  std::size_t m_nPipeRangeBytes = 64;
};

// Calls `check` with each parallel read of `grid`, traced with its threads,
// range size and pipe.
template <typename CheckFn>
void ForEveryParallelRead(const Grid &grid, const CheckFn &check) {
  for (int nThreads : grid.m_threads) {
    for (std::size_t nRange : grid.m_ranges) {
      for (bool bPipe : {false, true}) {
        if (bPipe && grid.m_pipes != Pipes::kEveryRead) {
          continue;
        }
        SCOPED_TRACE(::testing::Message()
                     << nThreads << " threads, ranges of " << nRange
                     << (bPipe ? ", through a pipe" : ""));
        check(HowRead{true, nThreads, nRange, bPipe});
      }
    }
  }
  if (grid.m_pipes == Pipes::kOne) {
    SCOPED_TRACE("through a pipe");
    check(HowRead{true, grid.m_nPipeThreads, grid.m_nPipeRangeBytes, true});
  }
}

// Every parallel read of `grid` Same as the plain read, none handed back
// to the plain reader. Returns the plain outcome.
Outcome
ExpectEveryParallelReadAsPlain(const std::vector<const ScratchFile *> &files,
                               const Reading &reading,
                               const Grid &grid = Grid{});

// The same of one input given as its text.
Outcome ExpectTextAsPlain(const std::string &content, const Reading &reading,
                          const Grid &grid = Grid{});

// Where sums are doubles added in the ranges' order (volumes not in plain
// decimal text, spread shares), only the range size may change them: every
// thread count of `grid` Same as one thread at each of its range sizes.
void ExpectEveryThreadCountAsOne(const ScratchFile &file,
                                 const Reading &reading, const Grid &grid);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TESTS_TOOLS_PARALLEL_READ_SUPPORT_H
