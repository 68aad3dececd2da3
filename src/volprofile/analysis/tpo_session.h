#ifndef VOLPROFILE_ANALYSIS_TPO_SESSION_H
#define VOLPROFILE_ANALYSIS_TPO_SESSION_H

#include <volprofile/analysis/grid_value_area.h>
#include <volprofile/analysis/row_grid.h>
#include <volprofile/analysis/tpo_periods.h>
#include <volprofile/analysis/value_area.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

#include <string>
#include <vector>

namespace volprofile {

// How a session's TPO profile is read (AnalyzeTpoSession).
struct VOLPROFILE_EXPORT CTpoOptions {
  int m_nTicksPerRow = 1;           // row height, as BuildRowGrid's
  int m_nInitialBalancePeriods = 2; // periods in the initial balance
  double m_dValueAreaPercent = 70.0;
  ValueAreaStep m_valueAreaStep = ValueAreaStep::kOneRow;
  ValueAreaTie m_valueAreaTie = ValueAreaTie::kBothSides;
};

// A range of prices (in ticks) that one period added beyond the initial
// balance: m_nFrom is the first price past the extreme before it (one tick
// above the high, or below the low), m_nTo the period's own extreme.
struct VOLPROFILE_EXPORT CTpoExtension {
  int m_nPeriod = 0; // the number of the period that made it (its letter)
  int m_nFrom = 0;
  int m_nTo = 0;
};

// The initial balance: the range of the session's first periods, in ticks.
//
// It holds the periods whose numbers are below the option's count (periods
// 0 and 1, A and B, by default): periods by the clock, so that a first
// period without trades leaves the initial balance to the ones that did
// trade in its time, not to a later one. When none of them traded there is
// no initial balance (m_bPresent false) and no extension.
//
// Its extensions are the ranges that the later periods add beyond it, in
// period order, each named by the period that first traded there: a period
// whose high passes the highest price traded so far (the initial balance's
// high, then the previous extension's) extends the range above by the prices
// from that price + 1 to its high, and the same below. Extensions are prices,
// not rows: with rows of more than one tick an extension may stay inside the
// initial balance's extreme row.
struct VOLPROFILE_EXPORT CInitialBalance {
  bool m_bPresent = false;
  int m_nHigh = 0;
  int m_nLow = 0;
  std::vector<CTpoExtension> m_vAbove; // ascending: each above the last
  std::vector<CTpoExtension> m_vBelow; // descending: each below the last
};

// A run of adjacent rows of the grid (BuildTpoProfile): positions and edges.
struct VOLPROFILE_EXPORT CTpoRowRun {
  int m_nFirstRow = 0; // position of the lowest row of the run
  int m_nLastRow = 0;  // position of the highest
  int m_nLowEdge = 0;  // low edge of the lowest row, in ticks
  int m_nHighEdge = 0; // high edge of the highest row

  int GetRowCount() const { return m_nLastRow - m_nFirstRow + 1; }
};

// What a session's TPO profile shows, beside its grid of counts.
//
// Rows of one count (touched by one period) form runs; a row of count 0 (a
// price between two periods that neither traded) ends a run:
// - The run that holds the session's highest row and does not reach its
//   lowest is the high's excess. Two rows or more make a selling tail
//   (m_bSellingTail): the market left that price after one period. One row is
//   too little to tell a tail from the last tick of a move; it is neither a
//   tail nor a single print, and the high is not poor either.
// - The same at the lowest row gives the buying tail.
// - Every other run is single prints: the runs that reach neither end of the
//   range, where one period crossed prices that no other traded, and a run
//   that fills the whole range (no row was traded twice, so there is no body
//   to tell a tail from).
// - A high is poor (m_bPoorHigh) when its row has two counts or more: two
//   periods or more traded at the top with no excess beyond it, so the
//   auction did not end there with a rejection. The same at the low. With
//   rows of more than one tick the rule reads rows: periods that stopped a
//   few ticks apart in one row make that row's count.
// - Gaps: runs of rows of count 0 inside the range, where the market jumped
//   between two periods.
// - The open and close rows hold the session's first and last trade price.
struct VOLPROFILE_EXPORT CTpoSession {
  int m_nTicksPerRow = 1;
  int m_nLow = 0;  // the session's lowest price, in ticks
  int m_nHigh = 0; // and its highest
  // One text per row of the grid, lowest first (TpoRowLetters).
  std::vector<std::string> m_vRowLetters;
  // The TPO point of control and value area: FindGridValueArea on the grid.
  CGridValueArea m_valueArea;
  CInitialBalance m_initialBalance;
  std::vector<CTpoRowRun> m_vSinglePrints; // ascending
  std::vector<CTpoRowRun> m_vGaps;         // ascending
  bool m_bSellingTail = false;
  CTpoRowRun m_sellingTail; // when m_bSellingTail
  bool m_bBuyingTail = false;
  CTpoRowRun m_buyingTail; // when m_bBuyingTail
  bool m_bPoorHigh = false;
  bool m_bPoorLow = false;
  int m_nOpenRow = 0;  // position of the row of the open
  int m_nCloseRow = 0; // position of the row of the close
};

// Builds the TPO profile of one session's periods into grid
// (BuildTpoProfile with options.m_nTicksPerRow) and reads it: letters, point
// of control and value area, initial balance and extensions, single prints,
// tails, gaps, poor high and low, open and close rows. nOpen and nClose are
// the session's first and last trade price (CTpoPeriodBuilder's GetOpen and
// GetClose): the open must lie in the range of the first period given and
// the close in that of the last, as the periods they belong to.
//
// Raises the invalid-argument exception (CInvalidArgException*) when
// BuildTpoProfile or FindGridValueArea would, the initial balance's count is
// below 1, or the open or close lies outside its period's range. Raises the
// memory exception (CMemoryException*) when memory cannot be had. grid is
// then empty or as it was.
VOLPROFILE_EXPORT CTpoSession
AnalyzeTpoSession(const std::vector<CTpoPeriod> &periods, int nOpen, int nClose,
                  const CTpoOptions &options, CSessionArray &grid,
                  int nMaxRows = kMaxGridRows);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_TPO_SESSION_H
