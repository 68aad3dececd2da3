#ifndef VOLPROFILE_VOLPROFILE_H
#define VOLPROFILE_VOLPROFILE_H

// Everything a host needs: the platform facilities, the records, the array
// template, the volume index, the session array and its analysis,
// with the grid of equal rows the analysis reads.
//
// Threads: an array or an archive belongs to one thread at a time. Threads
// may each use arrays of their own at once; one array used by two threads at
// the same time (even one reading while the other changes it) needs the
// host's own lock. The allocation counters are process-wide atomics that
// count every thread's allocations; the allocation failure seam
// (FailAllocationAfter) is for tests only: it is process-wide, and the failure
// it arms falls on whichever thread allocates next.
#include <volprofile/platform/char_string.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/object.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/platform/archive.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>
#include <volprofile/records/vol_index.h>
#include <volprofile/containers/array.h>
#include <volprofile/volindex/vol_index_array.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/analysis/point_of_control.h>
#include <volprofile/analysis/value_area.h>
#include <volprofile/analysis/row_grid.h>
#include <volprofile/analysis/row_height.h>
#include <volprofile/analysis/grid_value_area.h>

#endif // VOLPROFILE_VOLPROFILE_H
