#ifndef VOLPROFILE_TOOLS_CORE_ROW_LAYOUT_H
#define VOLPROFILE_TOOLS_CORE_ROW_LAYOUT_H

#include "decimal.h"
#include "host_profile.h"

namespace volprofile {
namespace cli {

// How the merged profile becomes the rows every output shows.
struct RowChoice {
  int m_nTicksPerRow = 0; // --ticks-per-row; 0: not given
  int m_nRows = 0;        // --rows: at most this many equal rows; 0: not given
  int m_nFold = 0;        // --fold: adaptive levels of unequal height; 0: none
};

// Lays the merged, non-empty profile out as rows into `rows` (emptied first)
// and returns their height in ticks, or 0 for folded levels of unequal height.
//
// Equal rows (everything but --fold): a contiguous grid of rows of K ticks
// from the row of the lowest price to the row of the highest, rows without
// volume included. K is --ticks-per-row; for --rows N the smallest height
// that covers the prices in at most N rows (a range of fewer than N ticks
// gets one row per tick, so fewer rows); with neither, the smallest of 1, 2,
// 5, 10, 20, 50, ... ticks that gives at most 100 rows. Each row's m_nPrice
// and m_nLow are its low edge, m_nHigh its high edge (the row's top tick).
//
// Folded (--fold N): the levels (or, with --ticks-per-row, the grid's rows)
// that hold volume, folded to N by the library's adaptive shrink, which folds
// the thinnest levels into their neighbours so that the busy parts keep their
// detail. A folded level keeps the price of the level that received the
// others; it spans from the lowest price it holds up to just below the next
// level's span, the last one to the highest price it holds, so that the
// spans cover the range without gaps or overlaps. m_nLow and m_nHigh are the
// span's edges.
//
// Throws Failure (bad options) when the rows cannot be laid out: a row
// height giving more rows than kMaxGridRows, rows whose edges do not fit a
// price, or --rows 1 across zero; `unit` names the prices in the messages.
int LayOutRows(CHostProfile &profile, const RowChoice &choice,
               const Decimal &unit, CHostProfile &rows);

// The height in ticks LayOutRows gives equal rows over the prices nLow to
// nHigh (nLow <= nHigh): what profiles laid out on one common height share.
// The height depends on the range alone, so the two ends stand for the
// profiles; throws as LayOutRows does.
int RowHeightOver(int nLow, int nHigh, const RowChoice &choice,
                  const Decimal &unit);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_ROW_LAYOUT_H
