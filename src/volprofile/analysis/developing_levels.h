#ifndef VOLPROFILE_ANALYSIS_DEVELOPING_LEVELS_H
#define VOLPROFILE_ANALYSIS_DEVELOPING_LEVELS_H

#include <volprofile/analysis/grid_value_area.h>
#include <volprofile/analysis/row_grid.h>
#include <volprofile/analysis/value_area.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

namespace volprofile {

namespace internal {
struct DevelopingRows;
} // namespace internal

// A profile on a grid of equal rows that grows tick by tick, for the point
// of control and value area as they stand at the end of each step of a
// session (the developing levels), without building the profile again at
// each step.
//
// The rows are those BuildRowGrid lays out: rows of nTicksPerRow ticks
// starting at its multiples, contiguous from the row of the lowest price
// added to the row of the highest, empty rows included. Each tick adds its
// volume to its row and to the total at once, and the largest row volume is
// kept with the row that holds it, so fnFindLevels costs the walk of the
// value area over the rows (and, while several rows share the largest
// volume, one pass over the rows to break the tie), never a pass over the
// ticks.
//
// fnFindLevels gives what FindGridValueArea gives on BuildRowGrid of the
// ticks added so far, merged by fnSortAndMerge: the same rows, point of
// control (ties included), area and edges. A row's volume and the total are
// summed here in arrival order, there by price and then arrival; the two are
// equal whenever the sums are exact in double (whole volumes below 2^53 in
// total, as shares and contracts are) and otherwise differ in the last bits.
class VOLPROFILE_EXPORT CDevelopingProfile {
public:
  // An empty profile of rows of nTicksPerRow ticks, at most nMaxRows of them.
  // Raises the invalid-argument exception when nTicksPerRow is below 1 or
  // nMaxRows is outside 1 to kMaxGridRows, and the memory exception when its
  // state cannot be had.
  explicit CDevelopingProfile(int nTicksPerRow, int nMaxRows = kMaxGridRows);
  CDevelopingProfile(const CDevelopingProfile &) = delete;
  CDevelopingProfile &operator=(const CDevelopingProfile &) = delete;
  ~CDevelopingProfile();

  // Adds volume at the price to its row. Returns 1; 0, the profile as it
  // was, when the volume is negative or not finite, the total volume would
  // become infinite, the row's edges would not fit a 32-bit price, the rows
  // would number more than nMaxRows, or memory cannot be had.
  int fnAddTick(int nPrice, double dVolume);

  // The number of rows (0 before the first tick).
  int fnGetRowCount() const;

  // The point of control and value area of the rows now, as
  // FindGridValueArea(grid, nTicksPerRow, dSharePercent, step) gives them on
  // the grid of the ticks added so far (row positions counted from the
  // lowest row now). Raises the invalid-argument exception when the share is
  // not in (0, 100], or no tick has been added, or the total volume is not
  // positive and finite.
  CGridValueArea
  fnFindLevels(double dSharePercent = 70.0,
               ValueAreaStep step = ValueAreaStep::kOneRow) const;
  // The same with the tie rule of FindValueArea's tie (the one above takes
  // ValueAreaTie::kBothSides).
  CGridValueArea fnFindLevels(double dSharePercent, ValueAreaStep step,
                              ValueAreaTie tie) const;

  // Empties grid and fills it with the rows as BuildRowGrid lays them out.
  // Raises the invalid-argument exception, grid unchanged, when grid holds
  // no row yet; the memory exception, grid left empty, when grid cannot grow.
  void fnBuildGrid(CSessionArray &grid) const;

  // Forgets every tick (for the next session); keeps the row height.
  void fnRemoveAll();

private:
  internal::DevelopingRows *m_pRows;
};

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_DEVELOPING_LEVELS_H
