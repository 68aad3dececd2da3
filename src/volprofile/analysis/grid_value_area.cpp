// The value area of a grid of equal rows, with its edges.
#include <volprofile/analysis/grid_value_area.h>

#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/platform/exceptions.h>

#include <cstdint>

namespace volprofile {

namespace {

// Raises the invalid-argument exception unless the levels are contiguous rows
// of nHeight ticks, aligned at its multiples, whose last row ends within
// the int range.
void CheckGrid(CSessionArray &grid, std::int64_t nHeight) {
  const int n = grid.fnGetSize();
  if (n <= 0) {
    AfxThrowInvalidArgException();
  }
  const std::int64_t nFirst = grid.fnGetSession(0).m_nPrice;
  if (internal::RowStart(nFirst, nHeight) != nFirst) {
    AfxThrowInvalidArgException();
  }
  for (int i = 1; i < n; ++i) {
    if (grid.fnGetSession(i).m_nPrice != nFirst + i * nHeight) {
      AfxThrowInvalidArgException();
    }
  }
  if (nFirst + n * nHeight - 1 > internal::kHighestPrice) {
    AfxThrowInvalidArgException();
  }
}

} // namespace

CGridValueArea FindGridValueArea(CSessionArray &grid, int nTicksPerRow,
                                 double dSharePercent, ValueAreaStep step) {
  if (nTicksPerRow < 1) {
    AfxThrowInvalidArgException();
  }
  CheckGrid(grid, nTicksPerRow);
  CGridValueArea result;
  result.m_area = FindValueArea(grid, dSharePercent, step);
  const int nHighOffset = nTicksPerRow - 1;
  const CValueArea &area = result.m_area;
  result.m_nLowEdge = area.m_nLowPrice;
  result.m_nHighEdge = area.m_nHighPrice + nHighOffset;
  result.m_nPointOfControlLow =
      grid.fnGetSession(area.m_nPointOfControl).m_nPrice;
  result.m_nPointOfControlHigh = result.m_nPointOfControlLow + nHighOffset;
  return result;
}

} // namespace volprofile
