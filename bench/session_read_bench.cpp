// The tool's reader with a time column. The plain row reader
// (ProfileBuilder::ReadCsv, from memory): the plain profile (the time
// column not read), a profile per day session, and the developing levels of
// one-minute steps, over ticks with ISO timestamps spread across five days.
// The parallel reader (ReadCsvInParallel, the file mapped as the tool maps
// it): the plain profile ("plain") against a profile per day session
// ("volprofile"), at one thread and at eight. The digest (the rows' total
// volume) is the same for all.
#include "support/harness.h"
#include "support/tool_read.h"

#include "host_profile.h"
#include "input_source.h"
#include "parallel_reader.h"
#include "profile_builder.h"
#include "session_profiles.h"
#include "time_router.h"

#include <cstdio>
#include <random>
#include <string>

namespace bench {
namespace {

using namespace volprofile::cli;

// n ticks of a random walk on 0.25 over five days of 6.5 hours, given to
// `out` a batch of lines at a time.
template <typename Out> void WriteTimedTicks(int n, Out out) {
  std::mt19937 random(15);
  std::string csv = "time,price,size\n";
  int nTicks = 18000;
  const double dSpacing = 5 * 23400.0 / n;
  char line[80];
  for (int i = 0; i < n; ++i) {
    if (csv.size() > (1 << 20)) {
      out(csv);
      csv.clear();
    }
    const double dSeconds = i * dSpacing;
    const int nDay = static_cast<int>(dSeconds / 23400);
    const double dOfDay = 13.5 * 3600 + (dSeconds - nDay * 23400.0);
    const int nWhole = static_cast<int>(dOfDay);
    nTicks += static_cast<int>(random() % 3) - 1;
    std::snprintf(line, sizeof line,
                  "2026-03-%02d %02d:%02d:%02d.%06d,%d.%02d,%u\n", 9 + nDay,
                  nWhole / 3600, nWhole / 60 % 60, nWhole % 60,
                  static_cast<int>((dOfDay - nWhole) * 1e6), nTicks / 4,
                  nTicks % 4 * 25, static_cast<unsigned>(random() % 20 + 1));
    csv += line;
  }
  out(csv);
}

std::string TimedTicks(int n) {
  std::string csv;
  WriteTimedTicks(n, [&](const std::string &lines) { csv += lines; });
  return csv;
}

// The ticks in a file of the temporary folder, removed at exit.
class TimedTicksFile : public BenchFile {
public:
  explicit TimedTicksFile(int n) : BenchFile("session-bench") {
    WriteTimedTicks(n, [this](const std::string &lines) { Write(lines); });
    Close();
  }
};

// One read of the file by the parallel reader, as the tool reads it: with
// day sessions or without; the rows' total volume.
double ReadInParallel(const std::string &path, bool bSessions, int nThreads) {
  SessionProfiles profiles;
  TimeRouter router(profiles);
  TimeOptions time;
  if (bSessions) {
    time.m_sessions.m_kind = SessionKind::kDay;
  }
  router.Configure(time);
  BuildOptions options;
  ProfileBuilder builder(options, router.Whole().m_profile);
  builder.SetRouter(&router);
  ReadFileInParallel(builder, options, path, nThreads);
  router.Finish();
  for (SessionProfile *pProfile : profiles.InOrder()) {
    pProfile->m_profile.Finish();
  }
  return builder.VolumeRead();
}

void ReadingInParallel(const Options &options, int n) {
  static TimedTicksFile file(n);
  for (int nThreads : {1, 8}) {
    for (bool bSessions : {false, true}) {
      Register(options,
               nThreads == 1 ? "session_read_1_thread"
                             : "session_read_8_threads",
               "iso_ticks_5_days", bSessions ? "volprofile" : "plain", n,
               [nThreads, bSessions](benchmark::State &state) {
                 double dDigest = 0;
                 RunTimed(
                     state, [] {}, [&] {
                       dDigest = ReadInParallel(file.Path(), bSessions,
                                                nThreads);
                     });
                 state.counters["digest"] = dDigest;
               });
    }
  }
}

enum class Mode { kPlain, kDay, kDeveloping };

double ReadOnce(const std::string &csv, Mode mode) {
  SessionProfiles profiles;
  TimeRouter router(profiles);
  TimeOptions time;
  if (mode != Mode::kPlain) {
    time.m_sessions.m_kind = SessionKind::kDay;
  }
  if (mode == Mode::kDeveloping) {
    time.m_developing = DevelopingStep{false, kNanosPerMinute};
  }
  router.Configure(time);
  BuildOptions options;
  ProfileBuilder builder(options, router.Whole().m_profile);
  builder.SetRouter(&router);
  std::FILE *file = fmemopen(const_cast<char *>(csv.data()), csv.size(), "r");
  builder.ReadCsv(file, "bench.csv", [](std::int64_t) {});
  std::fclose(file);
  router.Finish();
  for (SessionProfile *pProfile : profiles.InOrder()) {
    pProfile->m_profile.Finish();
  }
  return builder.VolumeRead();
}

void Reading(const Options &options, int n) {
  static std::string csv;
  csv = TimedTicks(n);
  for (const auto &[mode, name] :
       {std::pair<Mode, const char *>{Mode::kPlain, "plain"},
        {Mode::kDay, "session_day"},
        {Mode::kDeveloping, "session_day_developing_1m"}}) {
    const Mode chosen = mode;
    Register(options, "read_time_csv", "iso_ticks_5_days", name, n,
             [chosen](benchmark::State &state) {
               double dDigest = 0;
               RunTimed(
                   state, [] {}, [&] { dDigest = ReadOnce(csv, chosen); });
               state.counters["digest"] = dDigest;
             });
  }
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  const std::vector<int> sizes = Sizes(options, 100000, 1000000);
  if (!sizes.empty()) {
    Reading(options, sizes.back());
  }
  // 20 million ticks (750 MB), the size the session target is set at.
  const std::vector<int> large = Sizes(options, 2000000, 20000000);
  if (!large.empty()) {
    ReadingInParallel(options, large.back());
  }
}

} // namespace bench
