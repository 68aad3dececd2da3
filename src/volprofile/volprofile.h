#ifndef VOLPROFILE_VOLPROFILE_H
#define VOLPROFILE_VOLPROFILE_H

// Everything a host needs: the platform facilities, the records, the array
// template, the volume index, the session array, the level accumulator
// and the analysis, with the grid of equal rows the analysis reads, order
// flow on it, the volume nodes, the TPO profiles laid out on it, and the
// developing levels and naked points of control of sessions.
//
// Threads: an array, an accumulator or an archive belongs to one thread at a
// time. Threads may each use objects of their own at once; one object used by
// two threads at the same time (even one reading while the other changes it)
// needs the host's own lock. The library keeps no other shared state: its
// allocation bookkeeping is atomic.
#include <volprofile/platform/char_string.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/object.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/platform/archive.h>
#include <volprofile/platform/version.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>
#include <volprofile/records/vol_index.h>
#include <volprofile/containers/array.h>
#include <volprofile/volindex/vol_index_array.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/distribution/level_accumulator.h>
#include <volprofile/analysis/point_of_control.h>
#include <volprofile/analysis/value_area.h>
#include <volprofile/analysis/row_grid.h>
#include <volprofile/analysis/row_height.h>
#include <volprofile/analysis/grid_value_area.h>
#include <volprofile/analysis/order_flow.h>
#include <volprofile/analysis/volume_nodes.h>
#include <volprofile/analysis/tpo_letters.h>
#include <volprofile/analysis/tpo_periods.h>
#include <volprofile/analysis/tpo_profile.h>
#include <volprofile/analysis/tpo_session.h>
#include <volprofile/analysis/developing_levels.h>
#include <volprofile/analysis/naked_points_of_control.h>

#endif // VOLPROFILE_VOLPROFILE_H
