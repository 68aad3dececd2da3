// Laying a merged profile out as a contiguous grid of equal rows.
#include <volprofile/analysis/row_grid.h>

#include <volprofile/analysis/internal/profile_checks.h>
#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/platform/exceptions.h>

#include <cmath>
#include <cstdint>

namespace volprofile {

namespace {

// Calls visit(row start, row volume) for every row from nFirstRow to
// nLastRow, in ascending order, empty rows included. The levels are walked
// once: each row takes the run of levels whose prices fall into it.
template <class Visit>
void ForEachRow(CSessionArray &profile, std::int64_t nFirstRow,
                std::int64_t nLastRow, std::int64_t nHeight, Visit visit) {
  const int n = profile.fnGetSize();
  int i = 0;
  for (std::int64_t nRow = nFirstRow; nRow <= nLastRow; nRow += nHeight) {
    double dVolume = 0.0;
    while (i < n && internal::RowStart(profile.fnGetSession(i).m_nPrice,
                                       nHeight) == nRow) {
      dVolume += profile.fnGetSession(i).m_dVolume;
      ++i;
    }
    visit(nRow, dVolume);
  }
}

} // namespace

void BuildRowGrid(CSessionArray &profile, int nTicksPerRow, CSessionArray &grid,
                  int nMaxRows) {
  if (nTicksPerRow < 1 || nMaxRows < 1 || nMaxRows > kMaxGridRows ||
      &grid == &profile) {
    AfxThrowInvalidArgException();
  }
  internal::CheckMergedLevels(profile);
  const int n = profile.fnGetSize();
  const std::int64_t nHeight = nTicksPerRow;
  const std::int64_t nFirstRow =
      internal::RowStart(profile.fnGetSession(0).m_nPrice, nHeight);
  const std::int64_t nLastRow =
      internal::RowStart(profile.fnGetSession(n - 1).m_nPrice, nHeight);
  if (nFirstRow < internal::kLowestPrice ||
      nLastRow + nHeight - 1 > internal::kHighestPrice) {
    AfxThrowInvalidArgException();
  }
  // Counted before anything is allocated: the span decides the grid's size,
  // not the number of levels.
  const std::int64_t nRows = (nLastRow - nFirstRow) / nHeight + 1;
  if (nRows > nMaxRows) {
    AfxThrowInvalidArgException();
  }

  // The sums are checked before grid changes, so that a row whose volume
  // overflows leaves grid as it was.
  ForEachRow(profile, nFirstRow, nLastRow, nHeight,
             [](std::int64_t, double dVolume) {
               if (!std::isfinite(dVolume)) {
                 AfxThrowInvalidArgException();
               }
             });
  grid.fnRemoveAll();
  ForEachRow(profile, nFirstRow, nLastRow, nHeight,
             [&grid, nHeight](std::int64_t nRow, double dVolume) {
               const int nLow = static_cast<int>(nRow);
               const int nHigh = static_cast<int>(nRow + nHeight - 1);
               if (grid.fnAddRange(nLow, nHigh, nLow, dVolume) == 0) {
                 grid.fnRemoveAll();
                 AfxThrowMemoryException();
               }
             });
}

} // namespace volprofile
