/*
 * Reads scratch files through the parallel reader or plainly, gathers what each read produced into
 * an Outcome, and compares two Outcomes field by field up to the first difference. Read() drives
 * one run: it ties the router to the builder, feeds the files in turn to that one builder,
 * finishes the spreading and then the profiles, and copies the results out after that. A Failure
 * thrown on the way becomes part of the Outcome, so rejected input can be compared as well. The
 * Expect functions make one reference read and hold the reads of a Grid to it through Same().
 */
#include "parallel_read_support.h"

#include "developing_steps.h"
#include "failure.h"
#include "side_profiles.h"
#include "tpo_run.h"

#include <fmt/format.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace volprofile {
namespace cli {

// Copies the levels in index order, so the result stays usable after the profile is gone.
// SameLevels() compares by position and relies on that order.
std::vector<CSession> LevelsOf(CHostProfile &profile) {
  std::vector<CSession> levels;
  for (int i = 0; i < profile.fnGetSize(); ++i) {
    levels.push_back(profile.Levels().GetAt(i));
  }
  return levels;
}

// mkstemp() replaces the X's in place, so the pattern has to be a writable array, and the path is
// taken from it after the call. The content goes out in a single write; a short count is reported
// as a test failure, while empty content passes with 0 equal to 0.
ScratchFile::ScratchFile(const std::string &content) {
  char pattern[] = "/tmp/volprofile-parallel-XXXXXX";
  const int fd = ::mkstemp(pattern);
  m_path = pattern;
  const ssize_t n = ::write(fd, content.data(), content.size());
  EXPECT_EQ(n, static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// The file goes with the object, and reads open it again by path, so a ScratchFile must outlive
// every read made of it.
ScratchFile::~ScratchFile() { std::remove(m_path.c_str()); }

namespace {

::testing::AssertionResult SameLevels(const std::vector<CSession> &x,
                                      const std::vector<CSession> &y,
                                      const std::string &what) {
  // The sizes must agree before the loop, which indexes both vectors with the same i.
  if (x.size() != y.size()) {
    return ::testing::AssertionFailure()
           << what << ": " << x.size() << " levels vs " << y.size();
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Volumes go through SameBits() because sums of doubles depend on the order of adding: (0.1 +
    // 0.2) + 0.3 gives 0.6000000000000001 but 0.1 + (0.2 + 0.3) gives 0.6. The message prints
    // price and volume, so where those look alike the difference is in the level's high or low.
    if (x[i].m_nPrice != y[i].m_nPrice || x[i].m_nHigh != y[i].m_nHigh ||
        x[i].m_nLow != y[i].m_nLow ||
        !SameBits(x[i].m_dVolume, y[i].m_dVolume)) {
      return ::testing::AssertionFailure()
             << what << " level " << i << ": " << x[i].m_nPrice << " "
             << x[i].m_dVolume << " vs " << y[i].m_nPrice << " "
             << y[i].m_dVolume;
    }
  }
  return ::testing::AssertionSuccess();
}

// Indexed by k together with the arrays that SidesOf() fills, so both must keep the order buying,
// selling, unknown.
const char *const kSideNames[] = {"buying", "selling", "unknown"};

::testing::AssertionResult SameSides(const std::vector<CSession> (&x)[3],
                                     const std::vector<CSession> (&y)[3],
                                     const std::string &what) {
  for (int k = 0; k < 3; ++k) {
    // The name is appended directly, so callers end `what` with a space: "whole " becomes "whole
    // buying".
    if (auto same = SameLevels(x[k], y[k], what + kSideNames[k]); !same) {
      return same;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameSession(const SessionOutcome &x,
                                       const SessionOutcome &y) {
  const std::string what = x.m_symbol + " " + x.m_session.m_name;
  const SessionPrices &p = x.m_prices;
  const SessionPrices &q = y.m_prices;
  // Identity, totals and prices are checked ahead of the levels, so two sessions that do not
  // belong together are reported as such and not as a puzzling level mismatch.
  if (x.m_symbol != y.m_symbol || x.m_session.m_name != y.m_session.m_name ||
      x.m_session.m_nStart != y.m_session.m_nStart ||
      x.m_session.m_nEnd != y.m_session.m_nEnd ||
      !SameBits(x.m_dVolumeRead, y.m_dVolumeRead) ||
      x.m_nVolumeDecimals != y.m_nVolumeDecimals ||
      p.m_bPriced != q.m_bPriced || p.m_nOpenTime != q.m_nOpenTime ||
      p.m_nCloseTime != q.m_nCloseTime || p.m_nOpen != q.m_nOpen ||
      p.m_nHigh != q.m_nHigh || p.m_nLow != q.m_nLow ||
      p.m_nClose != q.m_nClose) {
    return ::testing::AssertionFailure()
           << what << " vs " << y.m_symbol << " " << y.m_session.m_name
           << ": volume " << x.m_dVolumeRead << "/" << y.m_dVolumeRead
           << ", open " << p.m_nOpen << "@" << p.m_nOpenTime << "/" << q.m_nOpen
           << "@" << q.m_nOpenTime << ", close " << p.m_nClose << "@"
           << p.m_nCloseTime << "/" << q.m_nClose << "@" << q.m_nCloseTime
           << ", high " << p.m_nHigh << "/" << q.m_nHigh << ", low " << p.m_nLow
           << "/" << q.m_nLow;
  }
  if (auto same = SameLevels(x.m_levels, y.m_levels, what); !same) {
    return same;
  }
  if (x.m_bSides != y.m_bSides) {
    return ::testing::AssertionFailure() << what << ": sides or none";
  }
  // The developing points were turned into one text by SessionOf(), so a string comparison covers
  // every step and the message can show both runs whole.
  if (x.m_points != y.m_points) {
    return ::testing::AssertionFailure()
           << what << ": developing " << x.m_points << " vs " << y.m_points;
  }
  if (x.m_periods != y.m_periods) {
    return ::testing::AssertionFailure()
           << what << ": periods " << x.m_periods << " vs " << y.m_periods;
  }
  // Sessions without sides hold three empty vectors each, which compare equal here.
  return SameSides(x.m_sides, y.m_sides, what + " ");
}

std::string Describe(const Outcome &o) {
  // A failed read is told by status and message, since Read() sets the unit, skipped rows and
  // volume near its end and a Failure before that leaves them unfilled.
  if (o.m_bFailed) {
    return fmt::format("failed {}: {}", o.m_nStatus, o.m_message);
  }
  return fmt::format("{} levels and {} sessions of {}, skipped {}, volume {} "
                     "with {} decimals",
                     o.m_levels.size(), o.m_sessions.size(), o.m_unit,
                     o.m_nSkipped, o.m_dVolumeRead, o.m_nVolumeDecimals);
}

} // namespace

::testing::AssertionResult Same(const Outcome &a, const Outcome &b) {
  // The session counts are part of this check because the loop further down indexes both lists by
  // i. m_bReadAgain is not compared; callers that care test it themselves. Two reads that failed
  // with the same status and message can count as the same.
  if (a.m_bFailed != b.m_bFailed || a.m_nStatus != b.m_nStatus ||
      a.m_message != b.m_message || a.m_unit != b.m_unit ||
      a.m_nSkipped != b.m_nSkipped || a.m_skipped != b.m_skipped ||
      !SameBits(a.m_dVolumeRead, b.m_dVolumeRead) ||
      a.m_nVolumeDecimals != b.m_nVolumeDecimals || a.m_bSides != b.m_bSides ||
      a.m_sessions.size() != b.m_sessions.size()) {
    return ::testing::AssertionFailure()
           << Describe(a) << " vs " << Describe(b);
  }
  if (auto same = SameLevels(a.m_levels, b.m_levels, "whole"); !same) {
    return same;
  }
  if (auto same = SameSides(a.m_sides, b.m_sides, "whole "); !same) {
    return same;
  }
  // Sessions are paired by position, so their order has to agree too, not just their contents.
  for (std::size_t i = 0; i < a.m_sessions.size(); ++i) {
    if (auto same = SameSession(a.m_sessions[i], b.m_sessions[i]); !same) {
      return same;
    }
  }
  if (a.m_tpoJson != b.m_tpoJson || a.m_tpoCsv != b.m_tpoCsv) {
    return ::testing::AssertionFailure() << "TPO outputs:\n"
                                         << a.m_tpoCsv << "\nvs\n"
                                         << b.m_tpoCsv;
  }
  return ::testing::AssertionSuccess();
}

namespace {

// Reads `file` into `builder` through the parallel reader: from the file
// itself, or with bPipe through a pipe that a thread writes the file into.
// An input the reader hands back is read again plain from its start, as
// the tool does, once bReadAgain is set (so that it is set when that read
// fails). Whatever the reader does, the pipe is drained so that the writer
// ends; the failures propagate.
void ReadThroughParallel(ProfileBuilder &builder, const BuildOptions &options,
                         std::FILE *file, const HowRead &how,
                         bool bSpreadOnUnitFound, bool &bReadAgain) {
  int fds[2] = {-1, -1};
  std::thread writer;
  // A pipe holds a limited amount, so writing a larger file from this thread would block before
  // anyone reads. The separate writer lets the reader consume while the file is still being fed.
  if (how.m_bPipe) {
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
  // The order matters: joining before draining could wait forever on a writer blocked by a full
  // pipe, and closing the read end first would break the writer's next write. Draining ends when
  // the writer closes its end and read() returns 0. Each path through the function calls this
  // once, as a thread can be joined only once.
  const auto finishPipe = [&] {
    if (how.m_bPipe) {
      // Drain what the reader left, so that the writer ends.
      char buffer[4096];
      while (::read(fds[0], buffer, sizeof buffer) > 0) {
      }
      writer.join();
      ::close(fds[0]);
    }
  };
  try {
    const OpenedInput input(how.m_bPipe ? fds[0] : ::fileno(file), "in.csv");
    ParallelReadOptions parallel;
    parallel.m_nThreads = how.m_nThreads;
    parallel.m_nRangeBytes = how.m_nRangeBytes;
    const auto ignore = [](std::int64_t) {};
    const ParallelRead read =
        bSpreadOnUnitFound ? ReadSpreadCsvInParallel(builder, options, input,
                                                     "in.csv", parallel, ignore)
                           : ReadCsvInParallel(builder, options, input,
                                               "in.csv", parallel, ignore);
    if (read == ParallelRead::kReadAgainPlain) {
      bReadAgain = true;
      std::rewind(file);
      builder.ReadCsv(file, "in.csv", ignore);
    }
  } catch (...) {
    // The writer must be joined before the exception leaves, because destroying a joinable
    // std::thread terminates the program.
    finishPipe();
    throw;
  }
  finishPipe();
}

} // namespace

// Reads with the ordinary parallel reader, never the one for spread bars, and returns true if the
// input was handed back and read again. The inner overload reports that through a reference
// because a return value would be lost when the second read throws.
bool ReadThroughParallel(ProfileBuilder &builder, const BuildOptions &options,
                         std::FILE *file, const HowRead &how) {
  bool bReadAgain = false;
  ReadThroughParallel(builder, options, file, how, false, bReadAgain);
  return bReadAgain;
}

namespace {

// Reads `scratch` into `builder` as `how` says, setting bReadAgain where
// the parallel reader hands the input back to be read plain. The file is
// closed whatever happens; the builder's failures propagate.
void ReadScratchFile(ProfileBuilder &builder, const BuildOptions &options,
                     const ScratchFile &scratch, const HowRead &how,
                     bool bOnlyInput, bool &bReadAgain) {
  std::FILE *file = std::fopen(scratch.Path().c_str(), "rb");
  EXPECT_NE(file, nullptr) << scratch.Path();
  // Bars spread on the unit found from all the prices are read twice by
  // the parallel reader only where they are the only input and a file; the
  // tool reads them plain otherwise.
  const bool bSpreadOnUnitFound = options.m_bSpread && !options.m_tickSize;
  try {
    // With spreading on and no tick size, a single file read directly goes to the spread reader,
    // while two files or a pipe fall to the plain read. With a tick size given, the ordinary
    // parallel reader is used in all these cases. The plain branch leaves bReadAgain as it was.
    if (how.m_bParallel &&
        !(bSpreadOnUnitFound && (!bOnlyInput || how.m_bPipe))) {
      ReadThroughParallel(builder, options, file, how, bSpreadOnUnitFound,
                          bReadAgain);
    } else {
      builder.ReadCsv(file, "in.csv", [](std::int64_t) {});
    }
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);
}

// Copies the three sides in the order of kSideNames. Both callers finish the sides first.
void SidesOf(SideProfiles &sides, std::vector<CSession> (&out)[3]) {
  CHostProfile *kinds[] = {&sides.m_buying, &sides.m_selling, &sides.m_unknown};
  for (int k = 0; k < 3; ++k) {
    out[k] = LevelsOf(*kinds[k]);
  }
}

SessionOutcome SessionOf(SessionProfile &profile, const TimeOptions &time) {
  SessionOutcome one;
  one.m_symbol = profile.m_symbol;
  one.m_session = profile.m_session;
  // The profile is finished before its levels are copied. For the router's whole profile, which is
  // among the sessions, this is also where it gets finished.
  profile.m_profile.Finish();
  one.m_levels = LevelsOf(profile.m_profile);
  one.m_dVolumeRead = profile.m_dVolumeRead;
  one.m_nVolumeDecimals = profile.m_nVolumeDecimals;
  one.m_prices = profile.Prices();
  // A session may have no periods, or periods without a builder; the text then stays empty.
  // Otherwise a start of 43200, period 0 from 100 to 104, open 101 and close 103 give "from 43200:
  // 0:100-104, open 101, close 103".
  if (profile.m_periods && profile.m_periods->Builder() != nullptr) {
    const CTpoPeriodBuilder &periods = *profile.m_periods->Builder();
    one.m_periods = fmt::format("from {}:", periods.GetSessionStart());
    for (const CTpoPeriod &period : periods.GetPeriods()) {
      one.m_periods += fmt::format(" {}:{}-{}", period.m_nIndex, period.m_nLow,
                                   period.m_nHigh);
    }
    one.m_periods +=
        fmt::format(", open {}, close {}", profile.m_periods->Open(),
                    profile.m_periods->Close());
  }
  // Each point is appended as end, point of control and area bounds: end 60, control 100 and area
  // 98 to 103 give " 60:100/98/103". No points leave the text empty.
  for (const DevelopingPoint &point :
       WalkSteps(profile.m_steps, time.m_nDevelopingTicksPerRow, time.m_dShare,
                 time.m_step, time.m_tie,
                 profile.m_session.m_name)) {
    one.m_points +=
        fmt::format(" {}:{}/{}/{}", point.m_nEnd, point.m_nPointOfControl,
                    point.m_nAreaLow, point.m_nAreaHigh);
  }
  if (profile.m_pSides) {
    one.m_bSides = true;
    profile.m_pSides->Finish();
    SidesOf(*profile.m_pSides, one.m_sides);
  }
  return one;
}

// The TPO outputs of every session, as --format json and csv write them.
void RenderTpo(const ProfileBuilder &builder, const TimeOptions &time,
               SessionProfiles &profiles, Outcome &o) {
  for (const char *format : {"json", "csv"}) {
    Options options;
    options.m_profile = "tpo";
    options.m_format = format;
    ReportSettings settings;
    // A fatal assertion returns from the enclosing function, which must therefore be void; that is
    // why the result goes into `o` by reference.
    ASSERT_FALSE(MakeReportSettings(options, settings).has_value());
    std::vector<RenderedOutput> outputs;
    RenderTpoSessions(options, settings, builder.Unit(), time.m_nTpoPeriod,
                      profiles, "title", outputs);
    // One format may yield several outputs; they are joined in the order rendered, so that order
    // is compared too.
    for (const RenderedOutput &output : outputs) {
      (format[0] == 'j' ? o.m_tpoJson : o.m_tpoCsv) += output.content;
    }
  }
}

} // namespace

Outcome Read(const std::vector<const ScratchFile *> &files,
             const Reading &reading, const HowRead &how) {
  Outcome o;
  SessionProfiles profiles;
  TimeRouter router(profiles);
  if (reading.m_time) {
    // Configure() gives a reason when it refuses the options. That is a mistake in the test's
    // setup, so it is recorded as a test failure and not as a failed Outcome.
    if (auto why = router.Configure(*reading.m_time)) {
      ADD_FAILURE() << *why;
      return o;
    }
  }
  // Routed rows go to the router's whole profile and their sessions'; the
  // others to a profile of their own, as on the plain run.
  CHostProfile own(64);
  CHostProfile &whole = reading.m_time ? router.Whole().m_profile : own;
  SideProfiles sides;
  // A routed read gets sides even if the reading did not ask for them. Whether there were any is
  // asked of the builder afterwards, through HasSides().
  const bool bSides = reading.m_bSides || reading.m_time.has_value();
  ProfileBuilder builder(reading.m_options, whole, bSides ? &sides : nullptr);
  if (reading.m_time) {
    builder.SetRouter(&router);
  }
  try {
    for (const ScratchFile *scratch : files) {
      ReadScratchFile(builder, reading.m_options, *scratch, how,
                      files.size() == 1, o.m_bReadAgain);
    }
    // Spreading may depend on a unit found from all the prices, so it is finished after the last
    // file and before any profile is finished or copied.
    builder.FinishSpreading();
    if (reading.m_time) {
      router.Finish();
      if (reading.m_time->m_nTpoPeriod > 0) {
        RenderTpo(builder, *reading.m_time, profiles, o);
      }
      // The whole profile is the first of them, finished with them.
      for (SessionProfile *pProfile : profiles.InOrder()) {
        o.m_sessions.push_back(SessionOf(*pProfile, *reading.m_time));
      }
    } else {
      whole.Finish();
    }
    // On a routed run this must follow the loop over the sessions, since SessionOf() is what
    // finishes the whole profile there.
    o.m_levels = LevelsOf(whole);
    if (bSides) {
      sides.Finish();
      SidesOf(sides, o.m_sides);
    }
    o.m_bSides = builder.HasSides();
    o.m_unit = FormatDecimal(builder.Unit());
    o.m_nSkipped = builder.SkippedRows();
    o.m_skipped = builder.SkippedMessages();
    o.m_dVolumeRead = builder.VolumeRead();
    o.m_nVolumeDecimals = builder.VolumeDecimals();
  } catch (const Failure &failure) {
    // Only a Failure is turned into a result; other exceptions leave Read() and fail the test.
    // Sessions gathered before the throw stay in the Outcome.
    o.m_bFailed = true;
    o.m_nStatus = failure.Status();
    o.m_message = failure.what();
  }
  return o;
}

// A single file counts as the only input, which is what allows the spread reader to be used.
Outcome Read(const ScratchFile &file, const Reading &reading,
             const HowRead &how) {
  return Read(std::vector<const ScratchFile *>{&file}, reading, how);
}

// Returns the reference read so that the caller can check its values: equality alone would also
// hold if every read failed in the same way.
Outcome
ExpectEveryParallelReadAsPlain(const std::vector<const ScratchFile *> &files,
                               const Reading &reading, const Grid &grid) {
  const Outcome plain = Read(files, reading, HowRead{});
  ForEveryParallelRead(grid, [&](const HowRead &how) {
    const Outcome parallel = Read(files, reading, how);
    // A read handed back was done again plainly and would match the reference without showing
    // anything about the parallel reader, so it must not happen here.
    EXPECT_FALSE(parallel.m_bReadAgain);
    EXPECT_TRUE(Same(parallel, plain));
  });
  return plain;
}

// The scratch file lives until all the reads are done; the returned Outcome holds its own copies.
Outcome ExpectTextAsPlain(const std::string &content, const Reading &reading,
                          const Grid &grid) {
  const ScratchFile file(content);
  return ExpectEveryParallelReadAsPlain({&file}, reading, grid);
}

// The reference is a parallel read with one thread at the same range size, not the plain read, so
// results are held equal across thread counts but not across range sizes. Two range sizes and
// three thread counts make 2 * (1 + 3) = 8 reads.
void ExpectEveryThreadCountAsOne(const ScratchFile &file,
                                 const Reading &reading, const Grid &grid) {
  for (std::size_t nRange : grid.m_ranges) {
    const Outcome one = Read(file, reading, HowRead{true, 1, nRange});
    // Stops at a failed reference, as reads failing alike would otherwise pass the comparison.
    ASSERT_FALSE(one.m_bFailed) << one.m_message;
    EXPECT_FALSE(one.m_bReadAgain);
    for (int nThreads : grid.m_threads) {
      EXPECT_TRUE(
          Same(Read(file, reading, HowRead{true, nThreads, nRange}), one))
          << nThreads << " threads, ranges of " << nRange;
    }
  }
}

} // namespace cli
} // namespace volprofile
