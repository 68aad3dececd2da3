// The run's per-session outputs: sessions laid out on one row height,
// rendered, and saved.
#include "session_run.h"

#include "failure.h"
#include "output_dispatch.h"
#include "profile_archive.h"
#include "render.h"
#include "report_input.h"
#include "row_layout.h"
#include "session_merge.h"
#include "session_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

// The sessions shown: those holding some volume.
std::vector<SessionProfile *> Shown(SessionProfiles &profiles) {
  std::vector<SessionProfile *> shown;
  for (SessionProfile *pProfile : profiles.InOrder()) {
    // A profile is finished before its size and largest volume are read. A session left out here
    // goes into no output of RenderSessions, the saved file included.
    pProfile->m_profile.Finish();
    if (pProfile->m_profile.fnGetSize() > 0 &&
        pProfile->m_profile.fnGetMaxVolume() > 0) {
      shown.push_back(pProfile);
    }
  }
  return shown;
}

// How each symbol's sessions are laid out in rows. --ticks-per-row and
// --fold are the same for every session; otherwise each session takes the
// height --rows or the default rule gives over its own prices, as a profile
// of that session alone has it, or with --common-rows the height they give
// over the prices of every session of its symbol together, so that the
// symbol's sessions compare row for row. Symbols never share a height: their
// prices may lie far apart.
std::map<std::string, RowChoice>
RowChoices(const std::vector<SessionProfile *> &shown, const Options &options,
           const Decimal &unit) {
  const RowChoice own{options.m_nTicksPerRow, options.m_nRows,
                      options.m_nFold};
  std::map<std::string, RowChoice> choices;
  if (!options.m_bCommonRows || options.m_nTicksPerRow > 0 ||
      options.m_nFold > 0) {
    for (const SessionProfile *pProfile : shown) {
      choices.emplace(pProfile->m_symbol, own);
    }
    return choices;
  }
  // The range of prices of each symbol, over the same prices LayOutRows
  // lays a session's rows from.
  std::map<std::string, std::pair<int, int>> ranges;
  for (SessionProfile *pProfile : shown) {
    CHostProfile &profile = pProfile->m_profile;
    const int nLow = profile.fnGetSession(0).m_nPrice;
    const int nHigh = profile.fnGetSession(profile.fnGetSize() - 1).m_nPrice;
    const auto [it, bNew] =
        ranges.emplace(pProfile->m_symbol, std::make_pair(nLow, nHigh));
    if (!bNew) {
      it->second.first = std::min(it->second.first, nLow);
      it->second.second = std::max(it->second.second, nHigh);
    }
  }
  for (const auto &[symbol, range] : ranges) {
    choices.emplace(
        symbol, RowChoice{RowHeightOver(range.first, range.second, own, unit),
                          0, 0});
  }
  return choices;
}

// The session's own sides, finished; a session that has none (read before
// the run kept sides, or loaded without them) holds only unknown volume.
SideProfiles &OwnSides(SessionProfile &profile) {
  // The sides made here stay in the session, so a second call in the same run (ToSaved, then the
  // order flow) finds them and adds nothing twice. The callers pass sessions that Shown kept,
  // which have levels, so an append that returns 0 is taken as a failure.
  if (!profile.m_pSides) {
    profile.m_pSides = std::make_unique<SideProfiles>();
    if (profile.m_pSides->m_unknown.fnAppendArray(profile.m_profile) == 0) {
      throw Failure(kExitInternal, "out of memory");
    }
  }
  profile.m_pSides->Finish();
  return *profile.m_pSides;
}

// The saved form of a session (finished), with its own sides when the run
// keeps sides.
SavedSession ToSaved(SessionProfile &profile, bool bSides) {
  SavedSession saved;
  saved.m_symbol = profile.m_symbol;
  saved.m_name = profile.m_session.m_name;
  saved.m_nStart = profile.m_session.m_nStart;
  saved.m_nEnd = profile.m_session.m_nEnd;
  saved.m_bPriced = profile.m_bPriced;
  saved.m_nOpenTime = profile.m_nOpenTime;
  saved.m_nCloseTime = profile.m_nCloseTime;
  saved.m_nOpen = profile.m_nOpen;
  saved.m_nHigh = profile.m_nHigh;
  saved.m_nLow = profile.m_nLow;
  saved.m_nClose = profile.m_nClose;
  saved.m_dVolumeRead = profile.m_dVolumeRead;
  saved.m_nVolumeDecimals = profile.m_nVolumeDecimals;
  // The levels are copied at their own heights, before any row layout, so a saved session can be
  // laid out on other rows when it is loaded again.
  CArray<CSession, CSession &> &levels = profile.m_profile.Levels();
  saved.m_levels.assign(levels.GetData(), levels.GetData() + levels.GetSize());
  if (bSides) {
    SideProfiles &sides = OwnSides(profile);
    saved.m_bSides = true;
    // Each pair joins a target vector to its source profile, so that one loop copies all three
    // sides. The first pair spells out its type because the braced ones after it cannot supply
    // one.
    for (const auto &[to, from] :
         {std::pair<std::vector<CSession> *, CHostProfile *>{
              &saved.m_buying, &sides.m_buying},
          {&saved.m_selling, &sides.m_selling},
          {&saved.m_unknown, &sides.m_unknown}}) {
      CArray<CSession, CSession &> &side = from->Levels();
      to->assign(side.GetData(), side.GetData() + side.GetSize());
    }
  }
  return saved;
}

} // namespace

void RenderSessions(const Options &options, const ReportSettings &settings,
                    ProfileBuilder &builder,
                    SessionProfiles &profiles, const std::string &title,
                    std::vector<RenderedOutput> &outputs) {
  const Decimal unit = builder.Unit();
  const std::vector<SessionProfile *> shown = Shown(profiles);
  if (shown.empty()) {
    throw Failure(kExitBadInput,
                  "no rows with volume in any session (of the time window, "
                  "the trading hours and the symbol kept)");
  }
  std::string saved;
  if (!options.m_save.empty()) {
    std::vector<SavedSession> sessions;
    sessions.reserve(shown.size());
    for (SessionProfile *pProfile : shown) {
      sessions.push_back(ToSaved(*pProfile, builder.HasSides()));
    }
    saved = SaveSessions(sessions, unit);
  }
  const std::map<std::string, RowChoice> choices =
      RowChoices(shown, options, unit);
  SessionsReport report;
  report.m_unit = unit;
  report.m_bDeveloping = !options.m_time.m_developing.empty();
  report.m_zone = SessionZone(options.m_time);
  for (SessionProfile *pProfile : shown) {
    CHostProfile rows;
    const int nHeight = LayOutRows(
        pProfile->m_profile, choices.at(pProfile->m_symbol), unit, rows);
    SessionReport session;
    session.m_symbol = pProfile->m_symbol;
    session.m_session = pProfile->m_session;
    session.m_bPriced = pProfile->m_bPriced;
    session.m_nOpen = pProfile->m_nOpen;
    session.m_nHigh = pProfile->m_nHigh;
    session.m_nLow = pProfile->m_nLow;
    session.m_nClose = pProfile->m_nClose;
    // The developing levels on the session's own rows, so that the last
    // step ends on its point of control and value area; folded rows are of
    // unequal height, and take those of the developing option.
    if (report.m_bDeveloping) {
      session.m_developing = WalkSteps(
          pProfile->m_steps,
          nHeight > 0                  ? nHeight
          : options.m_nTicksPerRow > 0 ? options.m_nTicksPerRow
                                       : 1,
          settings.m_dShare, settings.m_step, settings.m_tie,
          pProfile->m_session.m_name);
    }
    // Each session's order flow on its own rows, from its own sides.
    COrderFlowGrid flow;
    COrderFlowGrid *pFlow = nullptr;
    if (builder.HasSides() && nHeight > 0) {
      SideProfiles &sides = OwnSides(*pProfile);
      pProfile->m_profile.Finish();
      try {
        flow.Build(pProfile->m_profile, sides.m_buying, sides.m_selling,
                   sides.m_unknown, nHeight);
      } catch (CException *e) {
        throw LibraryFailure(e, LibraryStep::kValueArea, "");
      }
      pFlow = &flow;
    }
    const ReportInput input = MakeReportInput(
        settings, unit, nHeight, pProfile->m_dVolumeRead,
        pProfile->m_nVolumeDecimals,
        fmt::format("{}: {}{}", title,
                    pProfile->m_symbol.empty() ? "" : pProfile->m_symbol + " ",
                    pProfile->m_session.m_name),
        pFlow);
    session.m_report = MakeReport(rows, input);
    report.m_sessions.push_back(std::move(session));
  }
  FindNakedPoints(report);
  report.m_nFirstShown =
      FirstOfLast(report.m_sessions.size(), options.m_time.m_nLast);
  report.m_bDevelopingApart = !options.m_time.m_developingCsv.empty();
  if (report.m_bDevelopingApart) {
    outputs.push_back(
        {options.m_time.m_developingCsv, RenderDevelopingCsv(report)});
  }
  AddOutputs(options, settings.m_format, title,
             {[&] { return RenderSessionsCsv(report); },
              [&] { return RenderSessionsJson(report); },
              [&](int nWidth, bool) {
                return RenderSessionsTable(report, nWidth);
              },
              [&] { return RenderSessionsSvg(report); }},
             &saved, outputs);
}

} // namespace cli
} // namespace volprofile
