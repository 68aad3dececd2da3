#ifndef VOLPROFILE_TOOLS_OUTPUT_SESSION_REPORT_H
#define VOLPROFILE_TOOLS_OUTPUT_SESSION_REPORT_H

#include "instant.h"
#include "report.h"
#include "session_profiles.h"

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// A point of control of an earlier session of the same instrument that no
// session since has reached, as a session's output lists it.
struct NakedPoint {
  int m_nPrice = 0;        // the POC row's label, in ticks
  std::size_t m_nFrom = 0; // the session it came from (position in m_sessions)
};

// One (symbol, session) profile as the outputs show it.
struct SessionReport {
  std::string m_symbol;
  Session m_session;
  bool m_bPriced = false; // open, high, low and close are known
  int m_nOpen = 0;
  int m_nHigh = 0;
  int m_nLow = 0;
  int m_nClose = 0;
  Report m_report;
  std::vector<DevelopingPoint> m_developing;
  // The first later session of the instrument whose range reached this
  // session's point of control (position in m_sessions), or -1: naked when
  // m_bHasLater, else not yet tested.
  long m_nTouchedBy = -1;
  // A later session of the same instrument exists: only its sessions can
  // reach this one's point of control.
  bool m_bHasLater = false;
  // The POCs of earlier sessions still naked at this session's end.
  std::vector<NakedPoint> m_naked;
};

// Every session shown, in time order and then by symbol.
struct SessionsReport {
  std::vector<SessionReport> m_sessions;
  Decimal m_unit;
  bool m_bDeveloping = false;
  // --developing-csv: the CSV keeps the rows, the steps have their own.
  bool m_bDevelopingApart = false;
  // --last: the sessions before this one count for the naked points of
  // control but are not shown.
  std::size_t m_nFirstShown = 0;
  // The zone whose wall clock laid out the sessions (--session-tz, else
  // --tz), for showing their times on that clock.
  std::string m_zone = "UTC";
};

// Fills each session's m_nTouchedBy, m_bHasLater and m_naked, instrument by
// instrument.
void FindNakedPoints(SessionsReport &report);

// An instant as ISO 8601 in UTC ("2026-03-09T14:30:00Z", decimals of a
// second only when it has them); "" for an unbounded end.
std::string IsoInstant(Instant instant);

// The renderers of per-session output.
std::string RenderSessionsTable(const SessionsReport &report, int nWidth);
// The CSV of the rows, or with developing levels (unless they go apart)
// of their steps.
std::string RenderSessionsCsv(const SessionsReport &report);
// The CSV of the developing steps.
std::string RenderDevelopingCsv(const SessionsReport &report);
std::string RenderSessionsJson(const SessionsReport &report);
std::string RenderSessionsSvg(const SessionsReport &report);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_SESSION_REPORT_H
