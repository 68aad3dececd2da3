#ifndef VOLPROFILE_ANALYSIS_INTERNAL_TPO_ROWS_H
#define VOLPROFILE_ANALYSIS_INTERNAL_TPO_ROWS_H

#include <volprofile/analysis/tpo_periods.h>

#include <cstdint>
#include <vector>

namespace volprofile {
namespace internal {

// The rows of nTicksPerRow ticks that a session's periods span, from the row
// of the lowest low to the row of the highest high.
struct TpoRows {
  std::int64_t m_nFirstRow = 0; // low edge of the lowest row
  std::int64_t m_nHeight = 1;   // ticks per row
  int m_nCount = 0;             // number of rows
  int m_nLow = 0;               // the session's lowest price
  int m_nHigh = 0;              // and its highest

  // The position of the row that holds nPrice (a price of the session).
  int RowOf(std::int64_t nPrice) const;
  // The low edge of the row at nRow.
  std::int64_t RowStart(int nRow) const {
    return m_nFirstRow + nRow * m_nHeight;
  }
};

// Checks the periods and the row height as BuildTpoProfile does and gives
// their rows. Raises the invalid-argument exception when they are refused.
TpoRows CheckedTpoRows(const std::vector<CTpoPeriod> &periods, int nTicksPerRow,
                       int nMaxRows);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_INTERNAL_TPO_ROWS_H
