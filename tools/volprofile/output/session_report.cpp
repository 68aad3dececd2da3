// Per-session output: the naked points of control across sessions, and the
// table, CSV and JSON of every (symbol, session) profile.
#include "session_report.h"

#include "render.h"
#include "session_text.h"
#include "text_escape.h"

#include <volprofile/analysis/naked_points_of_control.h>

#include <date/date.h>
#include <fmt/format.h>

#include <chrono>
#include <map>

namespace volprofile {
namespace cli {

namespace {

// The range a session's prices covered (its rows' when its open, high, low
// and close are unknown), and its point of control's row.
CSessionRange RangeOf(const SessionReport &session) {
  const ReportRow &poc = session.m_report.PointOfControl();
  CSessionRange range;
  range.m_nPointOfControl = poc.m_nLow;
  // Both ends of the row count, hence the 1: a row from tick 2730 to 2739 is 10 ticks high.
  range.m_nPointOfControlTicks = poc.m_nHigh - poc.m_nLow + 1;
  // The traded high and low are preferred because a row of several ticks can reach past the prices
  // actually traded, which would make a session seem to touch a level it did not.
  if (session.m_bPriced) {
    range.m_nLow = session.m_nLow;
    range.m_nHigh = session.m_nHigh;
  } else {
    // The rows ascend, so the first holds the lowest tick and the last the highest. There must be
    // at least one row.
    range.m_nLow = session.m_report.m_rows.front().m_nLow;
    range.m_nHigh = session.m_report.m_rows.back().m_nHigh;
  }
  return range;
}

std::string Heading(const SessionReport &session) {
  return SessionHeading(session.m_symbol, session.m_session);
}

} // namespace

// Works on one symbol at a time, since only sessions of the same instrument can reach its points
// of control. The library answers in positions within that symbol's list, which are turned back
// into positions in m_sessions before they are stored.
void FindNakedPoints(SessionsReport &report) {
  std::map<std::string, std::vector<std::size_t>> bySymbol;
  for (std::size_t i = 0; i < report.m_sessions.size(); ++i) {
    // Positions are appended in ascending order, so each symbol's list keeps the time order of
    // m_sessions, on which "later" and "earlier" below depend.
    bySymbol[report.m_sessions[i].m_symbol].push_back(i);
  }
  for (const auto &[symbol, positions] : bySymbol) {
    std::vector<CSessionRange> ranges;
    ranges.reserve(positions.size());
    for (std::size_t i : positions) {
      ranges.push_back(RangeOf(report.m_sessions[i]));
    }
    std::vector<int> touchedBy(positions.size(), -1);
    FindNakedPointsOfControl(ranges.data(), static_cast<int>(ranges.size()),
                             touchedBy.data());
    for (std::size_t k = 0; k < positions.size(); ++k) {
      SessionReport &session = report.m_sessions[positions[k]];
      // With positions {0, 2, 5}, a touchedBy of 2 for the first session is stored as 5. A
      // negative answer stays -1 and must not be used as an index.
      session.m_nTouchedBy =
          touchedBy[k] < 0
              ? -1
              : static_cast<long>(
                    positions[static_cast<std::size_t>(touchedBy[k])]);
      session.m_bHasLater = k + 1 < positions.size();
      // Emptied first so that a second call does not list the same points twice.
      session.m_naked.clear();
      for (std::size_t i = 0; i < k; ++i) {
        // Earlier session i is still naked at the end of session k if nothing reached it or if the
        // first to do so comes after k. With touchedBy[0] = 2, session 0's point is listed for k =
        // 1 but no longer for k = 2, which reached it itself.
        if (touchedBy[i] < 0 || static_cast<std::size_t>(touchedBy[i]) > k) {
          session.m_naked.push_back(
              {report.m_sessions[positions[i]].m_report.PointOfControl().m_nLabel,
               positions[i]});
        }
      }
    }
  }
}

std::string IsoInstant(Instant instant) {
  // The two unbounded ends are markers rather than times, so they are caught before any conversion
  // to a date.
  if (instant == kEarliestInstant || instant == kLatestInstant) {
    return "";
  }
  using namespace std::chrono;
  const date::sys_time<nanoseconds> time{nanoseconds(instant)};
  // %T prints as many decimals as the time's type carries, so a whole second is floored to seconds
  // to print none; otherwise all nine nanosecond digits appear.
  if (instant % kNanosPerSecond == 0) {
    return date::format("%FT%TZ", date::floor<seconds>(time));
  }
  return date::format("%FT%TZ", time);
}

std::string RenderSessionsTable(const SessionsReport &report, int nWidth) {
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  // Starts at the first session shown, yet the positions in m_nTouchedBy and m_nFrom count from
  // the start of m_sessions, so a naked point may name a session that is not shown.
  for (std::size_t i = report.m_nFirstShown; i < report.m_sessions.size();
       ++i) {
    const SessionReport &session = report.m_sessions[i];
    const Report &profile = session.m_report;
    fmt::format_to(to, "{}",
                   SessionTableHeading(session.m_symbol, session.m_session,
                                       i == report.m_nFirstShown));
    if (session.m_bPriced) {
      fmt::format_to(
          to, "open {}  high {}  low {}  close {}\n",
          profile.Price(session.m_nOpen), profile.Price(session.m_nHigh),
          profile.Price(session.m_nLow), profile.Price(session.m_nClose));
    }
    fmt::format_to(to, "{}", RenderTable(profile, nWidth));
    // Position 0 is valid, so only a negative value means unreached. A symbol's last session gets
    // neither line, as nothing could have tested it yet.
    if (session.m_nTouchedBy >= 0) {
      fmt::format_to(to, "POC reached by    {}\n",
                     Heading(report.m_sessions[static_cast<std::size_t>(
                         session.m_nTouchedBy)]));
    } else if (session.m_bHasLater) {
      fmt::format_to(to, "POC reached by    no later session (naked)\n");
    }
    std::string naked;
    for (const NakedPoint &point : session.m_naked) {
      naked += fmt::format("{}{} (from {})", naked.empty() ? "" : ", ",
                           profile.Price(point.m_nPrice),
                           Heading(report.m_sessions[point.m_nFrom]));
    }
    if (!naked.empty()) {
      fmt::format_to(to, "naked POCs        {}\n", naked);
    }
    if (report.m_bDeveloping && !session.m_developing.empty()) {
      const DevelopingPoint &last = session.m_developing.back();
      fmt::format_to(
          to,
          "developing        {} steps; at the last, POC {}, value "
          "area {} to {}\n",
          session.m_developing.size(), profile.Price(last.m_nPointOfControl),
          profile.Price(last.m_nAreaLow), profile.Price(last.m_nAreaHigh));
    }
  }
  return fmt::to_string(out);
}

std::string RenderDevelopingCsv(const SessionsReport &report) {
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  // The developing series: one line per step of each session.
  fmt::format_to(to, "symbol,session,step_end,point_of_control,"
                     "value_area_low,value_area_high\n");
  for (std::size_t i = report.m_nFirstShown; i < report.m_sessions.size();
       ++i) {
    const SessionReport &session = report.m_sessions[i];
    for (const DevelopingPoint &point : session.m_developing) {
      // No comma follows the first placeholder because the session's columns bring their own
      // trailing one. An unbounded step end leaves its field empty.
      fmt::format_to(to, "{}{},{},{},{}\n",
                     SessionCsvColumns(session.m_symbol, session.m_session),
                     IsoInstant(point.m_nEnd),
                     FormatTicks(point.m_nPointOfControl, report.m_unit),
                     FormatTicks(point.m_nAreaLow, report.m_unit),
                     FormatTicks(point.m_nAreaHigh, report.m_unit));
    }
  }
  return fmt::to_string(out);
}

std::string RenderSessionsCsv(const SessionsReport &report) {
  if (report.m_bDeveloping && !report.m_bDevelopingApart) {
    return RenderDevelopingCsv(report);
  }
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  // The plain CSV's columns (with order flow, its columns too) after the
  // two of the session, and the session's row height last (empty for
  // folded rows, of unequal height).
  std::string columns = "price,high,low,volume,point_of_control,value_area";
  // The header is taken from the first shown session's own CSV, so every session must yield the
  // same columns, with order flow or without. The default above serves when no session is shown.
  if (report.m_nFirstShown < report.m_sessions.size()) {
    const std::string first =
        RenderCsv(report.m_sessions[report.m_nFirstShown].m_report);
    columns = first.substr(0, first.find('\n'));
  }
  fmt::format_to(to, "symbol,session,{},row_height\n", columns);
  for (std::size_t i = report.m_nFirstShown; i < report.m_sessions.size();
       ++i) {
    const SessionReport &session = report.m_sessions[i];
    const std::string prefix =
        SessionCsvColumns(session.m_symbol, session.m_session);
    const int nHeight = session.m_report.m_nTicksPerRow;
    const std::string height =
        nHeight > 0 ? FormatTicks(nHeight, report.m_unit) : std::string();
    const std::string rows = RenderCsv(session.m_report);
    // Every line of the plain CSV but its header, after the two columns.
    std::size_t nAt = rows.find('\n') + 1;
    // Each line, the last included, must end in a newline, as nAt moves to one past it. For
    // "h\nab\n" nAt starts at 2, nEnd is 4, "ab" is copied, and nAt becomes 5, the size, which
    // ends the loop.
    while (nAt < rows.size()) {
      const std::size_t nEnd = rows.find('\n', nAt);
      fmt::format_to(to, "{}{},{}\n", prefix, rows.substr(nAt, nEnd - nAt),
                     height);
      nAt = nEnd + 1;
    }
  }
  return fmt::to_string(out);
}

std::string RenderSessionsJson(const SessionsReport &report) {
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "[\n");
  for (std::size_t i = report.m_nFirstShown; i < report.m_sessions.size();
       ++i) {
    const SessionReport &session = report.m_sessions[i];
    const Report &profile = session.m_report;
    // This text opens the session's object; the brace that closes it is written at the end of the
    // loop body.
    fmt::format_to(to, "{}",
                   SessionJsonStart(session.m_symbol, session.m_session, report.m_zone));
    if (session.m_bPriced) {
      fmt::format_to(to, "{}",
                     OhlcJson(profile.Price(session.m_nOpen),
                              profile.Price(session.m_nHigh),
                              profile.Price(session.m_nLow),
                              profile.Price(session.m_nClose)));
    } else {
      fmt::format_to(to, " \"ohlc\": null,\n");
    }
    std::string profileJson = RenderJson(profile);
    // The member's comma must follow the document directly, so exactly one character is dropped;
    // the text must end in a single newline.
    profileJson.pop_back(); // its line end
    fmt::format_to(to, " \"profile\": {},\n", profileJson);
    // null stands both for a naked point and for one that no later session could test yet.
    fmt::format_to(to, " \"point_of_control_reached_by\": {},\n",
                   session.m_nTouchedBy < 0
                       ? std::string("null")
                       : JsonQuoted(report
                                        .m_sessions[static_cast<std::size_t>(
                                            session.m_nTouchedBy)]
                                        .m_session.m_name));
    fmt::format_to(to, " \"naked_points_of_control\": [");
    for (std::size_t k = 0; k < session.m_naked.size(); ++k) {
      const NakedPoint &point = session.m_naked[k];
      // The price is written without quotes, so its text has to be a valid JSON number. The
      // doubled braces are fmt's escape for single ones.
      fmt::format_to(
          to, "{}{{\"price\": {}, \"session\": {}}}", k > 0 ? ", " : "",
          profile.Price(point.m_nPrice),
          JsonQuoted(report.m_sessions[point.m_nFrom].m_session.m_name));
    }
    fmt::format_to(to, "]");
    // The member is absent unless developing levels were asked for; a session without steps then
    // gets an empty array. The comma leads here because the member before it was left without one.
    if (report.m_bDeveloping) {
      fmt::format_to(to, ",\n \"developing\": [");
      for (std::size_t k = 0; k < session.m_developing.size(); ++k) {
        const DevelopingPoint &point = session.m_developing[k];
        fmt::format_to(to,
                       "{}\n  {{\"end\": {}, \"point_of_control\": {}, "
                       "\"value_area_low\": {}, \"value_area_high\": {}}}",
                       k > 0 ? "," : "", JsonQuoted(IsoInstant(point.m_nEnd)),
                       profile.Price(point.m_nPointOfControl),
                       profile.Price(point.m_nAreaLow),
                       profile.Price(point.m_nAreaHigh));
      }
      fmt::format_to(to, "]");
    }
    // The loop runs to the end of m_sessions, so comparing with the full size leaves the last
    // object without a comma, however many sessions were skipped at the front.
    fmt::format_to(to, "}}{}\n", i + 1 < report.m_sessions.size() ? "," : "");
  }
  fmt::format_to(to, "]\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
