#ifndef VOLPROFILE_ANALYSIS_POINT_OF_CONTROL_H
#define VOLPROFILE_ANALYSIS_POINT_OF_CONTROL_H

#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

namespace volprofile {

// The point of control of a merged profile (ascending prices, one level per
// price, as fnSortAndMerge and fnShrink leave it): the position of the level
// with the largest volume.
//
// Ties: among the levels that share the largest volume, the one whose price
// lies nearest the middle of the profile's price range (the mean of the first
// and the last level's price) wins; of two equally near, the lower price.
//
// Each level is one row: on a profile with gaps between its prices, a gap
// is no row at all. To read a profile as rows of equal height, empty rows
// included, lay it out with BuildRowGrid first (FindGridValueArea gives the
// rows' edges).
//
// Raises the invalid-argument exception (CInvalidArgException*, caught as
// CException*) when the profile is empty, is not in merged form, holds a
// negative or non-finite volume, or its total volume is not positive.
VOLPROFILE_EXPORT int FindPointOfControl(CSessionArray &profile);

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_POINT_OF_CONTROL_H
