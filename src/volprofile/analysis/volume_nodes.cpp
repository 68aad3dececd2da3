// Peaks and troughs of a grid's smoothed profile, kept by their prominence.
#include <volprofile/analysis/volume_nodes.h>

#include <volprofile/analysis/internal/profile_checks.h>
#include <volprofile/platform/exceptions.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace volprofile {

namespace {

// The centred moving average of w rows, each summed afresh in ascending row
// order over the rows its window holds.
std::vector<double> Smooth(CSessionArray &grid, int nWidth) {
  const int n = grid.fnGetSize();
  const int nHalf = nWidth / 2;
  std::vector<double> smoothed(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int nFrom = std::max(0, i - nHalf);
    const int nTo = std::min(n - 1, i + nHalf);
    double dSum = 0.0;
    for (int j = nFrom; j <= nTo; ++j) {
      dSum += grid.fnGetSession(j).m_dVolume;
    }
    smoothed[static_cast<std::size_t>(i)] = dSum / (nTo - nFrom + 1);
  }
  return smoothed;
}

// For every row i, the lowest value from i back to the nearest row before it
// that is higher than i, that row not included, or back to the first row
// when none is higher; "before" is to the left when bLeftToRight, to the
// right otherwise. One pass with a stack of rows of strictly falling values,
// each holding the lowest value between it and the row beneath it on the
// stack: a row pops every row not above it and takes in their lows, so the
// row left on top is the nearest higher one.
std::vector<double> Cols(const std::vector<double> &values, bool bLeftToRight) {
  const int n = static_cast<int>(values.size());
  std::vector<double> cols(values.size());
  // A type of this file, not std::pair: the library's hidden visibility
  // does not reach instantiations over the standard library's types alone.
  struct Entry {
    double m_dValue;
    double m_dLow; // the lowest value since the entry beneath
  };
  std::vector<Entry> stack;
  stack.reserve(values.size());
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(bLeftToRight ? k : n - 1 - k);
    const double dValue = values[i];
    double dLow = dValue;
    while (!stack.empty() && stack.back().m_dValue <= dValue) {
      dLow = std::min(dLow, stack.back().m_dLow);
      stack.pop_back();
    }
    stack.push_back({dValue, dLow});
    cols[i] = dLow;
  }
  return cols;
}

// A run of rows of equal smoothed volume that is a node, and its prominence.
struct Stretch {
  int m_nFirst;
  int m_nLast;
  double m_dProminence;
};

// The peaks of values whose prominence is above 0 and reaches dThreshold,
// in ascending order.
std::vector<Stretch> ProminentPeaks(const std::vector<double> &values,
                                    double dThreshold) {
  const std::vector<double> left = Cols(values, true);
  const std::vector<double> right = Cols(values, false);
  const int n = static_cast<int>(values.size());
  std::vector<Stretch> peaks;
  int nFirst = 0;
  while (nFirst < n) {
    int nLast = nFirst;
    const double dHeight = values[static_cast<std::size_t>(nFirst)];
    while (nLast + 1 < n &&
           values[static_cast<std::size_t>(nLast + 1)] == dHeight) {
      ++nLast;
    }
    if (nFirst > 0 && nLast + 1 < n &&
        values[static_cast<std::size_t>(nFirst - 1)] < dHeight &&
        values[static_cast<std::size_t>(nLast + 1)] < dHeight) {
      const double dProminence =
          dHeight - std::max(left[static_cast<std::size_t>(nFirst)],
                             right[static_cast<std::size_t>(nLast)]);
      if (dProminence > 0.0 && dProminence >= dThreshold) {
        peaks.push_back({nFirst, nLast, dProminence});
      }
    }
    nFirst = nLast + 1;
  }
  return peaks;
}

CVolumeNode MakeNode(CSessionArray &grid, const std::vector<double> &smoothed,
                     VolumeNodeKind kind, const Stretch &stretch) {
  CVolumeNode node;
  node.m_kind = kind;
  node.m_nFirstRow = stretch.m_nFirst;
  node.m_nLastRow = stretch.m_nLast;
  node.m_nRow = stretch.m_nFirst + (stretch.m_nLast - stretch.m_nFirst) / 2;
  const CSession &row = grid.fnGetSession(node.m_nRow);
  node.m_nLow = row.m_nLow;
  node.m_nHigh = row.m_nHigh;
  node.m_dVolume = row.m_dVolume;
  node.m_dSmoothed = smoothed[static_cast<std::size_t>(node.m_nRow)];
  node.m_dProminence = stretch.m_dProminence;
  return node;
}

std::vector<CVolumeNode> FindNodes(CSessionArray &grid,
                                   const CVolumeNodeRule &rule) {
  const std::vector<double> smoothed = Smooth(grid, rule.m_nSmoothingRows);
  double dLargest = 0.0;
  for (int i = 0; i < grid.fnGetSize(); ++i) {
    dLargest = std::max(dLargest, grid.fnGetSession(i).m_dVolume);
  }
  // Multiplied before dividing, so that a whole share of a whole volume is
  // exact (30% of 10 is 3, where 10 * 0.3 is above 3).
  double dThreshold = dLargest * rule.m_dProminencePercent / 100.0;
  if (!std::isfinite(dThreshold)) {
    dThreshold = dLargest / 100.0 * rule.m_dProminencePercent;
  }

  // A trough of the profile is a peak of its negation, with the same
  // prominence: negating is exact, and turns the ridges into cols.
  std::vector<double> negated(smoothed.size());
  std::transform(smoothed.begin(), smoothed.end(), negated.begin(),
                 [](double d) { return -d; });
  const std::vector<Stretch> peaks = ProminentPeaks(smoothed, dThreshold);
  const std::vector<Stretch> troughs = ProminentPeaks(negated, dThreshold);

  std::vector<CVolumeNode> nodes;
  nodes.reserve(peaks.size() + troughs.size());
  // A peak and a trough never share a row: merge the two ascending lists.
  std::size_t p = 0;
  std::size_t t = 0;
  while (p < peaks.size() || t < troughs.size()) {
    const bool bPeak =
        t == troughs.size() ||
        (p < peaks.size() && peaks[p].m_nFirst < troughs[t].m_nFirst);
    if (bPeak) {
      nodes.push_back(
          MakeNode(grid, smoothed, VolumeNodeKind::kHigh, peaks[p++]));
    } else {
      nodes.push_back(
          MakeNode(grid, smoothed, VolumeNodeKind::kLow, troughs[t++]));
    }
  }
  return nodes;
}

} // namespace

std::vector<CVolumeNode> FindVolumeNodes(CSessionArray &grid, int nTicksPerRow,
                                         const CVolumeNodeRule &rule) {
  if (rule.m_nSmoothingRows < 1 || rule.m_nSmoothingRows > kMaxSmoothingRows ||
      rule.m_nSmoothingRows % 2 == 0 ||
      !(rule.m_dProminencePercent >= 0.0 &&
        rule.m_dProminencePercent <= 100.0)) {
    AfxThrowInvalidArgException();
  }
  internal::CheckRowGrid(grid, nTicksPerRow);
  internal::CheckedTotalVolume(grid);
  try {
    return FindNodes(grid, rule);
  } catch (const std::bad_alloc &) {
    AfxThrowMemoryException();
  }
}

} // namespace volprofile
