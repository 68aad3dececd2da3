/*
 * Builds period lists from plain low/high pairs and reads row volumes back out of a grid, so tests
 * can state both as literals. The comparison and print operators sit in namespace volprofile,
 * where argument-dependent lookup finds them when GoogleTest compares or prints periods.
 */
#ifndef VOLPROFILE_TESTS_ANALYSIS_TPO_TEST_SUPPORT_H
#define VOLPROFILE_TESTS_ANALYSIS_TPO_TEST_SUPPORT_H

#include <volprofile/volprofile.h>

#include <ostream>
#include <vector>

using volprofile::CTpoPeriod;

// Periods numbered 0, 1, 2, ... with the (low, high) ranges given.
inline std::vector<CTpoPeriod>
Consecutive(const std::vector<std::pair<int, int>> &ranges) {
  std::vector<CTpoPeriod> periods;
  for (const auto &range : ranges) {
    // The pairs are low first but CTpoPeriod takes its high before its low. The size is read
    // before the push, so numbering starts at 0.
    periods.push_back(CTpoPeriod{static_cast<int>(periods.size()), range.second,
                                 range.first});
  }
  return periods;
}

// The volumes of a grid's rows, lowest first.
inline std::vector<double> CountsOf(CSessionArray &grid) {
  std::vector<double> counts;
  for (int i = 0; i < grid.fnGetSize(); ++i) {
    counts.push_back(grid.fnGetSession(i).m_dVolume);
  }
  return counts;
}

namespace volprofile {
inline bool operator==(const CTpoPeriod &a, const CTpoPeriod &b) {
  return a.m_nIndex == b.m_nIndex && a.m_nHigh == b.m_nHigh &&
         a.m_nLow == b.m_nLow;
}
inline std::ostream &operator<<(std::ostream &out, const CTpoPeriod &p) {
  return out << "{" << p.m_nIndex << ": " << p.m_nLow << ".." << p.m_nHigh
             << "}";
}
} // namespace volprofile

#endif // VOLPROFILE_TESTS_ANALYSIS_TPO_TEST_SUPPORT_H
