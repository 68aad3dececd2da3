// TPO profiles: the periods of a session counted at every row they traded,
// on the grid of equal rows that volume profiles use.
#include <volprofile/analysis/tpo_profile.h>

#include <volprofile/platform/internal/guarded_allocation.h>
#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/analysis/internal/tpo_rows.h>
#include <volprofile/analysis/internal/tpo_token.h>
#include <volprofile/distribution/level_accumulator.h>
#include <volprofile/platform/exceptions.h>

#include <algorithm>

namespace volprofile {

namespace internal {

// Rows are numbered from 0 at the lowest one. Both row starts are multiples of the height, so the
// division is exact: with a height of 5 and a first row at -5, price 7 has row start 5 and (5 + 5)
// / 5 gives row 2. The price is not checked here, so it must lie between m_nLow and m_nHigh.
int TpoRows::RowOf(std::int64_t nPrice) const {
  return static_cast<int>(
      (internal::RowStart(nPrice, m_nHeight) - m_nFirstRow) / m_nHeight);
}

TpoRows CheckedTpoRows(const std::vector<CTpoPeriod> &periods, int nTicksPerRow,
                       int nMaxRows) {
  if (nTicksPerRow < 1 || nMaxRows < 1 || nMaxRows > kMaxGridRows ||
      periods.empty()) {
    AfxThrowInvalidArgException();
  }
  TpoRows rows;
  rows.m_nHeight = nTicksPerRow;
  rows.m_nLow = periods.front().m_nLow;
  rows.m_nHigh = periods.front().m_nHigh;
  // Starting from -1 lets one comparison refuse a negative first number as well as repeated or
  // descending ones later.
  int nPrevious = -1;
  for (const CTpoPeriod &period : periods) {
    if (period.m_nIndex <= nPrevious || period.m_nLow > period.m_nHigh) {
      AfxThrowInvalidArgException();
    }
    nPrevious = period.m_nIndex;
    rows.m_nLow = std::min(rows.m_nLow, period.m_nLow);
    rows.m_nHigh = std::max(rows.m_nHigh, period.m_nHigh);
  }
  rows.m_nFirstRow = internal::RowStart(rows.m_nLow, rows.m_nHeight);
  const std::int64_t nLastRow =
      internal::RowStart(rows.m_nHigh, rows.m_nHeight);
  // Once both outer edges pass, every row edge between them fits too; the later casts of row
  // starts and edges to int depend on this.
  if (rows.m_nFirstRow < kLowestPrice ||
      nLastRow + rows.m_nHeight - 1 > kHighestPrice) {
    AfxThrowInvalidArgException();
  }
  // Counted from the span alone, before a single row is visited: a period
  // from 0 to 2^31 - 1 in rows of one tick fails at once.
  const std::int64_t nCount =
      (nLastRow - rows.m_nFirstRow) / rows.m_nHeight + 1;
  if (nCount > nMaxRows) {
    AfxThrowInvalidArgException();
  }
  rows.m_nCount = static_cast<int>(nCount);
  return rows;
}

} // namespace internal

void BuildTpoProfile(const std::vector<CTpoPeriod> &periods, int nTicksPerRow,
                     CSessionArray &grid, int nMaxRows) {
  // Runs before anything touches grid, so refused periods leave it as it was.
  const internal::TpoRows rows =
      internal::CheckedTpoRows(periods, nTicksPerRow, nMaxRows);
  CLevelAccumulator counts;
  for (const CTpoPeriod &period : periods) {
    const int nTop = rows.RowOf(period.m_nHigh);
    for (int nRow = rows.RowOf(period.m_nLow); nRow <= nTop; ++nRow) {
      // Each count is placed at the row's start, not at a traded price, so a period counts once
      // per row however many ticks of it were covered. In rows of 5, a period from 3 to 12 adds 1
      // at 0, 5 and 10.
      if (counts.fnAddTick(static_cast<int>(rows.RowStart(nRow)), 1.0) == 0) {
        AfxThrowMemoryException();
      }
    }
  }
  CSessionArray profile;
  if (counts.fnAppendTo(profile) == 0) {
    AfxThrowMemoryException();
  }
  // Rows that no period reached have no level in profile; the contiguous layout adds them with
  // volume 0.
  BuildRowGrid(profile, nTicksPerRow, grid, nMaxRows);
}

std::vector<std::string> TpoRowLetters(const std::vector<CTpoPeriod> &periods,
                                       int nTicksPerRow, int nMaxRows) {
  const internal::TpoRows rows =
      internal::CheckedTpoRows(periods, nTicksPerRow, nMaxRows);
  std::vector<std::string> letters;
  internal::GuardAllocation([&] {
    // Every row starts as an empty text, which is what an unreached row keeps. Index 0 is the
    // lowest row, as in the grid.
    letters.resize(static_cast<std::size_t>(rows.m_nCount));
    // Periods in ascending order append their tokens in period order.
    for (const CTpoPeriod &period : periods) {
      const int nTop = rows.RowOf(period.m_nHigh);
      for (int nRow = rows.RowOf(period.m_nLow); nRow <= nTop; ++nRow) {
        internal::AppendTpoLetter(letters[static_cast<std::size_t>(nRow)],
                                  period.m_nIndex);
      }
    }
  });
  return letters;
}

} // namespace volprofile
