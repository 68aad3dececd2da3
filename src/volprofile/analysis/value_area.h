#ifndef VOLPROFILE_ANALYSIS_VALUE_AREA_H
#define VOLPROFILE_ANALYSIS_VALUE_AREA_H

#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

namespace volprofile {

// How far the value area reaches out on each step.
enum class ValueAreaStep {
  kOneRow, // compare the next row above with the next row below
  kTwoRows // compare the next two rows above with the next two rows below
};

// What a step takes in when the rows above and below hold the same volume.
enum class ValueAreaTie {
  kBothSides, // both sides in the one step
  kAbove      // the side above alone, as most charting platforms do
};

// The value area of a merged profile: the run of levels around the point of
// control that holds a share of the total volume.
struct VOLPROFILE_EXPORT CValueArea {
  int m_nPointOfControl = -1;  // position of the point of control
  int m_nFirst = -1;           // position of the lowest level in the area
  int m_nLast = -1;            // position of the highest level in the area
  int m_nLowPrice = 0;         // m_nPrice of the level at m_nFirst
  int m_nHighPrice = 0;        // m_nPrice of the level at m_nLast
  double m_dVolume = 0.0;      // volume of the levels m_nFirst to m_nLast
  double m_dTotalVolume = 0.0; // volume of the whole profile

  // Number of levels the area spans.
  int GetLevelCount() const { return m_nLast - m_nFirst + 1; }
};

// The value area holding at least dSharePercent percent (default 70) of the
// profile's volume. It starts at the point of control (FindPointOfControl)
// and grows outward: each step compares the volume of the next row (or next
// two rows, with ValueAreaStep::kTwoRows) above the area with that below it
// and takes in the side holding more; when they hold the same volume both
// sides are taken in the same step (ValueAreaTie::kBothSides; with kAbove
// the side above alone, and the one below is compared again next step). A side that has reached the end of the
// profile offers nothing, and near an end a two-row step takes the one row
// left. The area stops growing as soon as its volume reaches the share; at
// 100 percent it is the whole profile, empty end levels included.
//
// The steps go from level to level, whatever the distance between their
// prices: adaptive levels (fnShrink) are stepped over as they are, and a gap
// between prices is not a row. On a grid of equal rows (BuildRowGrid) every
// row, empty or not, is a level; FindGridValueArea adds the rows' edges.
//
// Raises the invalid-argument exception (CInvalidArgException*) when the
// share is not in (0, 100], and in every case FindPointOfControl does.
VOLPROFILE_EXPORT CValueArea
FindValueArea(CSessionArray &profile, double dSharePercent = 70.0,
              ValueAreaStep step = ValueAreaStep::kOneRow);
VOLPROFILE_EXPORT CValueArea FindValueArea(CSessionArray &profile,
                                           double dSharePercent,
                                           ValueAreaStep step,
                                           ValueAreaTie tie);

namespace internal {

// Which sides a step of the value area takes in, given the rows each offers
// (nAbove, nBelow: 0 at an end of the profile) and their volumes: the one
// rule FindValueArea and the developing levels both follow.
inline void ValueAreaSides(int nAbove, int nBelow, double dAbove,
                           double dBelow, ValueAreaTie tie, bool &bAbove,
                           bool &bBelow) {
  bAbove = nAbove > 0 && (nBelow == 0 || dAbove >= dBelow);
  bBelow = nBelow > 0 && (nAbove == 0 || dBelow >= dAbove);
  if (bAbove && bBelow && tie == ValueAreaTie::kAbove) {
    bBelow = false;
  }
}

} // namespace internal

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_VALUE_AREA_H
