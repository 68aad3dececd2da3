// The run's per-session outputs: sessions laid out on one row height,
// rendered, and saved.
#include "session_run.h"

#include "failure.h"
#include "html_output.h"
#include "profile_archive.h"
#include "render.h"
#include "row_layout.h"
#include "session_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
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

// The row height of every session: what the row options give over the
// range of all of them together.
int CommonRowHeight(const std::vector<SessionProfile *> &shown,
                    const Options &options, const Decimal &unit) {
  // A fold returns m_nTicksPerRow as it stands, even 0, without looking at the range:
  // RenderSessions hands the fold itself to LayOutRows for each session.
  if (options.m_nTicksPerRow > 0 || options.m_nFold > 0) {
    return options.m_nTicksPerRow;
  }
  // Both ends start at the opposite extreme, so that the first level replaces them. The list must
  // hold at least one level, or these extremes would reach RowHeightOver; RenderSessions sees to
  // it by throwing when Shown returns nothing.
  int nLow = INT_MAX;
  int nHigh = INT_MIN;
  for (SessionProfile *pProfile : shown) {
    CHostProfile &profile = pProfile->m_profile;
    for (int i = 0; i < profile.fnGetSize(); ++i) {
      const CSession &level = profile.fnGetSession(i);
      nLow = std::min(nLow, level.m_nLow);
      nHigh = std::max(nHigh, level.m_nHigh);
    }
  }
  // Only the row count is left to decide the height, as the ticks per row and the fold were dealt
  // with above. Spanning all sessions is what makes it common: sessions over 100-140 and 130-200
  // are measured as one range of 100-200.
  return RowHeightOver(nLow, nHigh, {0, options.m_nRows, 0}, unit);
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

void LoadSavedSessions(const std::string &path, ProfileBuilder &builder,
                       SessionProfiles &profiles) {
  std::vector<SavedSession> sessions;
  Decimal unit;
  LoadSessions(path, sessions, unit);
  CArray<CSession, CSession &> levels;
  CArray<CSession, CSession &> buying;
  CArray<CSession, CSession &> selling;
  CArray<CSession, CSession &> unknown;
  // Replaces the whole content: the array is resized to the source before the copy, so nothing of
  // the previous session is left when the four arrays are used again in the loop below.
  const auto fill = [](CArray<CSession, CSession &> &to,
                       const std::vector<CSession> &from) {
    to.SetSize(static_cast<int>(from.size()));
    std::copy(from.begin(), from.end(), to.GetData());
  };
  for (const SavedSession &saved : sessions) {
    fill(levels, saved.m_levels);
    Session session{saved.m_name, saved.m_nStart, saved.m_nEnd};
    // The session may already hold rows or another file's levels, since several inputs can meet
    // under one symbol and session. That is why everything below adds or compares instead of
    // overwriting.
    SessionProfile &profile = profiles.At(saved.m_symbol, session);
    // The sides go to the session's own and to the run's, as a routed
    // row's do.
    const ProfileBuilder::SavedFlow flow{buying, selling, unknown,
                                         saved.m_dVolumeRead,
                                         saved.m_nVolumeDecimals};
    if (saved.m_bSides) {
      fill(buying, saved.m_buying);
      fill(selling, saved.m_selling);
      fill(unknown, saved.m_unknown);
    }
    // Without saved sides the three side arrays may still hold an earlier session's levels; the
    // null pointer keeps them from being taken for this one's.
    builder.AddSavedLevels(levels, unit, path, &profile,
                           saved.m_bSides ? &flow : nullptr);
    profile.m_dVolumeRead += saved.m_dVolumeRead;
    if (saved.m_bSides) {
      profile.m_nVolumeDecimals =
          std::max(profile.m_nVolumeDecimals, saved.m_nVolumeDecimals);
    }
    // A session saved without prices has given its levels and volume by now; its price fields must
    // not enter the comparisons below.
    if (!saved.m_bPriced) {
      continue;
    }
    // AddSavedLevels brought the unit to one the saved one is a whole
    // number of; the prices follow it.
    std::int64_t nRatio = 1;
    // Prices are counts of units, so a finer unit in the builder makes them larger. With a saved
    // unit of 0.25 and a builder unit of 0.05 the ratio is 5, and an open of 400 (100.00) becomes
    // 2000. This has to follow AddSavedLevels, which may change the builder's unit.
    UnitRatio(unit, builder.Unit(), nRatio);
    const int nOpen = static_cast<int>(saved.m_nOpen * nRatio);
    const int nClose = static_cast<int>(saved.m_nClose * nRatio);
    const int nHigh = static_cast<int>(saved.m_nHigh * nRatio);
    const int nLow = static_cast<int>(saved.m_nLow * nRatio);
    // The first prices to arrive are taken whole, since an unpriced session has no times or
    // extremes worth comparing with.
    if (!profile.m_bPriced) {
      profile.m_bPriced = true;
      profile.m_nOpenTime = saved.m_nOpenTime;
      profile.m_nCloseTime = saved.m_nCloseTime;
      profile.m_nOpen = nOpen;
      profile.m_nClose = nClose;
      profile.m_nHigh = nHigh;
      profile.m_nLow = nLow;
      continue;
    }
    // The open belongs to the earliest open time; on a tie the one already held stays.
    if (saved.m_nOpenTime < profile.m_nOpenTime) {
      profile.m_nOpenTime = saved.m_nOpenTime;
      profile.m_nOpen = nOpen;
    }
    // The close belongs to the latest close time, and on a tie the one loaded later wins. Of two
    // files that both close at 16:00, the second gives the close, while the first keeps the open
    // if the open times are equal too.
    if (saved.m_nCloseTime >= profile.m_nCloseTime) {
      profile.m_nCloseTime = saved.m_nCloseTime;
      profile.m_nClose = nClose;
    }
    profile.m_nHigh = std::max(profile.m_nHigh, nHigh);
    profile.m_nLow = std::min(profile.m_nLow, nLow);
  }
}

std::size_t FirstOfLast(std::size_t nSessions, int nLast) {
  // Of 10 sessions the last 3 start at 7; the last 12 start at 0. Testing nLast above 0 first
  // keeps a negative value from turning into a huge unsigned one, and comparing before subtracting
  // keeps the difference from wrapping.
  return nLast > 0 && nSessions > static_cast<std::size_t>(nLast)
             ? nSessions - static_cast<std::size_t>(nLast)
             : 0;
}

double MergeSessions(SessionProfiles &profiles, int nLast, CHostProfile &into,
                     SideProfiles *pSides) {
  // Finishes the source and adds its levels one by one with their price, high, low and volume. The
  // target is not finished here, nor is `into` below.
  const auto addTo = [](CHostProfile &to, CHostProfile &from) {
    from.Finish();
    for (int k = 0; k < from.fnGetSize(); ++k) {
      const CSession &level = from.fnGetSession(k);
      to.AddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                  level.m_dVolume);
    }
  };
  std::vector<SessionProfile *> shown = profiles.InOrder();
  const std::size_t nFirst = FirstOfLast(shown.size(), nLast);
  double dVolume = 0;
  for (std::size_t i = nFirst; i < shown.size(); ++i) {
    CHostProfile &profile = shown[i]->m_profile;
    profile.Finish();
    for (int k = 0; k < profile.fnGetSize(); ++k) {
      const CSession &level = profile.fnGetSession(k);
      into.AddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                    level.m_dVolume);
    }
    // The total is of the volume read, kept beside the levels, and not a sum over the levels.
    dVolume += shown[i]->m_dVolumeRead;
    if (pSides == nullptr) {
      continue;
    }
    if (shown[i]->m_pSides) {
      SideProfiles &sides = *shown[i]->m_pSides;
      addTo(pSides->m_buying, sides.m_buying);
      addTo(pSides->m_selling, sides.m_selling);
      addTo(pSides->m_unknown, sides.m_unknown);
    } else {
      // The whole profile counts as unknown, so that *pSides accounts for the same levels as
      // `into`. Unlike OwnSides, this leaves the session itself without sides.
      addTo(pSides->m_unknown, profile);
    }
  }
  return dVolume;
}

void RenderSessions(const Options &options, ProfileBuilder &builder,
                    SessionProfiles &profiles, const std::string &title,
                    std::vector<RenderedOutput> &outputs) {
  const Decimal unit = builder.Unit();
  const std::vector<SessionProfile *> shown = Shown(profiles);
  if (shown.empty()) {
    throw Failure(kExitBadInput,
                  "no rows with volume in any session (of the time window, "
                  "the trading hours and the symbol kept)");
  }
  // Saving comes before the row layout and takes every session with volume: --last limits what is
  // shown, not what is stored. When the builder has sides, each session is stored with sides,
  // those without any of their own as unknown volume.
  if (!options.m_save.empty()) {
    std::vector<SavedSession> saved;
    saved.reserve(shown.size());
    for (SessionProfile *pProfile : shown) {
      saved.push_back(ToSaved(*pProfile, builder.HasSides()));
    }
    outputs.push_back({options.m_save, SaveSessions(saved, unit)});
  }
  const int nTicksPerRow = CommonRowHeight(shown, options, unit);
  SessionsReport report;
  report.m_unit = unit;
  report.m_bDeveloping = !options.m_time.m_developing.empty();
  for (SessionProfile *pProfile : shown) {
    CHostProfile rows;
    // The rows go to a separate profile, leaving the session's levels as they were for the order
    // flow grid below.
    const int nHeight = LayOutRows(
        pProfile->m_profile, {nTicksPerRow, 0, options.m_nFold}, unit, rows);
    SessionReport session;
    session.m_symbol = pProfile->m_symbol;
    session.m_session = pProfile->m_session;
    session.m_bPriced = pProfile->m_bPriced;
    session.m_nOpen = pProfile->m_nOpen;
    session.m_nHigh = pProfile->m_nHigh;
    session.m_nLow = pProfile->m_nLow;
    session.m_nClose = pProfile->m_nClose;
    session.m_developing = pProfile->m_points;
    ReportInput input{
        unit,
        nHeight,
        options.m_dShare,
        options.m_bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow,
        pProfile->m_dVolumeRead,
        pProfile->m_nVolumeDecimals,
        fmt::format("{}: {}{}", title,
                    pProfile->m_symbol.empty() ? "" : pProfile->m_symbol + " ",
                    pProfile->m_session.m_name)};
    // Each session's order flow on its own rows, from its own sides.
    COrderFlowGrid flow;
    if (builder.HasSides() && nHeight > 0) {
      SideProfiles &sides = OwnSides(*pProfile);
      pProfile->m_profile.Finish();
      try {
        // The grid is built from the session's levels and sides, not from the laid-out rows;
        // passing the same height is what ties it to them.
        flow.Build(pProfile->m_profile, sides.m_buying, sides.m_selling,
                   sides.m_unknown, nHeight);
      } catch (CException *e) {
        throw LibraryFailure(e, LibraryStep::kValueArea, "");
      }
      // `input` holds only the address, so `flow` is declared outside this block to live until
      // MakeReport has run. It ends with this pass of the loop, so nothing kept in `report` may
      // point to it.
      input.m_pFlow = &flow;
      input.m_imbalance.m_dRatio = options.m_dImbalanceRatio;
      // Any value but "horizontal" compares diagonally; likewise any profile but "delta" and
      // "bidask" below is viewed as volume.
      input.m_imbalance.m_comparison =
          options.m_imbalanceCompare == "horizontal"
              ? ImbalanceComparison::kHorizontal
              : ImbalanceComparison::kDiagonal;
      input.m_imbalance.m_dMinVolume = options.m_dImbalanceMinVolume;
      input.m_view = options.m_profile == "delta"    ? ProfileView::kDelta
                     : options.m_profile == "bidask" ? ProfileView::kBidAsk
                                                     : ProfileView::kVolume;
      input.m_bBlueOrange = options.m_palette == "blue-orange";
    }
    // The volume nodes by the run's rule, as one profile has them.
    input.m_nodeRule.m_nSmoothingRows = options.m_nNodeSmoothing;
    input.m_nodeRule.m_dProminencePercent = options.m_dNodeProminence;
    input.m_bMarkNodes = options.AsksForNodes();
    session.m_report = MakeReport(rows, input);
    report.m_sessions.push_back(std::move(session));
  }
  // Runs over all the sessions, before the limit of --last is set. That limit only moves the index
  // of the first one shown: with 10 sessions and --last 3 it is 7, and the seven before it stay in
  // the report.
  FindNakedPoints(report);
  report.m_nFirstShown =
      FirstOfLast(report.m_sessions.size(), options.m_time.m_nLast);
  if (!options.m_svg.empty()) {
    outputs.push_back({options.m_svg, RenderSessionsSvg(report)});
  }
  if (!options.m_html.empty()) {
    // The page reads the array of sessions --format json writes.
    outputs.push_back(
        {options.m_html, RenderHtml(RenderSessionsJson(report), title)});
  }
  // "-" becomes the empty path, the same as an empty m_output. This output is appended last, after
  // the saved file, the SVG and the page.
  const std::string output = options.m_output == "-" ? "" : options.m_output;
  if (options.m_format == "csv") {
    outputs.push_back({output, RenderSessionsCsv(report)});
  } else if (options.m_format == "json") {
    // The table is the fallback for any format other than csv and json.
    outputs.push_back({output, RenderSessionsJson(report)});
  } else {
    outputs.push_back(
        {output, RenderSessionsTable(report, TableWidth(options))});
  }
}

} // namespace cli
} // namespace volprofile
