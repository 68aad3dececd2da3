#ifndef VOLPROFILE_TOOLS_TPO_TPO_REPORT_H
#define VOLPROFILE_TOOLS_TPO_TPO_REPORT_H

#include "decimal.h"
#include "duration_text.h"
#include "instant.h"
#include "sessions.h"

#include <volprofile/analysis/tpo_session.h>

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// One period of a session as the outputs show it.
struct TpoPeriodReport {
  int m_nIndex = 0;     // its number in the session (0 is A)
  std::string m_letter; // TpoLetter(m_nIndex)
  Instant m_nStart = 0; // the period's time: [m_nStart, m_nEnd)
  Instant m_nEnd = 0;
  int m_nHigh = 0; // its range, in ticks
  int m_nLow = 0;
};

// One row of a session's TPO profile: its edges and its count of periods.
struct TpoRowReport {
  int m_nLow = 0;  // low edge, in ticks
  int m_nHigh = 0; // high edge (the row's top tick)
  int m_nCount = 0;
};

// One (symbol, session) TPO profile with what its periods show.
struct TpoSessionReport {
  std::string m_symbol;
  Session m_session;
  Instant m_nPeriodsStart = 0; // where period A starts
  std::vector<TpoPeriodReport> m_periods;
  std::vector<TpoRowReport> m_rows; // lowest first, as in m_analysis
  CTpoSession m_analysis;
  int m_nOpen = 0; // the session's first and last trade price
  int m_nClose = 0;
  int m_nTotalCount = 0; // TPOs: the counts of every row

  bool InArea(int i) const {
    return i >= m_analysis.m_valueArea.m_area.m_nFirst &&
           i <= m_analysis.m_valueArea.m_area.m_nLast;
  }
  int PointOfControl() const {
    return m_analysis.m_valueArea.m_area.m_nPointOfControl;
  }
  // Whether row i lies in a single print, the selling tail or the buying
  // tail.
  bool InSinglePrint(int i) const;
  bool InTail(int i) const;
};

// Every TPO profile of a run, in time order and then by symbol.
struct TpoReport {
  std::vector<TpoSessionReport> m_sessions;
  Decimal m_unit;
  int m_nTicksPerRow = 1;
  Instant m_nPeriod = 0; // the period length, in nanoseconds
  int m_nInitialBalancePeriods = 2;
  double m_dShare = 70.0;
  std::string m_title;
  std::size_t m_nFirstShown = 0; // --last: the sessions shown from here
  std::string m_zone = "UTC";    // the zone whose clock laid the sessions

  std::string Price(int nTicks) const { return FormatTicks(nTicks, m_unit); }
  // "27.30-27.39" for a row of several ticks, "27.30" for one.
  std::string Span(int nLow, int nHigh) const;
};

// The renderers of TPO output.
std::string RenderTpoTable(const TpoReport &report, int nWidth);
std::string RenderTpoCsv(const TpoReport &report);
std::string RenderTpoJson(const TpoReport &report);
std::string RenderTpoSvg(const TpoReport &report);

// The letters of a row cut to nRoom columns (at least 2): whole tokens
// (a letter and the digits after it) that fit, and "»" when some are left
// off; the text as it is when it fits.
std::string CutLetters(const std::string &letters, std::size_t nRoom);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TPO_TPO_REPORT_H
