// A grid of rows grown tick by tick, with its largest row kept as it grows.
#include <volprofile/analysis/developing_levels.h>

#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/platform/exceptions.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace volprofile {

namespace {

// A row's volume. A type of this file, so that the vector's instantiation
// stays inside the library instead of joining its exports.
struct RowVolume {
  double m_dVolume = 0.0;
};

} // namespace

namespace internal {

// The rows as row numbers (a row's low edge divided by the row height), so
// that growing downward moves no number that is kept.
struct DevelopingRows {
  std::int64_t m_nHeight = 1;
  std::int64_t m_nMaxRows = 1;
  std::vector<RowVolume> m_volumes; // rows m_nBase to m_nBase + size - 1
  std::int64_t m_nBase = 0;
  bool m_bAny = false;
  std::int64_t m_nFirst = 0; // the lowest row a tick fell into
  std::int64_t m_nLast = 0;  // the highest
  // The volume of all rows, summed in arrival order.
  double m_dTotal = 0.0;
  // The largest row volume (-1: no row yet), how many rows hold it, and the
  // row that does when it is one.
  double m_dLargest = -1.0;
  std::int64_t m_nLargestCount = 0;
  std::int64_t m_nLargestRow = 0;

  double &Volume(std::int64_t nRow) {
    return m_volumes[static_cast<std::size_t>(nRow - m_nBase)].m_dVolume;
  }
  double VolumeAt(std::int64_t nRow) const {
    return m_volumes[static_cast<std::size_t>(nRow - m_nBase)].m_dVolume;
  }

  // Makes room for the rows nLow to nHigh, doubling the room on the side
  // that grows so that a profile widening tick by tick is copied O(log n)
  // times. Throws std::bad_alloc, the rows as they were.
  void Reserve(std::int64_t nLow, std::int64_t nHigh) {
    const std::int64_t nSize = static_cast<std::int64_t>(m_volumes.size());
    if (nSize > 0 && nLow >= m_nBase && nHigh < m_nBase + nSize) {
      return;
    }
    const std::int64_t nSpan = nHigh - nLow + 1;
    std::int64_t nRoom = nSpan * 2 < 64 ? 64 : nSpan * 2;
    if (nRoom > m_nMaxRows) {
      nRoom = m_nMaxRows > nSpan ? m_nMaxRows : nSpan;
    }
    // Room below when the rows grow downward, above otherwise.
    const std::int64_t nNewBase =
        nSize > 0 && nLow < m_nBase ? nHigh - nRoom + 1 : nLow;
    std::vector<RowVolume> volumes(static_cast<std::size_t>(nRoom));
    if (m_bAny) {
      for (std::int64_t nRow = m_nFirst; nRow <= m_nLast; ++nRow) {
        volumes[static_cast<std::size_t>(nRow - nNewBase)].m_dVolume =
            VolumeAt(nRow);
      }
    }
    m_volumes.swap(volumes);
    m_nBase = nNewBase;
  }
};

} // namespace internal

namespace {

// The point of control: the row of the largest volume; of several, the one
// whose row number lies nearest the middle of the rows (nFirst + nLast
// halved), the lower of two equally near: FindPointOfControl's rule, as every
// row has one height. A lone largest row is kept as ticks arrive; ties (rare
// with real volumes) cost a pass over the rows.
std::int64_t PointOfControl(const internal::DevelopingRows &rows) {
  if (rows.m_nLargestCount == 1) {
    return rows.m_nLargestRow;
  }
  const std::int64_t nSum = rows.m_nFirst + rows.m_nLast;
  std::int64_t nBest = rows.m_nFirst;
  std::int64_t nBestDistance = -1;
  for (std::int64_t nRow = rows.m_nFirst; nRow <= rows.m_nLast; ++nRow) {
    if (rows.VolumeAt(nRow) != rows.m_dLargest) {
      continue;
    }
    const std::int64_t nDistance =
        2 * nRow > nSum ? 2 * nRow - nSum : nSum - 2 * nRow;
    // Ascending rows: on an equal distance the lower one stays.
    if (nBestDistance < 0 || nDistance < nBestDistance) {
      nBest = nRow;
      nBestDistance = nDistance;
    }
  }
  return nBest;
}

} // namespace

CDevelopingProfile::CDevelopingProfile(int nTicksPerRow, int nMaxRows)
    : m_pRows(nullptr) {
  if (nTicksPerRow < 1 || nMaxRows < 1 || nMaxRows > kMaxGridRows) {
    AfxThrowInvalidArgException();
  }
  m_pRows = new (std::nothrow) internal::DevelopingRows;
  if (m_pRows == nullptr) {
    AfxThrowMemoryException();
  }
  m_pRows->m_nHeight = nTicksPerRow;
  m_pRows->m_nMaxRows = nMaxRows;
}

CDevelopingProfile::~CDevelopingProfile() { delete m_pRows; }

int CDevelopingProfile::fnAddTick(int nPrice, double dVolume) {
  internal::DevelopingRows &rows = *m_pRows;
  if (!std::isfinite(dVolume) || dVolume < 0.0) {
    return 0;
  }
  const std::int64_t nHeight = rows.m_nHeight;
  // Rows of one tick need no division, the dearest step of a tick.
  const std::int64_t nRow =
      nHeight == 1 ? nPrice : internal::FloorDiv(nPrice, nHeight);
  if (nRow * nHeight < internal::kLowestPrice ||
      nRow * nHeight + nHeight - 1 > internal::kHighestPrice) {
    return 0;
  }
  const std::int64_t nLow =
      rows.m_bAny && rows.m_nFirst < nRow ? rows.m_nFirst : nRow;
  const std::int64_t nHigh =
      rows.m_bAny && rows.m_nLast > nRow ? rows.m_nLast : nRow;
  if (nHigh - nLow + 1 > rows.m_nMaxRows) {
    return 0;
  }
  try {
    rows.Reserve(nLow, nHigh);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  const double dOld = rows.Volume(nRow);
  const double dRow = dOld + dVolume;
  const double dTotal = rows.m_dTotal + dVolume;
  if (!std::isfinite(dTotal)) {
    return 0; // and so is dRow
  }
  if (dRow > rows.m_dLargest) {
    rows.m_dLargest = dRow;
    rows.m_nLargestCount = 1;
    rows.m_nLargestRow = nRow;
  } else if (dRow == rows.m_dLargest && dOld < dRow) {
    ++rows.m_nLargestCount; // a row reaches the largest volume
  }
  rows.Volume(nRow) = dRow;
  rows.m_dTotal = dTotal;
  rows.m_nFirst = nLow;
  rows.m_nLast = nHigh;
  rows.m_bAny = true;
  return 1;
}

int CDevelopingProfile::fnGetRowCount() const {
  return m_pRows->m_bAny
             ? static_cast<int>(m_pRows->m_nLast - m_pRows->m_nFirst + 1)
             : 0;
}

CGridValueArea CDevelopingProfile::fnFindLevels(double dSharePercent,
                                                ValueAreaStep step) const {
  return fnFindLevels(dSharePercent, step, ValueAreaTie::kBothSides);
}

CGridValueArea CDevelopingProfile::fnFindLevels(double dSharePercent,
                                                ValueAreaStep step,
                                                ValueAreaTie tie) const {
  if (!(dSharePercent > 0.0 && dSharePercent <= 100.0)) {
    AfxThrowInvalidArgException();
  }
  const internal::DevelopingRows &rows = *m_pRows;
  if (!rows.m_bAny) {
    AfxThrowInvalidArgException();
  }
  // Kept as ticks arrive, where FindValueArea sums the grid's rows: the same
  // whenever the sums are exact (see the header).
  const double dTotal = rows.m_dTotal;
  if (!(dTotal > 0.0) || !std::isfinite(dTotal)) {
    AfxThrowInvalidArgException();
  }

  // FindValueArea's walk, on row numbers: the same sums in the same order.
  const std::int64_t nFirst = rows.m_nFirst;
  const std::int64_t nLast = rows.m_nLast;
  const std::int64_t nPoc = PointOfControl(rows);
  std::int64_t nAreaFirst = nPoc;
  std::int64_t nAreaLast = nPoc;
  double dArea = rows.VolumeAt(nPoc);
  const int nStep = step == ValueAreaStep::kTwoRows ? 2 : 1;
  const bool bEverything = dSharePercent == 100.0;
  const double dTarget = dTotal * (dSharePercent / 100.0);
  const auto nextRows = [&rows, nFirst, nLast, nStep](
                            std::int64_t nFrom, int nDirection, int &nTaken) {
    double dVolume = 0.0;
    nTaken = 0;
    for (std::int64_t nRow = nFrom;
         nTaken < nStep && nRow >= nFirst && nRow <= nLast;
         nRow += nDirection) {
      dVolume += rows.VolumeAt(nRow);
      ++nTaken;
    }
    return dVolume;
  };
  while (bEverything || dArea < dTarget) {
    int nAbove = 0;
    int nBelow = 0;
    const double dAbove = nextRows(nAreaLast + 1, +1, nAbove);
    const double dBelow = nextRows(nAreaFirst - 1, -1, nBelow);
    if (nAbove == 0 && nBelow == 0) {
      break;
    }
    bool bTakeAbove = false;
    bool bTakeBelow = false;
    internal::ValueAreaSides(nAbove, nBelow, dAbove, dBelow, tie, bTakeAbove,
                             bTakeBelow);
    if (bTakeAbove) {
      nAreaLast += nAbove;
      dArea += dAbove;
    }
    if (bTakeBelow) {
      nAreaFirst -= nBelow;
      dArea += dBelow;
    }
  }

  const std::int64_t nHeight = rows.m_nHeight;
  CGridValueArea result;
  CValueArea &area = result.m_area;
  area.m_nPointOfControl = static_cast<int>(nPoc - nFirst);
  area.m_nFirst = static_cast<int>(nAreaFirst - nFirst);
  area.m_nLast = static_cast<int>(nAreaLast - nFirst);
  area.m_nLowPrice = static_cast<int>(nAreaFirst * nHeight);
  area.m_nHighPrice = static_cast<int>(nAreaLast * nHeight);
  area.m_dVolume = dArea;
  area.m_dTotalVolume = dTotal;
  result.m_nLowEdge = area.m_nLowPrice;
  result.m_nHighEdge = static_cast<int>(nAreaLast * nHeight + nHeight - 1);
  result.m_nPointOfControlLow = static_cast<int>(nPoc * nHeight);
  result.m_nPointOfControlHigh = static_cast<int>(nPoc * nHeight + nHeight - 1);
  return result;
}

void CDevelopingProfile::fnBuildGrid(CSessionArray &grid) const {
  const internal::DevelopingRows &rows = *m_pRows;
  if (!rows.m_bAny) {
    AfxThrowInvalidArgException();
  }
  grid.fnRemoveAll();
  const std::int64_t nHeight = rows.m_nHeight;
  for (std::int64_t nRow = rows.m_nFirst; nRow <= rows.m_nLast; ++nRow) {
    const int nLow = static_cast<int>(nRow * nHeight);
    const int nHigh = static_cast<int>(nRow * nHeight + nHeight - 1);
    if (grid.fnAddRange(nLow, nHigh, nLow, rows.VolumeAt(nRow)) == 0) {
      grid.fnRemoveAll();
      AfxThrowMemoryException();
    }
  }
}

void CDevelopingProfile::fnRemoveAll() {
  internal::DevelopingRows &rows = *m_pRows;
  std::vector<RowVolume>().swap(rows.m_volumes);
  rows.m_nLargestCount = 0;
  rows.m_nLargestRow = 0;
  rows.m_nBase = 0;
  rows.m_bAny = false;
  rows.m_nFirst = rows.m_nLast = 0;
  rows.m_dLargest = -1.0;
  rows.m_dTotal = 0.0;
}

} // namespace volprofile
