#include "profile_fixture.h"
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/raises.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using volprofile::BuildRowGrid;
using volprofile::CImbalanceRule;
using volprofile::COrderFlowGrid;
using volprofile::COrderFlowRow;
using volprofile::COrderFlowSummary;
using volprofile::CRowImbalance;
using volprofile::FindRowImbalance;
using volprofile::ImbalanceComparison;

namespace {

enum Side { kBuy, kSell, kUnknown };

struct Trade {
  int price;
  double volume;
  Side side;
};

// The plain profile and the three side profiles of a run of trades, each
// added in arrival order and merged, as a host builds them.
struct Profiles {
  CSessionArray total, buying, selling, unknown;

  explicit Profiles(const std::vector<Trade> &trades) {
    for (const Trade &trade : trades) {
      total.fnAddTick(trade.price, trade.volume);
      CSessionArray &side = trade.side == kBuy    ? buying
                            : trade.side == kSell ? selling
                                                  : unknown;
      side.fnAddTick(trade.price, trade.volume);
    }
    for (CSessionArray *profile : {&total, &buying, &selling, &unknown}) {
      profile->fnSortAndMerge();
    }
  }

  void Build(COrderFlowGrid &grid, int ticksPerRow) {
    grid.Build(total, buying, selling, unknown, ticksPerRow);
  }
};

std::vector<Trade> RandomTrades(unsigned seed, int count, bool wholeVolumes) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> price(-40, 60);
  std::uniform_int_distribution<int> side(0, 2);
  std::uniform_int_distribution<int> lots(1, 500);
  std::uniform_real_distribution<double> fraction(0.001, 3.0);
  std::vector<Trade> trades;
  for (int i = 0; i < count; ++i) {
    trades.push_back({price(random),
                      wholeVolumes ? lots(random) : fraction(random),
                      static_cast<Side>(side(random))});
  }
  return trades;
}

// Row low edge -> volume of the trades of one side (or of all, side < 0) in
// rows of ticksPerRow, summed in ascending price order as the grids sum.
std::map<int, double> RowSums(const std::vector<Trade> &trades, int side,
                              int ticksPerRow) {
  std::map<int, double> byPrice;
  for (const Trade &trade : trades) {
    if (side < 0 || trade.side == side) {
      byPrice[trade.price] += trade.volume;
    }
  }
  std::map<int, double> rows;
  for (const auto &level : byPrice) {
    const int low = static_cast<int>(
        std::floor(static_cast<double>(level.first) / ticksPerRow) *
        ticksPerRow);
    rows[low] += level.second;
  }
  return rows;
}

double At(const std::map<int, double> &rows, int low) {
  const auto it = rows.find(low);
  return it == rows.end() ? 0.0 : it->second;
}

} // namespace

// The total of every row is the plain profile's grid bit for bit, whatever
// the sides hold; each side is its own sum; the unknown volume is kept.
TEST(OrderFlowGrid, TotalsAreThePlainGridAndSidesTheirOwnSums) {
  for (const bool whole : {true, false}) {
    for (const int ticksPerRow : {1, 3, 10}) {
      SCOPED_TRACE(std::string(whole ? "whole" : "fractional") +
                   " volumes, rows of " + std::to_string(ticksPerRow));
      const std::vector<Trade> trades =
          RandomTrades(7u + ticksPerRow, 2000, whole);
      Profiles profiles(trades);
      COrderFlowGrid grid;
      profiles.Build(grid, ticksPerRow);

      CSessionArray plain;
      BuildRowGrid(profiles.total, ticksPerRow, plain);
      ASSERT_EQ(grid.GetRowCount(), plain.fnGetSize());
      EXPECT_EQ(grid.GetTicksPerRow(), ticksPerRow);
      for (int i = 0; i < plain.fnGetSize(); ++i) {
        EXPECT_TRUE(SameLevel(grid.GetTotalGrid().fnGetSession(i),
                              plain.fnGetSession(i)))
            << "row " << i;
      }

      const auto buying = RowSums(trades, kBuy, ticksPerRow);
      const auto selling = RowSums(trades, kSell, ticksPerRow);
      const auto unknown = RowSums(trades, kUnknown, ticksPerRow);
      double unknownSum = 0.0;
      for (int i = 0; i < grid.GetRowCount(); ++i) {
        const COrderFlowRow row = grid.GetRow(i);
        EXPECT_EQ(row.m_nLow, plain.fnGetSession(i).m_nPrice);
        EXPECT_EQ(row.m_nHigh, row.m_nLow + ticksPerRow - 1);
        EXPECT_EQ(Bits(row.m_dTotal), Bits(plain.fnGetSession(i).m_dVolume));
        EXPECT_EQ(row.m_dBuying, At(buying, row.m_nLow)) << "row " << i;
        EXPECT_EQ(row.m_dSelling, At(selling, row.m_nLow)) << "row " << i;
        EXPECT_EQ(row.m_dUnknown, At(unknown, row.m_nLow)) << "row " << i;
        EXPECT_EQ(row.m_dDelta, row.m_dBuying - row.m_dSelling);
        if (whole) {
          // Whole volumes add exactly: the sides make up the total.
          EXPECT_EQ(row.m_dBuying + row.m_dSelling + row.m_dUnknown,
                    row.m_dTotal)
              << "row " << i;
        } else {
          EXPECT_NEAR(row.m_dBuying + row.m_dSelling + row.m_dUnknown,
                      row.m_dTotal, 1e-9 * row.m_dTotal + 1e-12);
        }
        unknownSum += row.m_dUnknown;
      }
      EXPECT_GT(unknownSum, 0.0) << "the unknown volume was dropped";
    }
  }
}

// Rows of 5 ticks across zero: -7 is in the row -10..-6. The side grids
// carry the total's edges; a side with no trades is a grid of zeros.
TEST(OrderFlowGrid, LaysSidesOnTheTotalsRowsEmptyRowsAndSidesIncluded) {
  Profiles profiles({{-7, 4, kBuy},
                     {-6, 1, kUnknown},
                     {3, 2, kBuy},
                     {4, 6, kUnknown},
                     {12, 5, kBuy}});
  COrderFlowGrid grid;
  profiles.Build(grid, 5);
  struct Want {
    int low, high;
    double total, buying, selling, unknown;
  };
  const Want want[] = {{-10, -6, 5, 4, 0, 1},
                       {-5, -1, 0, 0, 0, 0},
                       {0, 4, 8, 2, 0, 6},
                       {5, 9, 0, 0, 0, 0},
                       {10, 14, 5, 5, 0, 0}};
  ASSERT_EQ(grid.GetRowCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const COrderFlowRow row = grid.GetRow(i);
    EXPECT_EQ(row.m_nLow, want[i].low) << i;
    EXPECT_EQ(row.m_nHigh, want[i].high) << i;
    EXPECT_EQ(row.m_dTotal, want[i].total) << i;
    EXPECT_EQ(row.m_dBuying, want[i].buying) << i;
    EXPECT_EQ(row.m_dSelling, want[i].selling) << i;
    EXPECT_EQ(row.m_dUnknown, want[i].unknown) << i;
    EXPECT_EQ(row.m_dDelta, want[i].buying - want[i].selling) << i;
    for (CSessionArray *side : {&grid.GetBuyingGrid(), &grid.GetSellingGrid(),
                                &grid.GetUnknownGrid()}) {
      const CSession &level = side->fnGetSession(i);
      EXPECT_EQ(level.m_nPrice, want[i].low);
      EXPECT_EQ(level.m_nLow, want[i].low);
      EXPECT_EQ(level.m_nHigh, want[i].high);
    }
  }
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { grid.GetRow(5); }));
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { grid.GetRow(-1); }));
}

// Row deltas 2, -3, 2, 0, -3: the largest and the smallest are tied, and
// the lower row of each tie is the one named.
TEST(OrderFlowGrid, SummarizesSidesDeltaAndItsExtremeRowsLowerOnATie) {
  Profiles profiles({{0, 3, kBuy},
                     {0, 1, kSell},
                     {1, 3, kSell},
                     {2, 2, kBuy},
                     {3, 1, kBuy},
                     {3, 1, kSell},
                     {3, 7, kUnknown},
                     {4, 3, kSell}});
  COrderFlowGrid grid;
  profiles.Build(grid, 1);
  const COrderFlowSummary summary = grid.Summarize();
  EXPECT_EQ(summary.m_dTotal, 21);
  EXPECT_EQ(summary.m_dBuying, 6);
  EXPECT_EQ(summary.m_dSelling, 8);
  EXPECT_EQ(summary.m_dUnknown, 7);
  EXPECT_EQ(summary.m_dDelta, -2);
  EXPECT_EQ(summary.m_nLargestDeltaRow, 0);
  EXPECT_EQ(summary.m_nSmallestDeltaRow, 1);

  // Only unknown volume: every delta is 0, the lowest row is both.
  Profiles unknownOnly({{5, 1, kUnknown}, {6, 2, kUnknown}});
  unknownOnly.Build(grid, 1);
  const COrderFlowSummary flat = grid.Summarize();
  EXPECT_EQ(flat.m_dDelta, 0);
  EXPECT_EQ(flat.m_dUnknown, 3);
  EXPECT_EQ(flat.m_nLargestDeltaRow, 0);
  EXPECT_EQ(flat.m_nSmallestDeltaRow, 0);

  COrderFlowGrid empty;
  EXPECT_EQ(empty.GetRowCount(), 0);
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { empty.Summarize(); }));
}

// A refused input leaves the grid as it was.
TEST(OrderFlowGrid, RefusesSidesThatDoNotFitTheTotalGridUnchanged) {
  Profiles good({{10, 5, kBuy}, {14, 3, kSell}, {19, 1, kUnknown}});
  COrderFlowGrid grid;
  good.Build(grid, 5);
  ASSERT_EQ(grid.GetRowCount(), 2);

  const auto total = MakeProfile({{10, 5}, {14, 3}, {19, 1}});
  CSessionArray none;
  struct Case {
    const char *name;
    std::vector<std::pair<int, double>> side;
    int ticksPerRow;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  const Case cases[] = {
      {"side below the first row", {{9, 1}}, 5},
      {"side above the last row", {{20, 1}}, 5},
      {"side not ascending", {{14, 1}, {11, 1}}, 5},
      {"side with a repeated price", {{14, 1}, {14, 1}}, 5},
      {"side with a negative volume", {{12, -1}}, 5},
      {"side with an infinite volume", {{12, inf}}, 5},
      {"side row adding up to infinity", {{11, big}, {12, big}}, 5},
      {"rows of no ticks", {{12, 1}}, 0},
  };
  for (const Case &c : cases) {
    auto side = MakeProfile(c.side);
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      grid.Build(*total, *side, none, none, c.ticksPerRow);
    })) << c.name;
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      grid.Build(*total, none, none, *side, c.ticksPerRow);
    })) << c.name;
    ASSERT_EQ(grid.GetRowCount(), 2) << c.name;
    EXPECT_EQ(grid.GetRow(0).m_dBuying, 5) << c.name;
    EXPECT_EQ(grid.GetRow(1).m_dUnknown, 1) << c.name;
  }
  CSessionArray emptyTotal;
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { grid.Build(emptyTotal, none, none, none, 5); }));
  // More rows than allowed, and the grid's own arrays as inputs.
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { grid.Build(*total, none, none, none, 1, 9); }));
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { grid.Build(grid.GetTotalGrid(), none, none, none, 5); }));
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { grid.Build(*total, grid.GetBuyingGrid(), none, none, 5); }));
  EXPECT_EQ(grid.GetRow(0).m_dBuying, 5);

  // The same profile may be given for several sides: it is only read.
  grid.Build(*total, none, none, none, 10);
  EXPECT_EQ(grid.GetRowCount(), 1);
  EXPECT_EQ(grid.GetRow(0).m_dTotal, 9);
  EXPECT_EQ(grid.GetRow(0).m_dUnknown, 0);
}

// Whichever allocation fails, Build raises the memory exception and leaves
// no rows, or succeeds as without the failure.
TEST(OrderFlowGrid, LeavesNoRowsWhenMemoryRunsOut) {
  AllocationFailureGuard guard;
  Profiles profiles(RandomTrades(3, 300, true));
  COrderFlowGrid reference;
  profiles.Build(reference, 2);
  int failures = 0;
  for (long long k = 0; k < 1000; ++k) {
    COrderFlowGrid grid;
    Profiles({{0, 1, kBuy}, {1, 1, kSell}}).Build(grid, 1);
    volprofile::FailAllocationAfter(k);
    bool failed = false;
    try {
      profiles.Build(grid, 2);
    } catch (CMemoryException *exception) {
      exception->Delete();
      failed = true;
    }
    volprofile::ClearAllocationFailure();
    if (!failed) {
      ASSERT_EQ(grid.GetRowCount(), reference.GetRowCount());
      for (int i = 0; i < grid.GetRowCount(); ++i) {
        EXPECT_EQ(grid.GetRow(i).m_dSelling, reference.GetRow(i).m_dSelling);
      }
      break;
    }
    ++failures;
    EXPECT_EQ(grid.GetRowCount(), 0) << "k = " << k;
    EXPECT_EQ(grid.GetBuyingGrid().fnGetSize(), 0) << "k = " << k;
    EXPECT_EQ(grid.GetUnknownGrid().fnGetSize(), 0) << "k = " << k;
  }
  EXPECT_GE(failures, 4) << "each of the four grids allocates";
}

namespace {

// A grid of one-tick rows from 0 with the given buying and selling.
std::unique_ptr<COrderFlowGrid>
SidesGrid(const std::vector<std::pair<double, double>> &buySell) {
  std::vector<Trade> trades;
  for (int i = 0; i < static_cast<int>(buySell.size()); ++i) {
    trades.push_back({i, buySell[i].first, kBuy});
    trades.push_back({i, buySell[i].second, kSell});
    trades.push_back({i, 1, kUnknown}); // never weighed
  }
  Profiles profiles(trades);
  auto grid = std::make_unique<COrderFlowGrid>();
  profiles.Build(*grid, 1);
  return grid;
}

std::string Marks(COrderFlowGrid &grid, const CImbalanceRule &rule) {
  std::string marks;
  for (int i = 0; i < grid.GetRowCount(); ++i) {
    const CRowImbalance imbalance = FindRowImbalance(grid, i, rule);
    marks += imbalance.m_bBuying && imbalance.m_bSelling ? 'X'
             : imbalance.m_bBuying                       ? 'B'
             : imbalance.m_bSelling                      ? 'S'
                                                         : '.';
  }
  return marks;
}

} // namespace

TEST(RowImbalance, HorizontalComparesARowsOwnSidesExactRatioCounting) {
  // buy:sell per row: 3:1 (exactly the ratio), 2.999:1, 1:3, 0:0, 5:0,
  // 0:0.5, 30:10, 29:10.
  auto grid = SidesGrid({{3, 1},
                         {2.999, 1},
                         {1, 3},
                         {0, 0},
                         {5, 0},
                         {0, 0.5},
                         {30, 10},
                         {29, 10}});
  CImbalanceRule rule;
  rule.m_comparison = ImbalanceComparison::kHorizontal;
  EXPECT_EQ(Marks(*grid, rule), "B.S.BSB.");
  // A least volume of 1 drops the imbalance of 0.5 against nothing.
  rule.m_dMinVolume = 1;
  EXPECT_EQ(Marks(*grid, rule), "B.S.B.B.");
  rule.m_dMinVolume = 0;
  rule.m_dRatio = 2.999;
  EXPECT_EQ(Marks(*grid, rule), "BBS.BSB.");
}

TEST(RowImbalance, DiagonalComparesBuyingWithTheRowBelowSellingWithAbove) {
  // Row i's buying against row i - 1's selling; its selling against row
  // i + 1's buying. Rows (buy, sell): 0:(9, 9) 1:(27, 1) 2:(1, 3) 3:(6, 0).
  //   row 0: no row below; sell 9 vs row 1's buy 27: no            -> .
  //   row 1: buy 27 vs 9 = 3:1 yes; sell 1 vs row 2's buy 1: no    -> B
  //   row 2: buy 1 vs 1: no; sell 3 vs row 3's buy 6: no           -> .
  //   row 3: buy 6 vs row 2's sell 3: no; no row above             -> .
  auto grid = SidesGrid({{9, 9}, {27, 1}, {1, 3}, {6, 0}});
  const CImbalanceRule rule; // diagonal, 3:1
  EXPECT_EQ(Marks(*grid, rule), ".B..");
  // The ends have no partner on one side: a lone row marks nothing
  // diagonally, though its sides are 10:0.
  auto lone = SidesGrid({{10, 0}});
  EXPECT_EQ(Marks(*lone, rule), ".");
  // A row can be both: buying 6 over the 2 sold below, selling 6 over the
  // 2 bought above.
  auto both = SidesGrid({{0, 2}, {6, 6}, {2, 0}});
  EXPECT_EQ(Marks(*both, rule), ".X.");
}

TEST(RowImbalance, RefusesBadRulesAndRows) {
  auto grid = SidesGrid({{3, 1}, {1, 1}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double ratio : {1.0, 0.5, -3.0, nan, inf}) {
    CImbalanceRule rule;
    rule.m_dRatio = ratio;
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      FindRowImbalance(*grid, 0, rule);
    })) << ratio;
  }
  for (const double least : {-1.0, nan, inf}) {
    CImbalanceRule rule;
    rule.m_dMinVolume = least;
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      FindRowImbalance(*grid, 0, rule);
    })) << least;
  }
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindRowImbalance(*grid, 2, CImbalanceRule()); }));
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindRowImbalance(*grid, -1, CImbalanceRule()); }));
  COrderFlowGrid empty;
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindRowImbalance(empty, 0, CImbalanceRule()); }));
}
