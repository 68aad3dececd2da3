#ifndef VOLPROFILE_ANALYSIS_ORDER_FLOW_H
#define VOLPROFILE_ANALYSIS_ORDER_FLOW_H

#include <volprofile/analysis/row_grid.h>
#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

namespace volprofile {

// One row of an order-flow grid: its edges in ticks and its volumes.
struct VOLPROFILE_EXPORT COrderFlowRow {
  int m_nLow = 0;          // the row's low edge (its label)
  int m_nHigh = 0;         // the row's high edge
  double m_dTotal = 0.0;   // the plain profile's row volume
  double m_dBuying = 0.0;  // volume of trades whose buyer was the aggressor
  double m_dSelling = 0.0; // volume of trades whose seller was the aggressor
  double m_dUnknown = 0.0; // volume of trades of no known side
  double m_dDelta = 0.0;   // m_dBuying - m_dSelling
};

// The order flow of a whole grid.
struct VOLPROFILE_EXPORT COrderFlowSummary {
  double m_dTotal = 0.0;        // the sum of the rows' totals
  double m_dBuying = 0.0;       // the sum of the rows' buying volume
  double m_dSelling = 0.0;      // the sum of the rows' selling volume
  double m_dUnknown = 0.0;      // the sum of the rows' unknown volume
  double m_dDelta = 0.0;        // m_dBuying - m_dSelling
  int m_nLargestDeltaRow = -1;  // position of the row of largest delta
  int m_nSmallestDeltaRow = -1; // position of the row of smallest delta
};

// A volume profile split by the side that was aggressive: on one grid of
// equal rows, the plain profile's rows (the total) and, beside them, the
// buying, selling and unknown volume of each row.
//
// The total is the plain profile laid out by BuildRowGrid, bit for bit: the
// point of control, the value area and the volume nodes read it as they read
// any grid. The three sides are grids of their own, one level per row of the
// total's grid with the same prices and edges, each row holding the sum of
// that side's levels in the row (added in ascending price order). The sides
// are never derived from the total, nor the total from the sides: with
// whole volumes whose sums stay below 2^53 every sum is exact and buying +
// selling + unknown equals the total in every row; with fractional volumes
// the two may differ in the last bits, the sums being taken in different
// orders.
// The grid does not check that the sides add up to the total; it is the
// host's part to add every trade to the plain profile and to one side.
//
// Not copyable (the grids are session arrays). Until Build succeeds the grid
// has no rows.
class VOLPROFILE_EXPORT COrderFlowGrid {
public:
  COrderFlowGrid();
  COrderFlowGrid(const COrderFlowGrid &) = delete;
  COrderFlowGrid &operator=(const COrderFlowGrid &) = delete;
  ~COrderFlowGrid();

  // Lays out the plain profile total (merged form: ascending prices, one
  // level per price, finite volumes not below 0, as fnSortAndMerge leaves
  // it) with BuildRowGrid into rows of nTicksPerRow ticks, and the side
  // profiles buying, selling and unknown (each in merged form too, but
  // possibly empty: a session without sells has no selling levels) onto the
  // same rows. Each side's prices must fall within the total's rows.
  //
  // Raises the invalid-argument exception (CInvalidArgException*), the grid
  // unchanged, in every case BuildRowGrid does for total, when a side is not
  // in merged form, a side's price falls outside the total's rows, a side's
  // row adds up to infinity, or a profile is one of this grid's own grids
  // (the profiles may be one another: they are only read). Raises the memory
  // exception (CMemoryException*) when a grid cannot grow; the grid is then
  // left with no rows.
  void Build(CSessionArray &total, CSessionArray &buying,
             CSessionArray &selling, CSessionArray &unknown, int nTicksPerRow,
             int nMaxRows = kMaxGridRows);

  // Empties the grid: no rows.
  void Clear();

  // The number of rows (0 before Build), and their height in ticks.
  int GetRowCount();
  int GetTicksPerRow() const;

  // Row nRow (0 for the lowest). Raises the invalid-argument exception when
  // nRow is not in 0 to GetRowCount() - 1.
  COrderFlowRow GetRow(int nRow);

  // The grids themselves, for the queries that read a grid
  // (FindPointOfControl, FindGridValueArea, FindVolumeNodes). They stay the
  // grid's: a host that changes them breaks the rows' agreement.
  CSessionArray &GetTotalGrid();
  CSessionArray &GetBuyingGrid();
  CSessionArray &GetSellingGrid();
  CSessionArray &GetUnknownGrid();

  // The sums over all rows (each side summed in ascending row order) and the
  // rows of largest and smallest delta. Ties: of rows of equal delta, the
  // lowest row. Raises the invalid-argument exception when the grid has no
  // rows.
  COrderFlowSummary Summarize();

private:
  CSessionArray m_total;
  CSessionArray m_buying;
  CSessionArray m_selling;
  CSessionArray m_unknown;
  int m_nTicksPerRow = 0;
};

// What a row is compared with to find an imbalance.
enum class ImbalanceComparison {
  // A row's buying against the selling of the row below it, and its selling
  // against the buying of the row above it, as footprint charts compare the
  // ask at one price with the bid a tick lower. The lowest row has no row
  // below and so no buying imbalance; the highest no selling imbalance.
  kDiagonal,
  // A row's buying against its own selling.
  kHorizontal
};

// How a side is compared with an opposite side of no volume.
enum class ImbalanceAgainstZero {
  kAnyRatio,   // a positive side reaches any ratio against 0
  kNotCompared, // no imbalance against 0, as footprint charts by default
  kAsOne       // the 0 is compared as a volume of 1
};

// When a row's buying or selling outweighs the other side.
struct VOLPROFILE_EXPORT CImbalanceRule {
  // The ratio (above 1, finite) one side must reach against the other: the
  // default is 3:1. A side of volume v against an opposite side of volume w
  // is an imbalance when v >= m_dRatio * w, computed in double: exactly
  // 3:1 counts.
  double m_dRatio = 3.0;
  ImbalanceComparison m_comparison = ImbalanceComparison::kDiagonal;
  // The least volume (finite, not below 0) of the outweighing side. The
  // side must also be above 0 in every case: a positive side against an
  // opposite side of 0 is an imbalance (any ratio is reached), two sides of
  // 0 are not, unless m_againstZero says otherwise.
  double m_dMinVolume = 0.0;
  ImbalanceAgainstZero m_againstZero = ImbalanceAgainstZero::kAnyRatio;
};

// The imbalances of one row.
struct VOLPROFILE_EXPORT CRowImbalance {
  bool m_bBuying = false;  // the row's buying outweighs the compared selling
  bool m_bSelling = false; // the row's selling outweighs the compared buying
};

// Whether row nRow of the grid is a buying or a selling imbalance by the rule.
// With ImbalanceComparison::kDiagonal a row may be both. The unknown volume
// takes no part.
//
// Raises the invalid-argument exception when nRow is not a row of the grid,
// the ratio is not finite or not above 1, or the least volume is negative or
// not finite.
VOLPROFILE_EXPORT CRowImbalance
FindRowImbalance(COrderFlowGrid &grid, int nRow,
                 const CImbalanceRule &rule = CImbalanceRule());

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_ORDER_FLOW_H
