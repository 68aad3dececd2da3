#ifndef VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_SHRINK_REFERENCE_H
#define VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_SHRINK_REFERENCE_H

#include <volprofile/volprofile.h>

// Shrinking as the plain procedure makes it, for comparison with fnShrink:
// size - target iterations, each scanning for the interior level of smallest
// volume != 0 and folding it into the nearer level of volume > 0 (price
// distances in 64 bits), then RemoveAt of each empty level from the end.
// Raises the invalid-argument exception where a fold has no level or no
// neighbour, with the folds before it made and nothing removed.
int ReferenceShrink(CArray<CSession, CSession &> &levels, int target);

#endif // VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_SHRINK_REFERENCE_H
