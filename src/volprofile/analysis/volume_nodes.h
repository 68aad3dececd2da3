#ifndef VOLPROFILE_ANALYSIS_VOLUME_NODES_H
#define VOLPROFILE_ANALYSIS_VOLUME_NODES_H

#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

#include <vector>

namespace volprofile {

// The widest smoothing window FindVolumeNodes takes, in rows. Each row's
// average is summed afresh over its window (so that equal runs of rows give
// bit-equal averages, and a plateau stays flat), which costs rows * window.
inline constexpr int kMaxSmoothingRows = 99;

// How FindVolumeNodes tells a node from noise.
struct VOLPROFILE_EXPORT CVolumeNodeRule {
  // The width w of the centred moving average the profile is smoothed with
  // first: odd, 1 (no smoothing) to kMaxSmoothingRows. Row i becomes the
  // mean of rows i - w/2 to i + w/2; near the ends the window holds only
  // the rows there are, and the mean is over those.
  int m_nSmoothingRows = 3;
  // The least prominence of a node, in percent (0 to 100) of the point of
  // control's volume (the largest row volume of the grid, not smoothed).
  double m_dProminencePercent = 10.0;
};

enum class VolumeNodeKind {
  kHigh, // a high-volume node: a local peak of the smoothed profile
  kLow   // a low-volume node: a local trough of the smoothed profile
};

// A node of a grid's profile. Not marked for export, unlike the other
// records of the analysis: it has no members to export, and the mark would
// export every std::vector member the library instantiates for it.
struct CVolumeNode {
  VolumeNodeKind m_kind = VolumeNodeKind::kHigh;
  int m_nRow = -1;            // position of the node's row in the grid
  int m_nFirstRow = -1;       // the first row of the node's flat top or bottom
  int m_nLastRow = -1;        // its last row (m_nFirstRow for a single row)
  int m_nLow = 0;             // low edge of the node's row, in ticks
  int m_nHigh = 0;            // high edge of the node's row, in ticks
  double m_dVolume = 0.0;     // the row's volume in the grid
  double m_dSmoothed = 0.0;   // the row's smoothed volume
  double m_dProminence = 0.0; // how far it stands out, smoothed
};

// The high- and low-volume nodes of a grid of equal rows (BuildRowGrid,
// COrderFlowGrid::GetTotalGrid), in ascending row order.
//
// The rule. The rows' volumes are smoothed by the rule's moving average;
// runs of rows of equal smoothed volume are one flat stretch. A peak is a
// stretch with a lower stretch on each side; a trough, one with a higher
// stretch on each side. A stretch at either end of the grid is neither: a
// node must stand out on both sides, so a profile that climbs to its last
// row has no node there, and a flat profile has none at all.
//
// A peak's prominence is its height minus the higher of its two cols: on
// each side, the col is the lowest smoothed volume between the peak and the
// nearest row higher than the peak on that side, or the end of the grid when
// no row there is higher. A trough's prominence is the lower of its two
// ridges minus its depth: on each side, the highest smoothed volume between
// the trough and the nearest lower row, or the end. So the highest peak of
// a bell-shaped profile stands out by its height less the higher of its
// tails, and a lesser peak by its height less the trough that parts it from
// the higher one. A peak or trough is a node when its prominence is above 0
// and at least the rule's share of the point of control's volume.
//
// A node's row is the middle row of its stretch; of the two middle rows of
// a stretch of an even number of rows, the lower.
//
// Raises the invalid-argument exception (CInvalidArgException*) when the
// levels are not such a grid (as FindGridValueArea refuses them), hold a
// negative or non-finite volume or no positive one, the smoothing width is
// even or outside 1 to kMaxSmoothingRows, or the share is outside 0 to 100
// or not a number. Raises the memory exception (CMemoryException*) when its
// working arrays cannot be had.
VOLPROFILE_EXPORT std::vector<CVolumeNode>
FindVolumeNodes(CSessionArray &grid, int nTicksPerRow,
                const CVolumeNodeRule &rule = CVolumeNodeRule());

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_VOLUME_NODES_H
