#ifndef VOLPROFILE_ANALYSIS_ROW_HEIGHT_H
#define VOLPROFILE_ANALYSIS_ROW_HEIGHT_H

#include <volprofile/export.h>

namespace volprofile {

// Choosing the row height (in ticks) of a grid of rows (BuildRowGrid) that
// covers the prices nLowPrice to nHighPrice (in ticks, both included). Rows
// are aligned as BuildRowGrid aligns them, at the multiples of the height, so
// a height of K gives floor(nHighPrice / K) - floor(nLowPrice / K) + 1 rows
// (floors toward negative infinity). A height is usable only where every
// row's edges fit a 32-bit price: BuildRowGrid accepts every height these
// functions return for the same range.

// The smallest row height K such that the rows covering the range number at
// most nRows: the finest grid of at most nRows equal rows.
//
// A range shorter than nRows ticks gives K = 1 and one row per tick, fewer
// rows than nRows. Otherwise the grid may still have fewer than nRows rows:
// no smaller K gives at most nRows, and this K happens to give fewer (ten
// ticks 0 to 9 in at most 6 rows: K = 2, 5 rows). Since rows are aligned, a
// larger K does not always give fewer rows (5 to 14: K = 5 gives 2 rows, 6
// gives 3), so the search does not stop at the first height that is too
// small for the next.
//
// Raises the invalid-argument exception (CInvalidArgException*) when nRows
// is below 1, nLowPrice is above nHighPrice, or no height gives so few rows
// with edges that fit 32 bits: zero always starts a row, so a range that
// crosses it (nLowPrice < 0 <= nHighPrice) needs at least two rows.
VOLPROFILE_EXPORT int ChooseRowHeight(int nLowPrice, int nHighPrice, int nRows);

// The most rows the default row height gives.
inline constexpr int kDefaultMaxRows = 100;

// The row height to use when the host is given no row option: the smallest K
// of the sequence 1, 2, 5, 10, 20, 50, 100, ... ticks whose rows covering
// the range number at most kDefaultMaxRows, so that a row is a round number
// of ticks (with a tick of 0.01: 0.01, 0.02, 0.05, 0.10, ...) and a profile
// fits a screen. A range of at most 100 ticks keeps one row per tick; a
// longer one gets 40 to 100 rows (the steps of the sequence are at most 2.5
// apart). Where no height of the sequence has edges that fit 32 bits (rows
// reaching INT_MAX or INT_MIN need a power of two), the height is
// ChooseRowHeight(nLowPrice, nHighPrice, kDefaultMaxRows).
//
// Raises the invalid-argument exception (CInvalidArgException*) when
// nLowPrice is above nHighPrice.
VOLPROFILE_EXPORT int ChooseDefaultRowHeight(int nLowPrice, int nHighPrice);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_ROW_HEIGHT_H
