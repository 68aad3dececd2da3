// One run of the tool: inputs in, profile built, outputs written.
#include "run.h"

#include "failure.h"
#include "host_profile.h"
#include "message_output.h"
#include "output_dispatch.h"
#include "output_file.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "render.h"
#include "report_settings.h"
#include "report_input.h"
#include "row_layout.h"
#include "run_read.h"
#include "session_merge.h"
#include "session_run.h"
#include "side_profiles.h"
#include "tpo_run.h"

#include <fmt/format.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

std::string Title(const Options &options, const ReportSettings &settings) {
  std::vector<std::string> names = options.m_inputs;
  names.insert(names.end(), options.m_loads.begin(), options.m_loads.end());
  std::string title =
      settings.m_bTpo ? "TPO profile of " : "Volume profile of ";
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
                       const TimeOptions &time,
                       const ReportSettings &settings) {
  const std::string title = Title(options, settings);
  const std::unique_ptr<RunRead> pRead = ReadRun(
      PlanRun(build, time, options.m_nThreads, options.m_inputs,
              options.m_loads));
  ProfileBuilder &builder = pRead->Builder();
  SessionProfiles &sessions = pRead->m_sessions;
  SideProfiles &sides = pRead->m_sides;
  CHostProfile &whole = pRead->Whole();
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
    RenderTpoSessions(options, settings, builder.Unit(), time.m_nTpoPeriod,
                      sessions, title, outputs);
    WriteOutputs(outputs);
    return;
  }
  const bool bPerSession = pRead->PerSession();
  // Delta and bid x ask are drawn from the sides of the trades.
  const auto needsSides = [&options] {
    return Failure(kExitUsage,
                   fmt::format("--profile {} needs the sides of the trades: a "
                               "side column, --signed-size or --classify",
                               options.m_profile));
  };
  if (bPerSession && !options.m_time.m_bComposite) {
    if (settings.m_view != ProfileView::kVolume && !builder.HasSides()) {
      throw needsSides();
    }
    RenderSessions(options, settings, builder, sessions, title, outputs);
    WriteOutputs(outputs);
    return;
  }
  if (bPerSession && !options.m_time.m_developing.empty()) {
    // A composite with developing levels is shown as one session spanning
    // those it merges, whose steps are theirs together.
    if (settings.m_view != ProfileView::kVolume && !builder.HasSides()) {
      throw needsSides();
    }
    SessionProfiles composite;
    MergeSessionsAsOne(sessions, options.m_time.m_nLast, builder.HasSides(),
                       composite);
    Options one = options;
    one.m_time.m_nLast = 0;
    RenderSessions(one, settings, builder, composite, title, outputs);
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
    // Rows read but none kept is no empty input.
    const TimeCommandLine &time = options.m_time;
    const bool bKeepsSome = !time.m_from.empty() || !time.m_to.empty() ||
                            !time.m_sessionHours.empty() ||
                            !time.m_symbol.empty();
    throw Failure(kExitBadInput,
                  bKeepsSome
                      ? "no rows in the time window, the trading hours and "
                        "the symbol kept"
                      : "empty input: no rows to make a profile of");
  }
  if (!(profile.fnGetMaxVolume() > 0)) {
    throw Failure(kExitBadInput, kNoVolumeMessage);
  }
  const Decimal unit = builder.Unit();
  // Everything is rendered first and written only once the run succeeded.
  std::string saved;
  if (!options.m_save.empty()) {
    // The sides, when kept, are saved with the profile they match.
    if (builder.HasSides() && !bPerSession) {
      sides.Finish();
      saved = SaveProfileWithSides(
          profile.Levels(), sides.m_buying.Levels(), sides.m_selling.Levels(),
          sides.m_unknown.Levels(), dVolumeRead, builder.VolumeDecimals(),
          unit);
    } else {
      saved = SaveProfile(profile.Levels(), unit);
    }
  }
  CHostProfile rows;
  const int nTicksPerRow = LayOutRows(
      profile, {options.m_nTicksPerRow, options.m_nRows, options.m_nFold}, unit,
      rows);
  // The order flow's grid is laid out from the same plain profile at the
  // same height as the rows, so that its totals are the rows' volumes.
  COrderFlowGrid flow;
  COrderFlowGrid *pFlow = nullptr;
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
    pFlow = &flow;
  }
  if (settings.m_view != ProfileView::kVolume && pFlow == nullptr) {
    throw needsSides();
  }
  const ReportInput input =
      MakeReportInput(settings, unit, nTicksPerRow, dVolumeRead,
                      builder.VolumeDecimals(), title, pFlow);
  const Report report = MakeReport(rows, input);
  AddOutputs(options, settings.m_format, report.m_title,
             {[&] { return RenderCsv(report); },
              [&] { return RenderJson(report); },
              [&](int nWidth, bool bColours) {
                return RenderTable(report, nWidth, bColours);
              },
              [&] { return RenderSvg(report); }},
             &saved, outputs);
  WriteOutputs(outputs);
}

int PrintFailure(const Failure &failure) {
  PrintMessage(fmt::format("volprofile: {}\n", failure.what()));
  return failure.Status();
}

} // namespace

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
  ReportSettings settings;
  if (const auto why = MakeReportSettings(options, settings)) {
    return PrintFailure(Failure(kExitUsage, *why));
  }
  try {
    ReadBuildAndWrite(options, build, time, settings);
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
