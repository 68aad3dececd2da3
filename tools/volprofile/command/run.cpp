// One run of the tool: inputs in, profile built, outputs written.
#include "run.h"

#include "failure.h"
#include "host_profile.h"
#include "html_output.h"
#include "input_source.h"
#include "message_output.h"
#include "output_file.h"
#include "parallel_reader.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "progress.h"
#include "render.h"
#include "row_layout.h"
#include "session_run.h"
#include "time_router.h"
#include "side_profiles.h"
#include "tpo_run.h"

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

// The table's width: the terminal's, else COLUMNS, else 100; bounded as
// --width is, so that a wild COLUMNS cannot make a table of megabytes.
int TerminalWidth() {
  constexpr long kNarrowest = 20;
  constexpr long kWidest = 1000;
  long nWidth = 100;
  winsize size{};
  if (::isatty(STDOUT_FILENO) == 1 &&
      ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    nWidth = size.ws_col;
  } else if (const char *columns = std::getenv("COLUMNS")) {
    // strtol, unlike atoi, saturates a huge value instead of overflowing.
    char *end = nullptr;
    const long n = std::strtol(columns, &end, 10);
    if (end != columns && n > 0) {
      nWidth = n;
    }
  }
  return static_cast<int>(std::clamp(nWidth, kNarrowest, kWidest));
}

// Whether the table may colour buying and selling: only on a terminal, and
// not when NO_COLOR asks for none.
bool UseColours() {
  const char *noColour = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 &&
         (noColour == nullptr || noColour[0] == '\0');
}

} // namespace

void ReadInput(ProfileBuilder &builder, const BuildOptions &build,
               int nThreads, bool bRouteRows, const std::string &path,
               bool bOnlyInput) {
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
  OpenedInput input(::fileno(file), name);
  // The bar counts the bytes as they are parsed: decompressed ones have no
  // known total.
  Progress progress(name, input.Compression() == InputCompression::kNone
                              ? input.StoredSize()
                              : -1);
  const auto update = [&](std::int64_t nBytes) { progress.Update(nBytes); };
  const bool bSpreadOnUnitFound = build.m_bSpread && !build.m_tickSize;
  if ((bSpreadOnUnitFound && (!bOnlyInput || input.Mapped() == nullptr)) ||
      bRouteRows) {
    // Bars spread on the tick found from all the prices wait in the builder
    // for the last one (the only input, a mapped file, is read twice
    // instead: for the tick, then spread on it), and developing levels take
    // each session's rows in time order: the plain reader, on the
    // (decompressed) bytes.
    OwnedFile stream(input.Stream() ? input.StreamAsFile() : nullptr);
    if (input.Stream() && stream == nullptr) {
      throw Failure(kExitInternal, "out of memory");
    }
    try {
      builder.ReadCsv(stream ? stream.get() : file, name, update);
    } catch (const Failure &) {
      if (input.StreamFailure()) {
        std::rethrow_exception(input.StreamFailure());
      }
      throw;
    }
    return;
  }
  ParallelReadOptions parallel;
  parallel.m_nThreads = nThreads;
  const ParallelRead read =
      bSpreadOnUnitFound
          ? ReadSpreadCsvInParallel(builder, build, input, name, parallel,
                                    update)
          : ReadCsvInParallel(builder, build, input, name, parallel, update);
  if (read == ParallelRead::kReadAgainPlain) {
    std::rewind(file);
    builder.ReadCsv(file, name, update);
  }
}

namespace {

std::string Title(const Options &options) {
  std::vector<std::string> names = options.m_inputs;
  names.insert(names.end(), options.m_loads.begin(), options.m_loads.end());
  std::string title =
      options.m_profile == "tpo" ? "TPO profile of " : "Volume profile of ";
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    const std::string &name = names[i] == "-" ? "standard input" : names[i];
    title += (i > 0 ? ", " : "") + name.substr(name.find_last_of('/') + 1);
  }
  if (names.size() > 3) {
    title += fmt::format(" and {} more", names.size() - 3);
  }
  return title;
}

// The run itself; its failures leave it as Failure or library exceptions.
void ReadBuildAndWrite(const Options &options, const BuildOptions &build,
                       const TimeOptions &time) {
  // Every row goes to its (symbol, session) profile; without sessions or
  // symbols that is the one profile of everything, as the plain run has.
  SessionProfiles sessions;
  TimeRouter router(sessions);
  if (const auto why = router.Configure(time)) {
    throw Failure(kExitUsage, *why);
  }
  CHostProfile &whole = router.Whole().m_profile;
  SideProfiles sides;
  ProfileBuilder builder(build, whole, &sides);
  builder.SetRouter(&router);
  const int nThreads =
      options.m_nThreads > 0
          ? options.m_nThreads
          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Developing levels at every bar follow each session's rows in time
  // order, through the plain row path; the parallel reader routes the other
  // rows by time and symbol itself.
  const bool bRouteRows =
      time.m_developing.has_value() && time.m_developing->m_bEveryBar;
  for (const std::string &input : options.m_inputs) {
    ReadInput(builder, build, nThreads, bRouteRows, input,
              options.m_inputs.size() == 1 && options.m_loads.empty());
  }
  for (const std::string &path : options.m_loads) {
    LoadSavedSessions(path, builder, sessions);
  }
  builder.FinishSpreading();
  router.Finish(nThreads);
  if (builder.SkippedRows() > 0) {
    for (const std::string &message : builder.SkippedMessages()) {
      PrintMessage(fmt::format("skipped {}\n", message));
    }
    PrintMessage(fmt::format("volprofile: skipped {} bad row{}\n",
                             builder.SkippedRows(),
                             builder.SkippedRows() == 1 ? "" : "s"));
  }
  std::vector<RenderedOutput> outputs;
  if (time.m_nTpoPeriod > 0) {
    // A TPO profile per session, or one of every row without --session.
    RenderTpoSessions(options, builder.Unit(), time.m_nTpoPeriod, sessions,
                      Title(options), outputs);
    WriteOutputs(outputs);
    return;
  }
  // Saved sessions make the output per session, as reading them did: the
  // whole profile is always there, so any other is a session.
  const bool bPerSession = router.PerSession() || sessions.Count() > 1;
  if (bPerSession && !options.m_time.m_bComposite) {
    if (options.m_profile != "volume") {
      throw Failure(kExitUsage,
                    fmt::format("--profile {} is drawn for one profile of "
                                "every row, not for sessions or symbols",
                                options.m_profile));
    }
    RenderSessions(options, builder, sessions, Title(options), outputs);
    WriteOutputs(outputs);
    return;
  }
  CHostProfile merged;
  SideProfiles mergedSides; // of the sessions merged, with order flow
  double dVolumeRead = builder.VolumeRead();
  if (bPerSession) {
    dVolumeRead = MergeSessions(sessions, options.m_time.m_nLast, merged,
                                builder.HasSides() ? &mergedSides : nullptr);
  }
  CHostProfile &profile = bPerSession ? merged : whole;
  profile.Finish();
  if (profile.fnGetSize() == 0) {
    throw Failure(kExitBadInput, "empty input: no rows to make a profile of");
  }
  if (!(profile.fnGetMaxVolume() > 0)) {
    throw Failure(kExitBadInput, kNoVolumeMessage);
  }
  const Decimal unit = builder.Unit();
  // Everything is rendered first and written only once the run succeeded.
  if (!options.m_save.empty()) {
    // The sides, when kept, are saved with the profile they match.
    if (builder.HasSides() && !bPerSession) {
      sides.Finish();
      outputs.push_back(
          {options.m_save,
           SaveProfileWithSides(profile.Levels(), sides.m_buying.Levels(),
                                sides.m_selling.Levels(),
                                sides.m_unknown.Levels(), dVolumeRead,
                                builder.VolumeDecimals(), unit)});
    } else {
      outputs.push_back({options.m_save, SaveProfile(profile.Levels(), unit)});
    }
  }
  CHostProfile rows;
  const int nTicksPerRow = LayOutRows(
      profile, {options.m_nTicksPerRow, options.m_nRows, options.m_nFold}, unit,
      rows);
  ReportInput input;
  input.m_unit = unit;
  input.m_nTicksPerRow = nTicksPerRow;
  input.m_dShare = options.m_dShare;
  input.m_step =
      options.m_bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow;
  input.m_dVolumeRead = dVolumeRead;
  input.m_nVolumeDecimals = builder.VolumeDecimals();
  input.m_title = Title(options);
  // The order flow's grid is laid out from the same plain profile at the
  // same height as the rows, so that its totals are the rows' volumes.
  COrderFlowGrid flow;
  // The run's sides hold every row taken, and match the one profile; a
  // composite of chosen sessions has its sessions' sides merged.
  if (builder.HasSides() && nTicksPerRow > 0) {
    SideProfiles &shown = bPerSession ? mergedSides : sides;
    shown.Finish();
    try {
      flow.Build(profile, shown.m_buying, shown.m_selling, shown.m_unknown,
                 nTicksPerRow);
    } catch (CException *e) {
      throw LibraryFailure(e, LibraryStep::kValueArea, "");
    }
    input.m_pFlow = &flow;
  }
  if (options.m_profile != "volume" && !input.m_pFlow) {
    throw Failure(kExitUsage,
                  bPerSession
                      ? fmt::format("--profile {} is drawn for one profile "
                                    "of every row, not for sessions or "
                                    "symbols",
                                    options.m_profile)
                      : fmt::format("--profile {} needs the sides of the "
                                    "trades: a side column, --signed-size or "
                                    "--classify",
                                    options.m_profile));
  }
  input.m_imbalance.m_dRatio = options.m_dImbalanceRatio;
  input.m_imbalance.m_comparison = options.m_imbalanceCompare == "horizontal"
                                       ? ImbalanceComparison::kHorizontal
                                       : ImbalanceComparison::kDiagonal;
  input.m_imbalance.m_dMinVolume = options.m_dImbalanceMinVolume;
  input.m_nodeRule.m_nSmoothingRows = options.m_nNodeSmoothing;
  input.m_nodeRule.m_dProminencePercent = options.m_dNodeProminence;
  input.m_bMarkNodes = options.AsksForNodes() || input.m_pFlow != nullptr;
  input.m_view = options.m_profile == "delta"    ? ProfileView::kDelta
                 : options.m_profile == "bidask" ? ProfileView::kBidAsk
                                                 : ProfileView::kVolume;
  input.m_bBlueOrange = options.m_palette == "blue-orange";
  const Report report = MakeReport(rows, input);
  if (!options.m_svg.empty()) {
    outputs.push_back({options.m_svg, RenderSvg(report)});
  }
  if (!options.m_html.empty()) {
    // The page draws the same document --format json writes.
    outputs.push_back(
        {options.m_html, RenderHtml(RenderJson(report), report.m_title)});
  }
  // "-" is standard output, as is no -o at all.
  const std::string output = options.m_output == "-" ? "" : options.m_output;
  if (options.m_format == "csv") {
    outputs.push_back({output, RenderCsv(report)});
  } else if (options.m_format == "json") {
    outputs.push_back({output, RenderJson(report)});
  } else {
    outputs.push_back(
        {output, RenderTable(report,
                             options.m_nWidth > 0 ? options.m_nWidth
                                                  : TerminalWidth(),
                             output.empty() && UseColours())});
  }
  WriteOutputs(outputs);
}

int PrintFailure(const Failure &failure) {
  PrintMessage(fmt::format("volprofile: {}\n", failure.what()));
  return failure.Status();
}

} // namespace

int TableWidth(const Options &options) {
  return options.m_nWidth > 0 ? options.m_nWidth : TerminalWidth();
}

int Run(const Options &options) {
  KeepStandardDescriptorsTaken();
  BuildOptions build;
  if (const auto why = MakeBuildOptions(options, build)) {
    return PrintFailure(Failure(kExitUsage, *why));
  }
  TimeOptions time;
  if (const auto why = MakeTimeOptions(options, time)) {
    return PrintFailure(Failure(kExitUsage, *why));
  }
  try {
    ReadBuildAndWrite(options, build, time);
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
