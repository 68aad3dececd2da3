// Each row to the profile of its instrument and session.
#include "time_router.h"

#include "failure.h"
#include "quoted_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace volprofile {
namespace cli {

namespace {

// The size test comes first because this form of std::equal reads b for as many characters as a
// has. The casts keep a negative char out of std::tolower, where it would be undefined.
bool SameWithoutCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// What asks for the time, for the message of a file without one.
std::string WhatNeedsTime(const TimeOptions &options) {
  if (options.m_sessions.m_kind != SessionKind::kNone) {
    return "--session";
  }
  if (!options.m_from.empty() || !options.m_to.empty()) {
    return "--from and --to";
  }
  if (options.m_sessions.m_openMinute) {
    return "--session-hours";
  }
  if (options.m_nTpoPeriod > 0) {
    return "--profile tpo";
  }
  // Reached with none of the other time options set, so it holds only if the caller has found
  // NeedsTime true first. An option added there needs a branch here as well.
  return "--developing";
}

} // namespace

bool TimeOptions::NeedsTime() const {
  return m_sessions.m_kind != SessionKind::kNone || !m_from.empty() ||
         !m_to.empty() || m_sessions.m_openMinute.has_value() ||
         m_developing.has_value() || m_nTpoPeriod > 0;
}

std::optional<std::string> FindSymbolColumn(const std::vector<Field> &header,
                                            int &nColumn) {
  // Reset first, so a header without a match leaves -1, which BeginFile reads as no symbol column.
  nColumn = -1;
  for (std::size_t i = 0; i < header.size(); ++i) {
    for (const char *name : {"symbol", "ticker", "instrument"}) {
      if (!SameWithoutCase(header[i].m_text, name)) {
        continue;
      }
      // An earlier field already matched. The same name twice counts too: fields
      // `Symbol,price,ticker` stop at position 2 with 0 already held, and so do
      // `symbol,price,symbol`.
      if (nColumn >= 0) {
        return fmt::format(
            "more than one symbol column ({} and {})",
            Quoted(header[static_cast<std::size_t>(nColumn)].m_text),
            Quoted(header[i].m_text));
      }
      nColumn = static_cast<int>(i);
    }
  }
  return std::nullopt;
}

std::optional<std::string> TimeRouter::Configure(const TimeOptions &options) {
  m_options = options;
  // Comes before the window because the bounds of --from and --to are read with the parser set up
  // here. m_options is already replaced if either step fails, so a router whose Configure returned
  // a reason needs another Configure before use.
  if (auto why = m_rows.Configure(options.m_text, options.m_sessions)) {
    return why;
  }
  TimeWindow window;
  if (auto why = MakeTimeWindow(options.m_from, options.m_to, m_rows.Parser(),
                                window)) {
    return why;
  }
  m_rows.SetWindow(window);
  return std::nullopt;
}

// The answer can turn from false to true as files begin, since m_bSymbols is set by BeginFile; it
// is final only once the last file has begun.
bool TimeRouter::PerSession() const {
  return m_options.m_sessions.m_kind != SessionKind::kNone || m_bSymbols ||
         !m_options.m_symbol.empty() || m_options.m_developing.has_value();
}

std::optional<std::string>
TimeRouter::BeginFile(const std::vector<Field> &header,
                      const std::string &file) {
  if (m_options.m_nTpoPeriod > 0) {
    // The file before this one has ended: its bars are all seen.
    if (auto why = m_barSpacing.Check(m_options.m_nTpoPeriod)) {
      return why;
    }
  }
  m_file = file;
  // Each file starts as one without bars; SetBarFile or AddBarTimes begins it again under the same
  // name once the kind of its rows is known.
  m_barSpacing.BeginFile(file, false);
  std::vector<std::string> names;
  names.reserve(header.size());
  for (const Field &field : header) {
    names.emplace_back(field.m_text);
  }
  RowRouter::Columns columns;
  columns.m_symbol = m_options.m_symbol;
  if (auto why = FindTimeColumns(names, m_options.m_columns, columns.m_time)) {
    // A file whose time columns are unclear reads as it always did when
    // nothing asks for its time.
    const bool bNamed = !m_options.m_columns.m_time.empty() ||
                        !m_options.m_columns.m_date.empty();
    // A column named on the command line must be found even when no option uses the time, so the
    // reason is dropped only for the usual names.
    if (bNamed || m_options.NeedsTime()) {
      return fmt::format("{}: {}", file, *why);
    }
    // Back to -1 for both positions, so that nothing found before the failure is used and HasTime
    // is false.
    columns.m_time = TimeColumns();
  }
  if (auto why = FindSymbolColumn(header, columns.m_nSymbol)) {
    return fmt::format("{}: {}", file, *why);
  }
  if (!columns.m_time.HasTime() && m_options.NeedsTime()) {
    return fmt::format("{}: {} needs a time column, and the header has none "
                       "(time, timestamp, datetime, date_time, date or ts; "
                       "name another with --time-column)",
                       file, WhatNeedsTime(m_options));
  }
  if (columns.m_nSymbol < 0 && !m_options.m_symbol.empty()) {
    return fmt::format("{}: --symbol needs a symbol column (symbol, ticker "
                       "or instrument), and the header has none",
                       file);
  }
  // Stays true for later files without a symbol column, unlike m_bPassThrough, which is worked out
  // anew for each file.
  m_bSymbols = m_bSymbols || columns.m_nSymbol >= 0;
  m_rows.SetColumns(columns);
  // Asked after SetColumns, since the count depends on the columns of this file.
  m_nNeeded = m_rows.NeededFields();
  // A time column alone changes nothing: without an option that uses it,
  // the rows go to the one profile as they always did.
  m_bPassThrough = !m_options.NeedsTime() && columns.m_nSymbol < 0;
  return std::nullopt;
}

SessionProfile &TimeRouter::Whole() {
  static const Session kEverything{};
  return m_profiles.At("", kEverything);
}

// Leaves the row's time in m_nRowTime for Took, so a taken row's Took must come before the next
// Route call.
TimeRouter::Routed TimeRouter::Route(const std::vector<Field> &fields) {
  Routed routed;
  RowRouter::Place &place = m_place;
  m_rows.Route(fields, place);
  if (place.m_fate != RowRouter::Fate::kTake) {
    routed.m_fate = place.m_fate == RowRouter::Fate::kDrop ? Fate::kDrop
                                                           : Fate::kBad;
    routed.m_nColumn = place.m_nColumn;
    // m_place is overwritten by the next row, so its text can be moved out instead of copied.
    routed.m_why = std::move(place.m_why);
    return routed;
  }
  m_nRowTime = place.m_nTime;
  m_symbol.assign(place.m_symbol);
  SessionProfile &profile = m_profiles.At(m_symbol, *place.m_pSession);
  const TimeColumns &time = m_rows.GetColumns().m_time;
  // Compares with the last row Took recorded in this same session, so sessions may interleave.
  // Equal times pass: after 10:05 another 10:05 is taken, and 10:04 is bad. Other steps accept
  // rows in any order.
  if (m_options.m_developing && m_options.m_developing->m_bEveryBar &&
      m_nRowTime < profile.m_nLastTime) {
    routed.m_fate = Fate::kBad;
    // A pair is reported at its date column. The position indexes the row's fields, and the
    // field's own m_nColumn is what the message gets.
    routed.m_nColumn =
        fields[static_cast<std::size_t>(time.m_nDate >= 0 ? time.m_nDate
                                                          : time.m_nTime)]
            .m_nColumn;
    routed.m_why = "the time is before the previous row's of its session: "
                   "--developing bar needs each session's rows in time order";
    return routed;
  }
  routed.m_pProfile = &profile;
  return routed;
}

void TimeRouter::Took(SessionProfile &profile, double dVolume, int nDecimals,
                      int nPrice, int nOpen, int nClose, int nHigh, int nLow) {
  const Instant nTime = m_nRowTime;
  if (m_options.m_nTpoPeriod > 0) {
    // Made at the session's first taken row, with periods counted from the session's start and not
    // from that row's time.
    if (!profile.m_periods) {
      profile.m_periods = std::make_unique<SessionPeriods>(
          profile.m_session.m_nStart, m_options.m_nTpoPeriod);
    }
    profile.m_periods->Add(nTime, nPrice, nHigh, nLow);
    m_barSpacing.Add(nTime);
  }
  profile.m_dVolumeRead += dVolume;
  // Keeps the finest precision seen: volumes with 2 and then 0 decimals leave 2.
  profile.m_nVolumeDecimals = std::max(profile.m_nVolumeDecimals, nDecimals);
  // Works on a copy, so the row counts only once SetPrices stores it back. The row's one time goes
  // with both its open and its close.
  SessionPrices prices = profile.Prices();
  prices.Note(nTime, nOpen, nTime, nClose, nHigh, nLow);
  profile.SetPrices(prices);
  if (!m_options.m_developing) {
    return;
  }
  // Into the row's step (with `bar`, a step of the row's own time); the
  // steps are walked in time order once the session's rows are known.
  const DevelopingStep &step = *m_options.m_developing;
  const Instant nStepEnd =
      step.m_bEveryBar ? nTime : DevelopingStepEnd(profile.m_session, step, nTime);
  // With --spread the volume goes in with the row's low and high; otherwise all of it goes in at
  // nPrice.
  if (m_options.m_bSpread) {
    profile.m_steps.AddSpread(nStepEnd, nLow, nHigh, dVolume);
  } else {
    profile.m_steps.Add(nStepEnd, nPrice, dVolume);
  }
  // Recorded only with --developing, whose order check in Route is what reads it here.
  profile.m_nLastTime = nTime;
}

void TimeRouter::Finish() {
  if (m_options.m_nTpoPeriod > 0) {
    // Covers the last file, which has no later BeginFile to check its bars.
    if (auto why = m_barSpacing.Check(m_options.m_nTpoPeriod)) {
      throw Failure(kExitBadInput, *why);
    }
  }
}

} // namespace cli
} // namespace volprofile
