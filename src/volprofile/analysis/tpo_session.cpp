// Reading a session's TPO profile: initial balance, single prints, tails,
// poor extremes, open and close.
#include <volprofile/analysis/tpo_session.h>

#include <volprofile/platform/internal/guarded_allocation.h>
#include <volprofile/analysis/internal/tpo_rows.h>
#include <volprofile/analysis/tpo_profile.h>
#include <volprofile/platform/exceptions.h>

#include <algorithm>

namespace volprofile {

namespace {

// Both loops share the index i: the first folds the periods numbered below nPeriods into the
// range, the second carries on from the first later period. This relies on the periods standing in
// ascending order of their numbers.
CInitialBalance ReadInitialBalance(const std::vector<CTpoPeriod> &periods,
                                   int nPeriods) {
  CInitialBalance balance;
  std::size_t i = 0;
  for (; i < periods.size() && periods[i].m_nIndex < nPeriods; ++i) {
    if (!balance.m_bPresent) {
      balance.m_bPresent = true;
      balance.m_nHigh = periods[i].m_nHigh;
      balance.m_nLow = periods[i].m_nLow;
    }
    balance.m_nHigh = std::max(balance.m_nHigh, periods[i].m_nHigh);
    balance.m_nLow = std::min(balance.m_nLow, periods[i].m_nLow);
  }
  if (!balance.m_bPresent) {
    return balance;
  }
  // Running extremes, kept apart from the balance so that its own range stays fixed. With a
  // balance high of 110 and later highs of 113, 112 and 115, the extensions above are 111 to 113
  // and 114 to 115; the 112 adds nothing.
  int nTop = balance.m_nHigh;
  int nBottom = balance.m_nLow;
  internal::GuardAllocation([&] {
    for (; i < periods.size(); ++i) {
      const CTpoPeriod &period = periods[i];
      if (period.m_nHigh > nTop) {
        balance.m_vAbove.push_back(
            CTpoExtension{period.m_nIndex, nTop + 1, period.m_nHigh});
        nTop = period.m_nHigh;
      }
      // Tested independently of the high, since one period can pass both extremes and then adds to
      // both lists.
      if (period.m_nLow < nBottom) {
        balance.m_vBelow.push_back(
            CTpoExtension{period.m_nIndex, nBottom - 1, period.m_nLow});
        nBottom = period.m_nLow;
      }
    }
  });
  return balance;
}

// Both edges are inclusive, hence the - 1: with rows of 4 ticks, a run whose first row starts at
// 100 and last at 104 has edges 100 and 107.
CTpoRowRun MakeRun(const internal::TpoRows &rows, int nFirst, int nLast) {
  CTpoRowRun run;
  run.m_nFirstRow = nFirst;
  run.m_nLastRow = nLast;
  run.m_nLowEdge = static_cast<int>(rows.RowStart(nFirst));
  run.m_nHighEdge = static_cast<int>(rows.RowStart(nLast) + rows.m_nHeight - 1);
  return run;
}

// Sorts the runs of rows of one count and of none into tails, single prints
// and gaps, and marks poor extremes.
void ReadRuns(CSessionArray &grid, const internal::TpoRows &rows,
              CTpoSession &session) {
  const int nRows = grid.fnGetSize();
  const int nTop = nRows - 1;
  auto count = [&grid](int nRow) { return grid.fnGetSession(nRow).m_dVolume; };
  session.m_bPoorHigh = count(nTop) >= 2.0;
  session.m_bPoorLow = count(0) >= 2.0;
  internal::GuardAllocation([&] {
    // Counts of 1, 1, 2, 0, 1 from the lowest row up give a buying tail on rows 0 and 1, nothing
    // for row 2, a gap at row 3 and nothing for the lone top row.
    for (int nRow = 0; nRow < nRows;) {
      const double dCount = count(nRow);
      int nEnd = nRow;
      while (nEnd + 1 < nRows && count(nEnd + 1) == dCount) {
        ++nEnd;
      }
      const CTpoRowRun run = MakeRun(rows, nRow, nEnd);
      if (dCount == 0.0) {
        // Every period traded its own rows, so the end rows are never empty.
        session.m_vGaps.push_back(run);
      } else if (dCount == 1.0) {
        const bool bAtLow = nRow == 0, bAtHigh = nEnd == nTop;
        // Tested before the tail case, so that a grid of a single row with count 1 is still listed
        // as a single print.
        if (bAtLow && bAtHigh) {
          session.m_vSinglePrints.push_back(run);
        } else if (bAtHigh || bAtLow) {
          // Two rows or more make a tail; one is neither tail nor print.
          if (run.GetRowCount() >= 2) {
            (bAtHigh ? session.m_bSellingTail : session.m_bBuyingTail) = true;
            (bAtHigh ? session.m_sellingTail : session.m_buyingTail) = run;
          }
        } else {
          session.m_vSinglePrints.push_back(run);
        }
      }
      nRow = nEnd + 1;
    }
  });
}

} // namespace

CTpoSession AnalyzeTpoSession(const std::vector<CTpoPeriod> &periods, int nOpen,
                              int nClose, const CTpoOptions &options,
                              CSessionArray &grid, int nMaxRows) {
  // Comes first because front() and back() below need at least one period.
  const internal::TpoRows rows =
      internal::CheckedTpoRows(periods, options.m_nTicksPerRow, nMaxRows);
  const CTpoPeriod &first = periods.front();
  const CTpoPeriod &last = periods.back();
  if (options.m_nInitialBalancePeriods < 1 || nOpen < first.m_nLow ||
      nOpen > first.m_nHigh || nClose < last.m_nLow || nClose > last.m_nHigh) {
    AfxThrowInvalidArgException();
  }
  CTpoSession session;
  session.m_nTicksPerRow = options.m_nTicksPerRow;
  session.m_nLow = rows.m_nLow;
  session.m_nHigh = rows.m_nHigh;
  // The range checks above keep the open and close within the session's range, so both rows are
  // positions in the grid.
  session.m_nOpenRow = rows.RowOf(nOpen);
  session.m_nCloseRow = rows.RowOf(nClose);
  // The letters and the initial balance are worked out before grid is touched, so a failure in
  // either leaves it as it was.
  session.m_vRowLetters =
      TpoRowLetters(periods, options.m_nTicksPerRow, nMaxRows);
  session.m_initialBalance =
      ReadInitialBalance(periods, options.m_nInitialBalancePeriods);

  BuildTpoProfile(periods, options.m_nTicksPerRow, grid, nMaxRows);
  // From here grid holds the new profile, so a failed reading empties it before passing the same
  // exception on. The catch takes everything because the library's exceptions are thrown as
  // pointers.
  try {
    session.m_valueArea =
        FindGridValueArea(grid, options.m_nTicksPerRow,
                          options.m_dValueAreaPercent, options.m_valueAreaStep,
                          options.m_valueAreaTie);
    ReadRuns(grid, rows, session);
  } catch (...) {
    grid.fnRemoveAll();
    throw;
  }
  return session;
}

} // namespace volprofile
