// The value area of a grid of equal rows, with its edges.
#include <volprofile/analysis/grid_value_area.h>

#include <volprofile/analysis/internal/profile_checks.h>
#include <volprofile/platform/exceptions.h>

namespace volprofile {

// Checks that the levels form a grid, runs FindValueArea on the row labels, then turns the labels
// it returns into tick edges; the overload without a tie rule forwards to the other.
CGridValueArea FindGridValueArea(CSessionArray &grid, int nTicksPerRow,
                                 double dSharePercent, ValueAreaStep step) {
  return FindGridValueArea(grid, nTicksPerRow, dSharePercent, step,
                           ValueAreaTie::kBothSides);
}

CGridValueArea FindGridValueArea(CSessionArray &grid, int nTicksPerRow,
                                 double dSharePercent, ValueAreaStep step,
                                 ValueAreaTie tie) {
  if (nTicksPerRow < 1) {
    AfxThrowInvalidArgException();
  }
  // Ensures the highest row ends within int, so adding nHighOffset below cannot overflow.
  internal::CheckRowGrid(grid, nTicksPerRow);
  CGridValueArea result;
  result.m_area = FindValueArea(grid, dSharePercent, step, tie);
  const int nHighOffset = nTicksPerRow - 1;
  const CValueArea &area = result.m_area;
  result.m_nLowEdge = area.m_nLowPrice;
  // A label is its row's low edge: with 5 ticks per row, a top row labelled 110 ends at 114.
  result.m_nHighEdge = area.m_nHighPrice + nHighOffset;
  // The area holds a row position here, not a price.
  result.m_nPointOfControlLow =
      grid.fnGetSession(area.m_nPointOfControl).m_nPrice;
  result.m_nPointOfControlHigh = result.m_nPointOfControlLow + nHighOffset;
  return result;
}

} // namespace volprofile
