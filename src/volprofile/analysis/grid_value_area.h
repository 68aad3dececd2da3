#ifndef VOLPROFILE_ANALYSIS_GRID_VALUE_AREA_H
#define VOLPROFILE_ANALYSIS_GRID_VALUE_AREA_H

#include <volprofile/analysis/value_area.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

namespace volprofile {

// The value area of a grid of equal rows (BuildRowGrid), with the edges of
// its rows in ticks. A new structure beside CValueArea, so that CValueArea's
// layout and meaning stay as hosts know them.
struct VOLPROFILE_EXPORT CGridValueArea {
  CValueArea m_area;             // as FindValueArea gives it on the grid:
                                 // row positions, and the rows' labels
  int m_nLowEdge = 0;            // low edge of the area's lowest row
  int m_nHighEdge = 0;           // high edge of the area's highest row
  int m_nPointOfControlLow = 0;  // low edge of the point of control's row
  int m_nPointOfControlHigh = 0; // high edge of the point of control's row
};

// FindValueArea on a grid of rows of nTicksPerRow ticks, with the edges.
//
// The grid is one level per row, contiguous, rows of volume 0 included, as
// BuildRowGrid makes it: level i's price is the low edge of its row, p0 + i
// * nTicksPerRow, with p0 a multiple of nTicksPerRow; the row ends at its
// price + nTicksPerRow - 1. The edges come from the prices and the row
// height, not from the levels' m_nHigh and m_nLow.
//
// On the grid each step of the value area is one row (two with
// ValueAreaStep::kTwoRows): an empty row is a row of volume 0, which the
// other side outweighs, and which both sides take when they are equal (both
// empty). The point of control is the row of largest volume; among rows of
// equal volume the one whose middle lies nearest the middle of the grid
// (halfway between the lowest row's low edge and the highest row's high
// edge) wins, and of two equally near the lower. Every row has the same
// height, so this is FindPointOfControl's rule on the rows' labels.
//
// Raises the invalid-argument exception (CInvalidArgException*) when
// nTicksPerRow is below 1, the levels are not such a grid (a gap, prices not
// nTicksPerRow apart, a first price not a multiple of nTicksPerRow, a last
// row ending above INT_MAX), and in every case FindValueArea does.
VOLPROFILE_EXPORT CGridValueArea FindGridValueArea(
    CSessionArray &grid, int nTicksPerRow, double dSharePercent = 70.0,
    ValueAreaStep step = ValueAreaStep::kOneRow);
// The same with FindValueArea's tie rule (the one above takes
// ValueAreaTie::kBothSides).
VOLPROFILE_EXPORT CGridValueArea
FindGridValueArea(CSessionArray &grid, int nTicksPerRow, double dSharePercent,
                  ValueAreaStep step, ValueAreaTie tie);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_GRID_VALUE_AREA_H
