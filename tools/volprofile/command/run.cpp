// One run of the tool: inputs in, profile built, outputs written.
#include "run.h"

#include "failure.h"
#include "host_profile.h"
#include "input_source.h"
#include "output_file.h"
#include "parallel_reader.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "progress.h"
#include "render.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

int TerminalWidth() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) == 1 &&
      ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char *columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) {
      return n;
    }
  }
  return 100;
}

// Reads one CSV input ("-": standard input, which stays open).
void ReadInput(ProfileBuilder &builder, const BuildOptions &build,
               int nThreads, const std::string &path) {
  const bool bStdin = path == "-";
  const std::string name = bStdin ? "<stdin>" : path;
  OwnedFile owned;
  std::FILE *file = stdin;
  if (!bStdin) {
    owned.reset(std::fopen(path.c_str(), "rb"));
    file = owned.get();
  }
  if (file == nullptr) {
    throw Failure(kExitCannotOpen, fmt::format("{}: cannot open: {}", path,
                                               std::strerror(errno)));
  }
  const OpenedInput input(::fileno(file), name);
  // The bar counts the bytes as they are parsed: decompressed ones have no
  // known total.
  Progress progress(name, input.Compression() == InputCompression::kNone
                              ? input.StoredSize()
                              : -1);
  const auto update = [&](std::int64_t nBytes) { progress.Update(nBytes); };
  ParallelReadOptions parallel;
  parallel.m_nThreads = nThreads;
  if (ReadCsvInParallel(builder, build, input, name, parallel, update) ==
      ParallelRead::kReadAgainPlain) {
    std::rewind(file);
    builder.ReadCsv(file, name, update);
  }
}

std::string Title(const Options &options) {
  std::vector<std::string> names = options.m_inputs;
  names.insert(names.end(), options.m_loads.begin(), options.m_loads.end());
  std::string title = "Volume profile of ";
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    const std::string &name = names[i] == "-" ? "standard input" : names[i];
    title += (i > 0 ? ", " : "") + name.substr(name.find_last_of('/') + 1);
  }
  if (names.size() > 3) {
    title += fmt::format(" and {} more", names.size() - 3);
  }
  return title;
}

void Emit(const Options &options, const std::string &text) {
  if (options.m_output.empty() || options.m_output == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) {
      throw Failure(kExitCannotWrite,
                    fmt::format("standard output: {}", std::strerror(errno)));
    }
  } else {
    WriteFileAtomically(options.m_output, text);
  }
}

// The run itself; its failures leave it as Failure or library exceptions.
void ReadBuildAndWrite(const Options &options, const BuildOptions &build) {
  CHostProfile profile;
  ProfileBuilder builder(build, profile);
  const int nThreads =
      options.m_nThreads > 0
          ? options.m_nThreads
          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const std::string &input : options.m_inputs) {
    ReadInput(builder, build, nThreads, input);
  }
  for (const std::string &path : options.m_loads) {
    CArray<CSession, CSession &> levels;
    Decimal unit;
    LoadProfile(path, levels, unit);
    builder.AddSavedLevels(levels, unit, path);
  }
  if (builder.SkippedRows() > 0) {
    for (const std::string &message : builder.SkippedMessages()) {
      fmt::print(stderr, "skipped {}\n", message);
    }
    fmt::print(stderr, "volprofile: skipped {} bad row{}\n",
               builder.SkippedRows(), builder.SkippedRows() == 1 ? "" : "s");
  }
  profile.Finish();
  if (!profile.GroupRows(options.m_nTicksPerRow)) {
    throw Failure(kExitBadInput, "--ticks-per-row: the rows' prices do not fit "
                                 "the range of prices");
  }
  if (profile.fnGetSize() == 0) {
    throw Failure(kExitBadInput, "empty input: no rows to make a profile of");
  }
  // A row is ticks-per-row ticks wide: that is the unit the outputs show.
  const Decimal unit = builder.Unit();
  if (!options.m_save.empty()) {
    WriteFileAtomically(options.m_save, SaveProfile(profile.Levels(), unit));
  }
  if (options.m_nRows > 0) {
    profile.Shrink(options.m_nRows);
  }
  const Report report = MakeReport(profile, unit, options.m_dShare,
                                   options.m_bTwoRows ? ValueAreaStep::kTwoRows
                                                      : ValueAreaStep::kOneRow,
                                   Title(options));
  if (!options.m_svg.empty()) {
    WriteFileAtomically(options.m_svg, RenderSvg(report));
  }
  if (options.m_format == "csv") {
    Emit(options, RenderCsv(report));
  } else if (options.m_format == "json") {
    Emit(options, RenderJson(report));
  } else {
    Emit(options, RenderTable(report, options.m_nWidth > 0 ? options.m_nWidth
                                                           : TerminalWidth()));
  }
}

int PrintFailure(const Failure &failure) {
  fmt::print(stderr, "volprofile: {}\n", failure.what());
  return failure.Status();
}

} // namespace

int Run(const Options &options) {
  BuildOptions build;
  if (const auto why = MakeBuildOptions(options, build)) {
    return PrintFailure(Failure(kExitUsage, *why));
  }
  try {
    ReadBuildAndWrite(options, build);
    return kExitOk;
  } catch (const Failure &failure) {
    return PrintFailure(failure);
  } catch (CException *e) {
    return PrintFailure(LibraryFailure(e, LibraryStep::kBuild, ""));
  } catch (const std::bad_alloc &) {
    return PrintFailure(Failure(kExitInternal, "out of memory"));
  }
}

} // namespace cli
} // namespace volprofile
