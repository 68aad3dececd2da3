#ifndef VOLPROFILE_ANALYSIS_ROW_GRID_H
#define VOLPROFILE_ANALYSIS_ROW_GRID_H

#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

namespace volprofile {

// The most rows BuildRowGrid lays out (about 32 MB of levels). A grid of more
// rows than a screen, a file or a chart can show is a mistake in the row
// height, not a profile to build.
inline constexpr int kMaxGridRows = 1000000;

// Lays a merged profile (ascending prices in ticks, one level per price, as
// fnSortAndMerge leaves it) out as rows of nTicksPerRow ticks each, into
// grid, which is emptied first.
//
// Alignment: rows start at the multiples of nTicksPerRow, so the level at
// price p belongs to the row that starts at floor(p / nTicksPerRow) *
// nTicksPerRow (rounded toward negative infinity: -1 is in the row starting
// at -nTicksPerRow). Only a level's m_nPrice places it; its m_nHigh and
// m_nLow (a bar's range) are not read.
//
// The grid is contiguous: one level per row from the row of the lowest price
// to the row of the highest, rows that no level falls into included, with
// volume 0. Each of grid's levels is one row:
//   m_nPrice  the row's label, its low edge (the row's start)
//   m_nLow    the row's low edge, equal to m_nPrice
//   m_nHigh   the row's high edge, m_nPrice + nTicksPerRow - 1
//   m_dVolume the sum of the volumes of the levels in the row (added in
//             ascending price order), 0 for an empty row
// so the grid is itself a merged profile with prices nTicksPerRow apart, and
// FindPointOfControl, FindValueArea and FindGridValueArea read it row by row.
// With nTicksPerRow 1 every price between the lowest and the highest is a
// row.
//
// nMaxRows (1 to kMaxGridRows) caps the number of rows: a profile whose rows
// would number more is refused before anything is allocated, so that a
// hostile span (prices 0 and 2^31 - 1 in rows of one tick) fails at once.
//
// Raises the invalid-argument exception (CInvalidArgException*), grid
// unchanged, when nTicksPerRow is below 1, nMaxRows is outside 1 to
// kMaxGridRows, grid is profile, profile is empty or not in merged form or
// holds a negative or non-finite volume, the rows would number more than
// nMaxRows, a row's edge would not fit a 32-bit price (the lowest row
// starting below INT_MIN, or the highest row ending above INT_MAX), or a
// row's volume adds up to infinity. Raises the memory exception
// (CMemoryException*) when grid cannot grow; grid is then left empty.
VOLPROFILE_EXPORT void BuildRowGrid(CSessionArray &profile, int nTicksPerRow,
                                    CSessionArray &grid,
                                    int nMaxRows = kMaxGridRows);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_ROW_GRID_H
