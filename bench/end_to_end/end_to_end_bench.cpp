// The tool as a user runs it: whole commands timed as child processes, CSV
// file in, profile out, beside awk, a one-thread newline scan (the floor) and
// DuckDB when its Node.js client is installed (scripts/install-duckdb). Every
// command's profile is checked once per file against the tool's own, outside
// the timed runs; a difference fails the benchmark and the run.
#include "../support/harness.h"

#include "commands.h"
#include "inputs.h"
#include "profiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace e2e {
namespace {

constexpr int kManyThreads = 8;

// What this machine offers: the tool's abilities, DuckDB or not.
struct Setup {
  bool toolThreads = false;  // the tool's --help lists -j
  bool toolGzip = false;     // the tool reads a .csv.gz itself
  std::string duckdbModules; // empty when DuckDB is not installed
};
Setup g_setup;
bool g_failed = false;

enum class Implementation { kTool, kAwk, kNewlineScan, kDuckdb };

const char *ImplementationName(Implementation implementation) {
  switch (implementation) {
  case Implementation::kTool:
    return "volprofile";
  case Implementation::kAwk:
    return "awk";
  case Implementation::kNewlineScan:
    return "newline_scan";
  case Implementation::kDuckdb:
    return "duckdb";
  }
  return "?";
}

bool FileExists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Whether the help text offers a -j option ("-j N", "-j,--jobs", "-j=").
bool ListsThreadsOption(const std::string &help) {
  for (std::size_t at = help.find("-j"); at != std::string::npos;
       at = help.find("-j", at + 1)) {
    const bool starts = at == 0 || help[at - 1] == ' ' || help[at - 1] == ',' ||
                        help[at - 1] == '\n' || help[at - 1] == '[';
    const char next = at + 2 < help.size() ? help[at + 2] : ' ';
    if (starts && (next == ' ' || next == ',' || next == '=' || next == '\n' ||
                   next == ']')) {
      return true;
    }
  }
  return false;
}

std::string DuckdbModules() {
  const char *chosen = std::getenv("VOLPROFILE_DUCKDB_DIR");
  const std::string folder =
      chosen != nullptr && *chosen != 0 ? chosen : VOLPROFILE_E2E_DUCKDB_DIR;
  return folder + "/node_modules";
}

// The awk programs: a sum per price text for ticks (columns time,price,size);
// for bars (time,open,high,low,close,volume) each bar's volume spread evenly
// over the ticks from its low to its high, as the tool's --spread does.
const char *kAwkTicks =
    "NR>1{v[$2]+=$3} END{for(p in v) printf \"%s,%.17g\\n\", p, v[p]}";
const char *kAwkSpread =
    "NR>1{lo=int($4/t+0.5); hi=int($3/t+0.5); s=$6/(hi-lo+1);"
    " for(k=lo;k<=hi;k++) v[k]+=s}"
    " END{for(k in v) printf \"%.10f,%.17g\\n\", k*t, v[k]}";

struct Plan {
  Command command;
  int threads = 1;          // the threads the command was asked to use
  std::string note;         // shown as the benchmark's label
  std::string profile;      // the file the command writes its output to
  bool throughGzip = false; // the tool reads the .gz through gzip -dc
  int priceColumn = 0, volumeColumn = 1;
};

Plan MakePlan(Implementation implementation, const Input &input, int threads,
              const std::string &out) {
  const bool gzip = input.shape == InputShape::kTicksGzip;
  const bool spread = input.shape == InputShape::kBars;
  const std::string unzip = "gzip -dc " + Quote(input.path) + " | ";
  Plan plan;
  plan.command.stdoutPath = out;
  plan.profile = out;
  switch (implementation) {
  case Implementation::kTool: {
    // One row per tick, so that every implementation lists the same levels.
    std::vector<std::string> args = {"--tick-size", input.tickSize,
                                     "--ticks-per-row", "1"};
    if (spread) {
      args.push_back("--spread");
    }
    args.insert(args.end(), {"--format", "csv", "-o", out});
    if (g_setup.toolThreads) {
      args.insert(args.end(), {"-j", std::to_string(threads)});
      plan.threads = threads;
    } else if (threads > 1) {
      plan.note = "single-threaded: the tool has no -j";
    }
    if (gzip && !g_setup.toolGzip) {
      std::string script = unzip + Quote(VOLPROFILE_E2E_TOOL) + " -";
      for (const std::string &arg : args) {
        script += " " + Quote(arg);
      }
      plan.command = Shell(script);
      plan.throughGzip = true;
      plan.note += std::string(plan.note.empty() ? "" : "; ") +
                   "the tool reads no .gz: gzip -dc | volprofile -";
    } else {
      plan.command.argv = {VOLPROFILE_E2E_TOOL, input.path};
      plan.command.argv.insert(plan.command.argv.end(), args.begin(),
                               args.end());
    }
    plan.command.stdoutPath = "/dev/null";
    plan.volumeColumn = 3; // price,high,low,volume,...
    break;
  }
  case Implementation::kAwk:
    if (spread) {
      plan.command.argv = {"awk",      "-F,",     "-v", "t=" + input.tickSize,
                           kAwkSpread, input.path};
    } else if (gzip) {
      plan.command = Shell(unzip + "awk -F, " + Quote(kAwkTicks));
      plan.note = "gzip -dc | awk";
    } else {
      plan.command.argv = {"awk", "-F,", kAwkTicks, input.path};
    }
    plan.command.stdoutPath = out;
    break;
  case Implementation::kNewlineScan:
    if (gzip) {
      plan.command = Shell(unzip + Quote(VOLPROFILE_E2E_NEWLINE_SCAN) + " -");
      plan.note = "gzip -dc | newline_scan -";
    } else {
      plan.command.argv = {VOLPROFILE_E2E_NEWLINE_SCAN, input.path};
    }
    plan.command.stdoutPath = out;
    break;
  case Implementation::kDuckdb:
    plan.command.argv = {"node",
                         VOLPROFILE_E2E_SOURCE_DIR "/duckdb_profile.js",
                         g_setup.duckdbModules,
                         spread ? "spread" : "ticks",
                         input.path,
                         input.tickSize,
                         std::to_string(threads),
                         out};
    plan.command.stdoutPath = "/dev/null";
    plan.threads = threads;
    break;
  }
  return plan;
}

std::string Failure(const Command &command, const Outcome &outcome) {
  return command.Text() + " exited with status " +
         std::to_string(outcome.status) +
         (outcome.stderrTail.empty() ? "" : ": " + outcome.stderrTail);
}

std::string OutputPath(const Input &input, Implementation implementation,
                       int threads) {
  return ScratchFolder() + "/" + ShapeName(input.shape) + "-" +
         std::to_string(input.rows) + "-" + ImplementationName(implementation) +
         "-" + std::to_string(threads) + ".csv";
}

// The tool's profile of the file at one thread, made once per file.
const std::vector<PrintedLevel> &Reference(const Input &input) {
  static std::map<std::string, std::vector<PrintedLevel>> references;
  auto found = references.find(input.path);
  if (found != references.end()) {
    return found->second;
  }
  const Plan plan = MakePlan(Implementation::kTool, input, 1,
                             OutputPath(input, Implementation::kTool, 0));
  const Outcome outcome = Run(plan.command);
  if (outcome.status != 0) {
    throw std::runtime_error(Failure(plan.command, outcome));
  }
  std::vector<PrintedLevel> levels = ReadProfile(plan.profile, plan.priceColumn,
                                                 plan.volumeColumn, input.tick);
  // The .gz and the Parquet files hold the plain file's rows: their profile
  // must be the plain one.
  if (input.shape == InputShape::kTicksGzip || IsParquet(input.shape)) {
    const Input plain = EnsureInput(IsParquet(input.shape)
                                        ? CsvShapeOf(input.shape)
                                        : InputShape::kTicks,
                                    input.rows);
    const std::string difference =
        ProfileDifference(Reference(plain), levels, 0.0, input.tick);
    if (!difference.empty()) {
      throw std::runtime_error("the tool's profile of " + input.path +
                               " is not that of " + plain.path + ": " +
                               difference);
    }
  }
  return references[input.path] = std::move(levels);
}

// Runs the command once, untimed, and checks what it printed: the tool's
// levels and volumes (bit for bit from the tool at any thread count and for
// sums of whole sizes; within 1e-9 for spread shares, which DuckDB adds in
// its own order), or for the newline scan the file's line count. Throws
// std::runtime_error saying how the output differs.
void Check(const Plan &plan, Implementation implementation,
           const Input &input) {
  const Outcome outcome = Run(plan.command);
  if (outcome.status != 0) {
    throw std::runtime_error(Failure(plan.command, outcome));
  }
  std::string difference;
  if (implementation == Implementation::kNewlineScan) {
    const std::string text = ReadFile(plan.profile);
    const long long lines = std::atoll(text.c_str());
    if (lines != input.rows + 1) {
      difference = "counted " + std::to_string(lines) +
                   " lines where the file has " +
                   std::to_string(input.rows + 1);
    }
  } else {
    const std::vector<PrintedLevel> &expected = Reference(input);
    const bool exact = implementation == Implementation::kTool ||
                       input.shape != InputShape::kBars;
    const std::vector<PrintedLevel> actual = ReadProfile(
        plan.profile, plan.priceColumn, plan.volumeColumn, input.tick);
    difference =
        ProfileDifference(expected, actual, exact ? 0.0 : 1e-9, input.tick);
  }
  if (!difference.empty()) {
    throw std::runtime_error(std::string(ImplementationName(implementation)) +
                             " differs from the tool's profile of " +
                             input.path + ": " + difference + " (" +
                             plan.command.Text() + ")");
  }
}

void Fail(benchmark::State &state, const std::string &message) {
  std::fprintf(stderr, "bench_end_to_end: FAILED: %s\n", message.c_str());
  g_failed = true;
  state.SkipWithError(message.c_str());
}

void Measure(benchmark::State &state, InputShape shape, std::int64_t rows,
             Implementation implementation, int threads) {
  static std::map<std::string, bool> checked;
  try {
    const Input input = EnsureInput(shape, rows);
    const Plan plan = MakePlan(implementation, input, threads,
                               OutputPath(input, implementation, threads));
    const std::string key = plan.command.Text();
    if (!checked[key]) {
      Check(plan, implementation, input);
      checked[key] = true;
    }
    long peak = 0;
    for (auto _ : state) {
      const Outcome outcome = Run(plan.command);
      if (outcome.status != 0) {
        Fail(state, Failure(plan.command, outcome));
        break;
      }
      state.SetIterationTime(outcome.seconds);
      peak = std::max(peak, outcome.peakRssBytes);
    }
    // Bytes of CSV text, also for a .gz: the rate at which rows are read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.textBytes));
    state.counters["worker_threads"] = plan.threads;
    // The kernel counts into a spawned child's peak the peak of the process
    // it was spawned from (this one's: about 4 MB, 12 MB after it made a
    // file), so small figures are a floor rather than the command's own.
    state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1e6;
    if (plan.throughGzip) {
      state.counters["through_gzip"] = 1;
    }
    if (!plan.note.empty()) {
      state.SetLabel(plan.note);
    }
  } catch (const std::exception &error) {
    Fail(state, error.what());
  }
}

// The shared main returns 0 whatever the benchmarks report; a wrong profile
// must fail the run (the smoke run of continuous integration, bench/compare).
void ExitWithFailure() {
  if (g_failed) {
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

void Discover(const Options &options) {
  Command help;
  help.argv = {VOLPROFILE_E2E_TOOL, "--help"};
  help.stdoutPath = ScratchFolder() + "/help.txt";
  if (Run(help).status == 0) {
    g_setup.toolThreads = ListsThreadsOption(ReadFile(help.stdoutPath));
  }
  if (!g_setup.toolThreads) {
    std::fprintf(stderr,
                 "bench_end_to_end: volprofile --help lists no -j: the "
                 "tool runs single-threaded in the %d-thread rows\n",
                 kManyThreads);
  }
  // The tool's own reading of a .gz is tried on a small file; without it the
  // .gz rows time `gzip -dc FILE | volprofile -`.
  const Input small = EnsureInput(InputShape::kTicksGzip, 1000);
  Command tryGzip;
  tryGzip.argv = {
      VOLPROFILE_E2E_TOOL, small.path, "--tick-size", small.tickSize,
      "--ticks-per-row",   "1",        "--format",    "csv",
      "-o",                "/dev/null"};
  g_setup.toolGzip = Run(tryGzip).status == 0;
  if (!g_setup.toolGzip) {
    std::fprintf(stderr,
                 "bench_end_to_end: the tool reads no .gz: its .gz rows "
                 "time gzip -dc FILE | volprofile -\n");
  }

  const std::string modules = DuckdbModules();
  std::string why = "scripts/install-duckdb puts it in " + modules;
  if (FileExists(modules + "/@duckdb/node-api/package.json")) {
    Command version;
    version.argv = {"node", VOLPROFILE_E2E_SOURCE_DIR "/duckdb_profile.js",
                    modules, "version"};
    version.stdoutPath = ScratchFolder() + "/duckdb-version.txt";
    try {
      const Outcome outcome = Run(version);
      if (outcome.status == 0) {
        g_setup.duckdbModules = modules;
        std::string text = ReadFile(version.stdoutPath);
        while (!text.empty() && text.back() == '\n') {
          text.pop_back();
        }
        std::fprintf(stderr, "bench_end_to_end: DuckDB %s from %s\n",
                     text.c_str(), modules.c_str());
      } else {
        why = "node could not load it: " + outcome.stderrTail;
      }
    } catch (const std::exception &error) {
      why = error.what();
    }
  }
  if (g_setup.duckdbModules.empty()) {
    std::fprintf(stderr,
                 "bench_end_to_end: DuckDB is not installed, its rows "
                 "and the Parquet files' are skipped (%s)\n",
                 why.c_str());
  } else {
    SetParquetWriter({"node", VOLPROFILE_E2E_SOURCE_DIR "/duckdb_profile.js",
                      g_setup.duckdbModules, "parquet"});
  }
  (void)options;
}

} // namespace
} // namespace e2e

void RegisterBenchmarks(const Options &options) {
  using namespace e2e;
  std::atexit(ExitWithFailure); // first, so that it runs after the clean-ups
  Discover(options);

  struct File {
    InputShape shape;
    std::int64_t rows;
  };
  // Full size: the files; smoke: tiny files of the same shapes.
  const std::vector<File> files =
      options.smoke ? std::vector<File>{{InputShape::kTicks, 1000},
                                        {InputShape::kForex, 1000},
                                        {InputShape::kBars, 200},
                                        {InputShape::kTicksGzip, 1000}}
                    : std::vector<File>{{InputShape::kTicks, 20000000},
                                        {InputShape::kTicks, 100000000},
                                        {InputShape::kForex, 20000000},
                                        {InputShape::kBars, 5000000},
                                        {InputShape::kTicksGzip, 20000000}};
  const bool duckdb = !g_setup.duckdbModules.empty();
  std::vector<File> all = files;
  if (duckdb) {
    // The tick and forex files as Parquet, which DuckDB writes: the tool
    // and DuckDB rows only (awk and the newline scan read no Parquet).
    for (const File &file : files) {
      if (file.shape == InputShape::kTicks) {
        all.push_back({InputShape::kTicksParquetZstd, file.rows});
        all.push_back({InputShape::kTicksParquetSnappy, file.rows});
      } else if (file.shape == InputShape::kForex) {
        all.push_back({InputShape::kForexParquetZstd, file.rows});
        all.push_back({InputShape::kForexParquetSnappy, file.rows});
      }
    }
  }
  for (const File &file : all) {
    struct Row {
      Implementation implementation;
      int threads;
    };
    std::vector<Row> rows = {{Implementation::kTool, 1}};
    if (!IsParquet(file.shape)) {
      rows.push_back({Implementation::kAwk, 1});
      rows.push_back({Implementation::kNewlineScan, 1});
    }
    if (duckdb) {
      rows.push_back({Implementation::kDuckdb, 1});
    }
    rows.push_back({Implementation::kTool, kManyThreads});
    if (duckdb) {
      rows.push_back({Implementation::kDuckdb, kManyThreads});
    }
    for (const Row &row : rows) {
      const std::string operation =
          row.threads == 1
              ? "end_to_end_1_thread"
              : "end_to_end_" + std::to_string(row.threads) + "_threads";
      const InputShape shape = file.shape;
      const std::int64_t count = file.rows;
      const Implementation implementation = row.implementation;
      const int threads = row.threads;
      Register(options, operation, ShapeName(shape),
               ImplementationName(implementation), static_cast<int>(count),
               [=](benchmark::State &state) {
                 Measure(state, shape, count, implementation, threads);
               })
          ->Iterations(1);
    }
  }
}

} // namespace bench
