#ifndef VOLPROFILE_ANALYSIS_TPO_PROFILE_H
#define VOLPROFILE_ANALYSIS_TPO_PROFILE_H

#include <volprofile/analysis/row_grid.h>
#include <volprofile/analysis/tpo_periods.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

#include <string>
#include <vector>

namespace volprofile {

// A time-price-opportunity (TPO) profile counts time at price instead of
// volume: each period of a session adds one count to every row of the grid
// that its range reaches (from the row of its low to the row of its high,
// every row between included, as its trades passed through them). So it is a
// profile like any other, on the same rows of nTicksPerRow ticks as
// BuildRowGrid lays out, whose volume at a row is the number of periods that
// traded there; FindPointOfControl and FindGridValueArea read it with their
// own rules and give the TPO point of control and value area.
//
// The periods are those of one session, as CTpoPeriodBuilder gives them: at
// least one, in strictly ascending order of their numbers (m_nIndex, not
// negative), each with m_nLow at most m_nHigh.

// Lays the TPO profile of the periods out as a grid of rows of nTicksPerRow
// ticks into grid (emptied first), as BuildRowGrid does: one level per row
// from the row of the session's low to the row of its high, with the count
// of the periods in the row as its volume (a row between two periods that
// neither reached has 0).
//
// The counts are gathered by a CLevelAccumulator, one tick of volume 1 at a
// row's start for every row of every period, and laid out by BuildRowGrid,
// so the grid is the one a volume profile of those ticks would have.
//
// Raises the invalid-argument exception (CInvalidArgException*), grid
// unchanged, when the periods are not as above, nTicksPerRow is below 1,
// nMaxRows is outside 1 to kMaxGridRows, the rows would number more than
// nMaxRows (checked before any count is made) or a row's edge would not fit
// a 32-bit price. Raises the memory exception (CMemoryException*) when the
// counts cannot be stored; grid is then empty or as it was.
VOLPROFILE_EXPORT void BuildTpoProfile(const std::vector<CTpoPeriod> &periods,
                                       int nTicksPerRow, CSessionArray &grid,
                                       int nMaxRows = kMaxGridRows);

// The letters of each row of the grid BuildTpoProfile lays out for the same
// periods and row height, lowest row first: for every row the tokens
// (TpoLetter) of the periods that traded there, in period order, written one
// after another ("ABD", "zA2B2"), an empty text for a row no period reached.
// A row's count is its number of tokens.
//
// Raises as BuildTpoProfile does.
VOLPROFILE_EXPORT std::vector<std::string>
TpoRowLetters(const std::vector<CTpoPeriod> &periods, int nTicksPerRow,
              int nMaxRows = kMaxGridRows);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_TPO_PROFILE_H
