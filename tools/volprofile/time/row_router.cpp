// A row's instrument and session, from its time and symbol columns.
#include "row_router.h"

#include <algorithm>

namespace volprofile {
namespace cli {

namespace {

// Static storage keeps pointers to this session valid from row to row; rows without a time column
// all share it.
const Session kEverything{};

} // namespace

std::optional<std::string>
RowRouter::Configure(const TimeTextOptions &text,
                     const SessionOptions &sessions) {
  if (auto why = m_parser.Configure(text)) {
    return why;
  }
  if (auto why = m_cutter.Configure(sessions)) {
    return why;
  }
  // Stored only once both parts have accepted their options, so GetSetup never hands out options
  // that were refused here.
  m_setup.m_text = text;
  m_setup.m_sessions = sessions;
  return std::nullopt;
}

std::optional<std::string> RowRouter::Configure(const Setup &setup) {
  if (auto why = Configure(setup.m_text, setup.m_sessions)) {
    return why;
  }
  // The setters also write to m_setup, which keeps GetSetup complete for configuring a further
  // router.
  SetWindow(setup.m_window);
  SetColumns(setup.m_columns);
  return std::nullopt;
}

void RowRouter::SetColumns(const Columns &columns) {
  m_columns = columns;
  m_setup.m_columns = columns;
}

// The highest column index plus one: time 0, no date (-1) and symbol 3 need 4 fields; with all
// three at -1 the result is 0.
std::size_t RowRouter::NeededFields() const {
  return static_cast<std::size_t>(std::max({m_columns.m_time.m_nTime,
                                            m_columns.m_time.m_nDate,
                                            m_columns.m_nSymbol}) +
                                  1);
}

void RowRouter::Route(const std::vector<Field> &fields, Place &place) {
  // A Place can be reused across rows: m_nColumn and m_why are not reset here, so read them only
  // after kBad.
  place.m_fate = Fate::kTake;
  place.m_symbol = std::string_view();
  place.m_pSession = &kEverything;
  place.m_nTime = 0;
  if (m_columns.m_nSymbol >= 0) {
    const Field &field = fields[static_cast<std::size_t>(m_columns.m_nSymbol)];
    if (!m_columns.m_symbol.empty() && field.m_text != m_columns.m_symbol) {
      place.m_fate = Fate::kDrop;
      return;
    }
    // A view, not a copy: it must not outlive the characters behind the field.
    place.m_symbol = field.m_text;
  }
  const TimeColumns &time = m_columns.m_time;
  if (!time.HasTime()) {
    return;
  }
  Instant nTime = 0;
  std::optional<std::string> why;
  const Field *pWhere = nullptr;
  if (time.IsPair()) {
    const Field &date = fields[static_cast<std::size_t>(time.m_nDate)];
    const Field &clock = fields[static_cast<std::size_t>(time.m_nTime)];
    // A pair that fails is reported at the date's column, even when the clock text is at fault.
    pWhere = &date;
    why = m_parser.ParseDateAndTime(date.m_text, clock.m_text, nTime);
  } else {
    const int nColumn = time.m_nTime >= 0 ? time.m_nTime : time.m_nDate;
    pWhere = &fields[static_cast<std::size_t>(nColumn)];
    why = m_parser.Parse(pWhere->m_text, nTime);
  }
  if (why) {
    place.m_fate = Fate::kBad;
    place.m_nColumn = pWhere->m_nColumn;
    place.m_why = std::move(*why);
    return;
  }
  PlaceTime(nTime, place);
}

const Session &RowRouter::Everything() { return kEverything; }

// The parser returns a reason on failure and nothing on success, hence the negation; the reason is
// discarded here.
bool RowRouter::ParsePair(std::string_view date, std::string_view time,
                          Instant &nTime) {
  return !m_parser.ParseDateAndTime(date, time, nTime);
}

} // namespace cli
} // namespace volprofile
