#ifndef VOLPROFILE_ANALYSIS_NAKED_POINTS_OF_CONTROL_H
#define VOLPROFILE_ANALYSIS_NAKED_POINTS_OF_CONTROL_H

#include <volprofile/export.h>

namespace volprofile {

// What a session leaves for the sessions after it: its point of control and
// the range its prices covered, all in ticks. The point of control is a row
// of the profile: m_nPointOfControl is the row's low edge, and the row covers
// m_nPointOfControlTicks ticks from it (1 for a profile of one tick a row).
struct VOLPROFILE_EXPORT CSessionRange {
  int m_nPointOfControl = 0;
  int m_nLow = 0;
  int m_nHigh = 0;
  int m_nPointOfControlTicks = 1;
};

// Which later session first reached each session's point of control.
//
// pSessions holds nCount sessions in time order. For each session i,
// pnTouchedBy[i] receives the position of the first later session j whose
// range overlaps i's point of control row (j's m_nLow at most the row's top
// tick, and j's m_nHigh at least the row's low edge): a trade anywhere in the
// row reaches it. It receives -1 when no later session does: that point of
// control is naked, and is drawn as a ray from session i to the right; a
// touched one is drawn up to session pnTouchedBy[i]. The last session has no
// later one (-1), and is not counted as naked: returns the number of naked
// points of control among the sessions before the last.
//
// Costs O(n log n) when the rows are of one height: the naked rows are kept
// in order of their low edge, and each session removes those its range
// overlaps, looking below its low no further than the tallest row.
//
// Raises the invalid-argument exception, pnTouchedBy unchanged, when nCount
// is negative, a pointer is null while nCount is positive, a session's low
// lies above its high, or a point of control row is below one tick or ends
// above the largest price; the memory exception (pnTouchedBy then partly
// filled) when its working set cannot be had.
VOLPROFILE_EXPORT int FindNakedPointsOfControl(const CSessionRange *pSessions,
                                               int nCount, int *pnTouchedBy);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_NAKED_POINTS_OF_CONTROL_H
