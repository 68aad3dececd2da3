// Buying, selling and unknown volume on the rows of a profile's grid, and
// the imbalances between them.
#include <volprofile/analysis/order_flow.h>

#include <volprofile/analysis/internal/profile_checks.h>
#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/platform/exceptions.h>

#include <cmath>
#include <cstdint>

namespace volprofile {

namespace {

// Raises the invalid-argument exception unless the side is in merged form;
// unlike a profile the analysis reads, a side may be empty.
void CheckSideLevels(CSessionArray &side) {
  if (side.fnGetSize() > 0) {
    internal::CheckMergedLevels(side);
  }
}

// Calls visit(row position, row volume) for each of nRows rows of nHeight
// ticks from nFirstRow on, with the sum of the side's levels in the row.
// Returns whether every level of the side fell into one of the rows: the
// levels are ascending, so one below the first row or above the last is
// never taken.
template <class Visit>
bool ForEachSideRow(CSessionArray &side, std::int64_t nFirstRow, int nRows,
                    std::int64_t nHeight, Visit visit) {
  const int n = side.fnGetSize();
  int i = 0;
  for (int nRow = 0; nRow < nRows; ++nRow) {
    const std::int64_t nStart = nFirstRow + nRow * nHeight;
    double dVolume = 0.0;
    while (i < n && internal::RowStart(side.fnGetSession(i).m_nPrice,
                                       nHeight) == nStart) {
      dVolume += side.fnGetSession(i).m_dVolume;
      ++i;
    }
    visit(nRow, dVolume);
  }
  return i == n;
}

void CheckSide(CSessionArray &side, std::int64_t nFirstRow, int nRows,
               std::int64_t nHeight) {
  CheckSideLevels(side);
  const bool bAllInside =
      ForEachSideRow(side, nFirstRow, nRows, nHeight, [](int, double dVolume) {
        if (!std::isfinite(dVolume)) {
          AfxThrowInvalidArgException();
        }
      });
  if (!bAllInside) {
    AfxThrowInvalidArgException();
  }
}

// Lays the side out on the rows of the total's grid, into out; returns false
// when out cannot grow.
bool LaySide(CSessionArray &side, CSessionArray &total, std::int64_t nHeight,
             CSessionArray &out) {
  out.fnRemoveAll();
  const int nRows = total.fnGetSize();
  bool bGrown = true;
  ForEachSideRow(side, total.fnGetSession(0).m_nPrice, nRows, nHeight,
                 [&](int nRow, double dVolume) {
                   if (!bGrown) {
                     return;
                   }
                   const CSession &row = total.fnGetSession(nRow);
                   bGrown = out.fnAddRange(row.m_nPrice, row.m_nHigh,
                                           row.m_nLow, dVolume) != 0;
                 });
  return bGrown;
}

void CheckRow(COrderFlowGrid &grid, int nRow) {
  if (nRow < 0 || nRow >= grid.GetRowCount()) {
    AfxThrowInvalidArgException();
  }
}

double Volume(CSessionArray &grid, int nRow) {
  return grid.fnGetSession(nRow).m_dVolume;
}

// Whether dSide outweighs dOther by the rule's ratio and reaches its least
// volume.
bool Outweighs(double dSide, double dOther, const CImbalanceRule &rule) {
  if (dOther == 0.0) {
    if (rule.m_againstZero == ImbalanceAgainstZero::kNotCompared) {
      return false;
    }
    if (rule.m_againstZero == ImbalanceAgainstZero::kAsOne) {
      dOther = 1.0;
    }
  }
  return dSide > 0.0 && dSide >= rule.m_dMinVolume &&
         dSide >= rule.m_dRatio * dOther;
}

} // namespace

COrderFlowGrid::COrderFlowGrid() = default;

COrderFlowGrid::~COrderFlowGrid() = default;

void COrderFlowGrid::Build(CSessionArray &total, CSessionArray &buying,
                           CSessionArray &selling, CSessionArray &unknown,
                           int nTicksPerRow, int nMaxRows) {
  CSessionArray *const pInputs[] = {&total, &buying, &selling, &unknown};
  for (CSessionArray *pInput : pInputs) {
    if (pInput == &m_total || pInput == &m_buying || pInput == &m_selling ||
        pInput == &m_unknown) {
      AfxThrowInvalidArgException();
    }
  }
  if (nTicksPerRow < 1 || nMaxRows < 1 || nMaxRows > kMaxGridRows) {
    AfxThrowInvalidArgException();
  }
  // Every check comes before the first change, so that a refused input
  // leaves the grid as it was. BuildRowGrid checks total again, and its rows'
  // edges and count.
  internal::CheckMergedLevels(total);
  const std::int64_t nHeight = nTicksPerRow;
  const std::int64_t nFirstRow =
      internal::RowStart(total.fnGetSession(0).m_nPrice, nHeight);
  const std::int64_t nLastRow = internal::RowStart(
      total.fnGetSession(total.fnGetSize() - 1).m_nPrice, nHeight);
  const std::int64_t nRows = (nLastRow - nFirstRow) / nHeight + 1;
  if (nRows > nMaxRows) {
    AfxThrowInvalidArgException();
  }
  for (CSessionArray *pSide : {&buying, &selling, &unknown}) {
    CheckSide(*pSide, nFirstRow, static_cast<int>(nRows), nHeight);
  }

  try {
    BuildRowGrid(total, nTicksPerRow, m_total, nMaxRows);
  } catch (CMemoryException *) {
    Clear();
    throw;
  }
  m_nTicksPerRow = nTicksPerRow;
  if (!LaySide(buying, m_total, nHeight, m_buying) ||
      !LaySide(selling, m_total, nHeight, m_selling) ||
      !LaySide(unknown, m_total, nHeight, m_unknown)) {
    Clear();
    AfxThrowMemoryException();
  }
}

void COrderFlowGrid::Clear() {
  m_total.fnRemoveAll();
  m_buying.fnRemoveAll();
  m_selling.fnRemoveAll();
  m_unknown.fnRemoveAll();
  m_nTicksPerRow = 0;
}

int COrderFlowGrid::GetRowCount() { return m_total.fnGetSize(); }

int COrderFlowGrid::GetTicksPerRow() const { return m_nTicksPerRow; }

COrderFlowRow COrderFlowGrid::GetRow(int nRow) {
  CheckRow(*this, nRow);
  const CSession &total = m_total.fnGetSession(nRow);
  COrderFlowRow row;
  row.m_nLow = total.m_nLow;
  row.m_nHigh = total.m_nHigh;
  row.m_dTotal = total.m_dVolume;
  row.m_dBuying = Volume(m_buying, nRow);
  row.m_dSelling = Volume(m_selling, nRow);
  row.m_dUnknown = Volume(m_unknown, nRow);
  row.m_dDelta = row.m_dBuying - row.m_dSelling;
  return row;
}

CSessionArray &COrderFlowGrid::GetTotalGrid() { return m_total; }
CSessionArray &COrderFlowGrid::GetBuyingGrid() { return m_buying; }
CSessionArray &COrderFlowGrid::GetSellingGrid() { return m_selling; }
CSessionArray &COrderFlowGrid::GetUnknownGrid() { return m_unknown; }

COrderFlowSummary COrderFlowGrid::Summarize() {
  const int nRows = GetRowCount();
  if (nRows == 0) {
    AfxThrowInvalidArgException();
  }
  COrderFlowSummary summary;
  double dLargest = 0.0;
  double dSmallest = 0.0;
  for (int i = 0; i < nRows; ++i) {
    const COrderFlowRow row = GetRow(i);
    summary.m_dTotal += row.m_dTotal;
    summary.m_dBuying += row.m_dBuying;
    summary.m_dSelling += row.m_dSelling;
    summary.m_dUnknown += row.m_dUnknown;
    // Strict comparisons: on a tie the lower row, met first, stays.
    if (i == 0 || row.m_dDelta > dLargest) {
      dLargest = row.m_dDelta;
      summary.m_nLargestDeltaRow = i;
    }
    if (i == 0 || row.m_dDelta < dSmallest) {
      dSmallest = row.m_dDelta;
      summary.m_nSmallestDeltaRow = i;
    }
  }
  summary.m_dDelta = summary.m_dBuying - summary.m_dSelling;
  return summary;
}

CRowImbalance FindRowImbalance(COrderFlowGrid &grid, int nRow,
                               const CImbalanceRule &rule) {
  if (!std::isfinite(rule.m_dRatio) || !(rule.m_dRatio > 1.0) ||
      !std::isfinite(rule.m_dMinVolume) || rule.m_dMinVolume < 0.0) {
    AfxThrowInvalidArgException();
  }
  CheckRow(grid, nRow);
  CSessionArray &buying = grid.GetBuyingGrid();
  CSessionArray &selling = grid.GetSellingGrid();
  const double dBuying = Volume(buying, nRow);
  const double dSelling = Volume(selling, nRow);
  CRowImbalance imbalance;
  if (rule.m_comparison == ImbalanceComparison::kHorizontal) {
    imbalance.m_bBuying = Outweighs(dBuying, dSelling, rule);
    imbalance.m_bSelling = Outweighs(dSelling, dBuying, rule);
    return imbalance;
  }
  if (nRow > 0) {
    imbalance.m_bBuying = Outweighs(dBuying, Volume(selling, nRow - 1), rule);
  }
  if (nRow + 1 < grid.GetRowCount()) {
    imbalance.m_bSelling = Outweighs(dSelling, Volume(buying, nRow + 1), rule);
  }
  return imbalance;
}

} // namespace volprofile
