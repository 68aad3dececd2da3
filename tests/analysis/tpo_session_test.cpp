#include "tpo_test_support.h"

#include "support/raises.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using volprofile::AnalyzeTpoSession;
using volprofile::CInitialBalance;
using volprofile::CTpoExtension;
using volprofile::CTpoOptions;
using volprofile::CTpoRowRun;
using volprofile::CTpoSession;

namespace {

CTpoSession Analyze(const std::vector<CTpoPeriod> &periods, int ticksPerRow = 1,
                    int balancePeriods = 2) {
  CTpoOptions options;
  options.m_nTicksPerRow = ticksPerRow;
  options.m_nInitialBalancePeriods = balancePeriods;
  CSessionArray grid;
  return AnalyzeTpoSession(periods, periods.front().m_nLow,
                           periods.back().m_nHigh, options, grid);
}

struct Rows {
  int first, last, low, high;
  bool operator==(const Rows &o) const {
    return first == o.first && last == o.last && low == o.low && high == o.high;
  }
};
std::ostream &operator<<(std::ostream &out, const Rows &r) {
  return out << "{rows " << r.first << ".." << r.last << ", " << r.low << ".."
             << r.high << "}";
}
Rows RunOf(const CTpoRowRun &r) {
  return {r.m_nFirstRow, r.m_nLastRow, r.m_nLowEdge, r.m_nHighEdge};
}
std::vector<Rows> RunsOf(const std::vector<CTpoRowRun> &runs) {
  std::vector<Rows> out;
  for (const CTpoRowRun &r : runs) {
    out.push_back(RunOf(r));
  }
  return out;
}

struct Extension {
  int period, from, to;
  bool operator==(const Extension &o) const {
    return period == o.period && from == o.from && to == o.to;
  }
};
std::ostream &operator<<(std::ostream &out, const Extension &e) {
  return out << "{" << volprofile::TpoLetter(e.period) << " " << e.from << ".."
             << e.to << "}";
}
std::vector<Extension> ExtensionsOf(const std::vector<CTpoExtension> &steps) {
  std::vector<Extension> out;
  for (const CTpoExtension &e : steps) {
    out.push_back({e.m_nPeriod, e.m_nFrom, e.m_nTo});
  }
  return out;
}

// A: 100-103, B: 101-104, C: 103-107, D: 104-106, E: 98-102, F: 99-101,
// G: 105-109. C and G extend above the first hour's 100-104, E below it;
// D and F stay inside what came before them.
std::vector<CTpoPeriod> ExtendingSession() {
  return Consecutive({{100, 103},
                      {101, 104},
                      {103, 107},
                      {104, 106},
                      {98, 102},
                      {99, 101},
                      {105, 109}});
}

} // namespace

TEST(TpoInitialBalance, IsTheFirstPeriodsRangeAndNamesEachExtension) {
  const struct {
    int periods;
    int low, high;
    std::vector<Extension> above, below;
  } cases[] = {
      {2, 100, 104, {{2, 105, 107}, {6, 108, 109}}, {{4, 99, 98}}},
      // One period: B already extends A's range by one tick.
      {1,
       100,
       103,
       {{1, 104, 104}, {2, 105, 107}, {6, 108, 109}},
       {{4, 99, 98}}},
      {3, 100, 107, {{6, 108, 109}}, {{4, 99, 98}}},
      // Every period in it: nothing is left to extend it.
      {7, 98, 109, {}, {}},
      {50, 98, 109, {}, {}},
  };
  for (const auto &c : cases) {
    const CInitialBalance balance =
        Analyze(ExtendingSession(), 1, c.periods).m_initialBalance;
    EXPECT_TRUE(balance.m_bPresent) << c.periods;
    EXPECT_EQ(balance.m_nLow, c.low) << c.periods;
    EXPECT_EQ(balance.m_nHigh, c.high) << c.periods;
    EXPECT_EQ(ExtensionsOf(balance.m_vAbove), c.above) << c.periods;
    EXPECT_EQ(ExtensionsOf(balance.m_vBelow), c.below) << c.periods;
  }
}

// The initial balance is by the clock: periods numbered below the count.
TEST(TpoInitialBalance, HoldsOnlyThePeriodsOfItsTime) {
  // A did not trade: B alone is the initial balance, C extends it.
  CInitialBalance balance = Analyze({{1, 12, 10}, {2, 14, 9}}).m_initialBalance;
  EXPECT_TRUE(balance.m_bPresent);
  EXPECT_EQ(balance.m_nLow, 10);
  EXPECT_EQ(balance.m_nHigh, 12);
  EXPECT_EQ(ExtensionsOf(balance.m_vAbove),
            (std::vector<Extension>{{2, 13, 14}}));
  EXPECT_EQ(ExtensionsOf(balance.m_vBelow),
            (std::vector<Extension>{{2, 9, 9}}));
  // Neither A nor B traded: there is no initial balance to extend.
  balance = Analyze({{2, 12, 10}, {3, 14, 9}}).m_initialBalance;
  EXPECT_FALSE(balance.m_bPresent);
  EXPECT_TRUE(balance.m_vAbove.empty());
  EXPECT_TRUE(balance.m_vBelow.empty());
}

// Counts of the extending session, 98 to 109: 1 2 3 4 3 3 3 3 3 2 1 1. The
// top two rows are G's alone: a selling tail. 98 is E's alone, one row: no
// tail, and not poor.
TEST(TpoSinglePrints, TellsTailsFromSinglePrintsInside) {
  const CTpoSession session = Analyze(ExtendingSession());
  EXPECT_EQ(session.m_nLow, 98);
  EXPECT_EQ(session.m_nHigh, 109);
  EXPECT_TRUE(session.m_bSellingTail);
  EXPECT_EQ(RunOf(session.m_sellingTail), (Rows{10, 11, 108, 109}));
  EXPECT_FALSE(session.m_bBuyingTail);
  EXPECT_TRUE(session.m_vSinglePrints.empty());
  EXPECT_FALSE(session.m_bPoorHigh);
  EXPECT_FALSE(session.m_bPoorLow);
  EXPECT_EQ(session.m_vRowLetters.front(), "E");
  EXPECT_EQ(session.m_vRowLetters[3], "ABEF");
  EXPECT_EQ(session.m_vRowLetters.back(), "G");
}

TEST(TpoSinglePrints, ReportsRunsAtTheEdgesAndInside) {
  // A and B: 100-102; C runs up alone 103-108; D: 107-110; E: 109-110.
  // Counts 100 to 110: 2 2 2 1 1 1 1 2 2 2 2.
  const std::vector<std::pair<int, int>> base = {
      {100, 102}, {100, 102}, {103, 108}, {107, 110}, {109, 110}};
  auto with = [&base](std::vector<std::pair<int, int>> more) {
    std::vector<std::pair<int, int>> ranges = base;
    ranges.insert(ranges.end(), more.begin(), more.end());
    return Consecutive(ranges);
  };
  const struct {
    const char *name;
    std::vector<CTpoPeriod> periods;
    int ticksPerRow;
    std::vector<Rows> singlePrints;
    bool sellingTail;
    Rows selling;
    bool buyingTail;
    Rows buying;
    bool poorHigh, poorLow;
  } cases[] = {
      {"single prints inside, flat top and bottom",
       Consecutive(base),
       1,
       {{3, 6, 103, 106}},
       false,
       {},
       false,
       {},
       true,
       true},
      // F: 111-113 alone at the top, G: 97-100 alone below 100.
      {"tails of three rows at both ends",
       with({{111, 113}, {97, 100}}),
       1,
       {{6, 9, 103, 106}},
       true,
       {14, 16, 111, 113},
       true,
       {0, 2, 97, 99},
       false,
       false},
      // One row alone at the top: neither a tail nor a print, nor poor.
      {"one single row at the high",
       with({{111, 111}}),
       1,
       {{3, 6, 103, 106}},
       false,
       {},
       false,
       {},
       false,
       true},
      // Rows of two: 100:2 102:3 104:1 106:2 108:3 110:2, the print is the
      // 104-105 row.
      {"rows of two ticks",
       Consecutive(base),
       2,
       {{2, 2, 104, 105}},
       false,
       {},
       false,
       {},
       true,
       true},
      // Rows of three: 99:2 102:3 105:2 108:3. D's 107 shares C's row, so
      // the single prints are gone at this height.
      {"rows of three ticks",
       Consecutive(base),
       3,
       {},
       false,
       {},
       false,
       {},
       true,
       true},
      // A trend of periods that never overlap: no row traded twice, so the
      // whole range is single prints with no tail told apart.
      {"no row traded twice",
       Consecutive({{100, 101}, {102, 103}, {104, 106}}),
       1,
       {{0, 6, 100, 106}},
       false,
       {},
       false,
       {},
       false,
       false},
      {"one period on one row",
       Consecutive({{100, 100}}),
       1,
       {{0, 0, 100, 100}},
       false,
       {},
       false,
       {},
       false,
       false},
      {"two periods on one row",
       Consecutive({{100, 100}, {100, 100}}),
       1,
       {},
       false,
       {},
       false,
       {},
       true,
       true},
  };
  for (const auto &c : cases) {
    const CTpoSession session = Analyze(c.periods, c.ticksPerRow);
    EXPECT_EQ(RunsOf(session.m_vSinglePrints), c.singlePrints) << c.name;
    EXPECT_EQ(session.m_bSellingTail, c.sellingTail) << c.name;
    if (c.sellingTail) {
      EXPECT_EQ(RunOf(session.m_sellingTail), c.selling) << c.name;
    }
    EXPECT_EQ(session.m_bBuyingTail, c.buyingTail) << c.name;
    if (c.buyingTail) {
      EXPECT_EQ(RunOf(session.m_buyingTail), c.buying) << c.name;
    }
    EXPECT_EQ(session.m_bPoorHigh, c.poorHigh) << c.name;
    EXPECT_EQ(session.m_bPoorLow, c.poorLow) << c.name;
    EXPECT_TRUE(session.m_vGaps.empty()) << c.name;
  }
}

// A gap up between A and B leaves 102-103 to no period: a gap, which ends
// the runs beside it, so each side is its end's tail.
TEST(TpoSinglePrints, KeepsGapsApart) {
  const CTpoSession session = Analyze(Consecutive({{100, 101}, {104, 105}}));
  EXPECT_EQ(RunsOf(session.m_vGaps), (std::vector<Rows>{{2, 3, 102, 103}}));
  EXPECT_TRUE(session.m_vSinglePrints.empty());
  EXPECT_TRUE(session.m_bBuyingTail);
  EXPECT_EQ(RunOf(session.m_buyingTail), (Rows{0, 1, 100, 101}));
  EXPECT_TRUE(session.m_bSellingTail);
  EXPECT_EQ(RunOf(session.m_sellingTail), (Rows{4, 5, 104, 105}));
}

TEST(TpoSession, MarksOpenAndCloseRowsAndTheValueArea) {
  CTpoOptions options;
  CSessionArray grid;
  // Open 101 in A, close 106 in G.
  CTpoSession session =
      AnalyzeTpoSession(ExtendingSession(), 101, 106, options, grid);
  EXPECT_EQ(session.m_nOpenRow, 3);
  EXPECT_EQ(session.m_nCloseRow, 8);
  // Counts 98..109: 1 2 3 4 3 3 3 3 3 2 1 1, total 29, 70% is 20.3. From
  // 101's 4: 100 and 102 tie at 3 and come in together (10), then 103, 104,
  // 105 and 106 (3 each against 99's 2): 22, from 100 to 106.
  EXPECT_EQ(session.m_valueArea.m_area.m_nPointOfControl, 3);
  EXPECT_EQ(session.m_valueArea.m_nLowEdge, 100);
  EXPECT_EQ(session.m_valueArea.m_nHighEdge, 106);
  EXPECT_EQ(session.m_valueArea.m_area.m_dVolume, 22);
  EXPECT_EQ(grid.fnGetSize(), 12);

  // Rows of five: 95-99 holds both E's and F's lows, 100-104 the open.
  options.m_nTicksPerRow = 5;
  session = AnalyzeTpoSession(ExtendingSession(), 101, 106, options, grid);
  EXPECT_EQ(session.m_nOpenRow, 1);
  EXPECT_EQ(session.m_nCloseRow, 2);
  EXPECT_EQ(session.m_vRowLetters,
            (std::vector<std::string>{"EF", "ABCDEF", "CDG"}));
}

TEST(TpoSession, RefusesAnOpenOrCloseOutsideItsPeriodAndABadBalance) {
  CTpoOptions options;
  const struct {
    const char *name;
    int open, close, balance;
  } cases[] = {{"open below A", 99, 106, 2},
               {"open above A", 104, 106, 2},
               {"close below G", 101, 104, 2},
               {"close above G", 101, 110, 2},
               {"no period in the initial balance", 101, 106, 0}};
  for (const auto &c : cases) {
    options.m_nInitialBalancePeriods = c.balance;
    CSessionArray grid;
    grid.fnAddTick(7, 1.0);
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      AnalyzeTpoSession(ExtendingSession(), c.open, c.close, options, grid);
    })) << c.name;
    EXPECT_EQ(grid.fnGetSize(), 1) << c.name;
  }
  // A share the value area refuses leaves the grid empty.
  options.m_nInitialBalancePeriods = 2;
  options.m_dValueAreaPercent = 0.0;
  CSessionArray grid;
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { AnalyzeTpoSession(ExtendingSession(), 101, 106, options, grid); }));
  EXPECT_EQ(grid.fnGetSize(), 0);
}
