#ifndef VOLPROFILE_ANALYSIS_NAKED_POINTS_OF_CONTROL_H
#define VOLPROFILE_ANALYSIS_NAKED_POINTS_OF_CONTROL_H

#include <volprofile/export.h>

namespace volprofile {

// What a session leaves for the sessions after it: the price of its point
// of control and the range its prices covered, all in ticks.
struct VOLPROFILE_EXPORT CSessionRange {
  int m_nPointOfControl = 0;
  int m_nLow = 0;
  int m_nHigh = 0;
};

// Which later session first reached each session's point of control.
//
// pSessions holds nCount sessions in time order. For each session i,
// pnTouchedBy[i] receives the position of the first later session j whose
// range holds the point of control (m_nLow <= price <= m_nHigh of j), or -1
// when no later session does: that point of control is naked, and is drawn
// as a ray from session i to the right; a touched one is drawn up to session
// pnTouchedBy[i]. The last session has no later one (-1), and is not counted
// as naked: returns the number of naked points of control among the
// sessions before the last.
//
// Costs O(n log n): the naked prices are kept in order, and each session
// removes the run of them that its range holds.
//
// Raises the invalid-argument exception, pnTouchedBy unchanged, when nCount
// is negative, a pointer is null while nCount is positive, or a session's
// low lies above its high; the memory exception (pnTouchedBy then partly
// filled) when its working set cannot be had.
VOLPROFILE_EXPORT int FindNakedPointsOfControl(const CSessionRange *pSessions,
                                               int nCount, int *pnTouchedBy);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_NAKED_POINTS_OF_CONTROL_H
