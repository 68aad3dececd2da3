// SessionPeriods, the TPO periods the tool gathers per session: rows added
// one by one, rebuilt on an earlier row or a finer tick, and merged from
// parts read apart, against a plain count of the same rows.
#include "failure.h"
#include "session_periods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace volprofile;
using namespace volprofile::cli;

namespace {

struct Row {
  Instant m_nTime;
  int m_nPrice;
  int m_nHigh;
  int m_nLow;
};

struct Expected {
  std::map<Instant, std::pair<int, int>> m_periods; // start: (low, high)
  int m_nOpen = 0;
  int m_nClose = 0;
};

// The plain reference: each row's range widens the period its time falls
// in (laid from nOrigin); the open is the price of the earliest row, the
// first of a time, the close that of the latest, the last of a time.
Expected Reference(const std::vector<Row> &rows, Instant nOrigin,
                   Instant nLength) {
  Expected expected;
  Instant nOpenTime = 0;
  Instant nCloseTime = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row &row = rows[i];
    Instant nRest = (row.m_nTime - nOrigin) % nLength;
    nRest += nRest < 0 ? nLength : 0;
    const Instant nStart = row.m_nTime - nRest;
    auto found = expected.m_periods.find(nStart);
    if (found == expected.m_periods.end()) {
      expected.m_periods[nStart] = {row.m_nLow, row.m_nHigh};
    } else {
      found->second.first = std::min(found->second.first, row.m_nLow);
      found->second.second = std::max(found->second.second, row.m_nHigh);
    }
    if (i == 0 || row.m_nTime < nOpenTime) {
      nOpenTime = row.m_nTime;
      expected.m_nOpen = row.m_nPrice;
    }
    if (i == 0 || row.m_nTime >= nCloseTime) {
      nCloseTime = row.m_nTime;
      expected.m_nClose = row.m_nPrice;
    }
  }
  return expected;
}

void ExpectPeriods(const SessionPeriods &periods, const Expected &expected) {
  ASSERT_NE(periods.Builder(), nullptr);
  const CTpoPeriodBuilder &builder = *periods.Builder();
  std::map<Instant, std::pair<int, int>> got;
  for (const CTpoPeriod &period : builder.GetPeriods()) {
    got[builder.GetPeriodStart(period.m_nIndex)] = {period.m_nLow,
                                                    period.m_nHigh};
  }
  EXPECT_EQ(got, expected.m_periods);
  EXPECT_EQ(periods.Open(), expected.m_nOpen);
  EXPECT_EQ(periods.Close(), expected.m_nClose);
}

constexpr Instant kDay = 20'000 * kNanosPerDay; // 2024-10-04 00:00 UTC
constexpr Instant kPeriod = 30 * kNanosPerMinute;

// Random rows of one day, ticks and bars, many of them at the same times.
std::vector<Row> RandomRows(std::mt19937 &random, int nRows) {
  std::uniform_int_distribution<int> minute(0, 24 * 60 - 1);
  std::uniform_int_distribution<int> price(1000, 1040);
  std::uniform_int_distribution<int> reach(0, 3);
  std::vector<Row> rows;
  for (int i = 0; i < nRows; ++i) {
    const Instant nTime = kDay + minute(random) / 7 * 7 * kNanosPerMinute;
    const int nPrice = price(random);
    const int nHigh = nPrice + reach(random);
    const int nLow = nPrice - reach(random);
    rows.push_back({nTime, nPrice, nHigh, nLow});
  }
  return rows;
}

// Rows one by one, and the same rows in parts merged in order, give the
// reference's periods, open and close: from a session's start and on the
// clock, where a later part reaching before the first moves period A back.
TEST(SessionPeriods, AddedAndMergedAsThePlainCountOfTheRows) {
  std::mt19937 random(18);
  for (int nCase = 0; nCase < 200; ++nCase) {
    SCOPED_TRACE(nCase);
    const std::vector<Row> rows = RandomRows(random, 1 + nCase % 40);
    const bool bOnTheClock = nCase % 2 == 1;
    const Instant nStart = bOnTheClock ? kEarliestInstant : kDay;
    const Expected expected = Reference(rows, kDay, kPeriod);

    SessionPeriods whole(nStart, kPeriod);
    for (const Row &row : rows) {
      whole.Add(row.m_nTime, row.m_nPrice, row.m_nHigh, row.m_nLow);
    }
    ExpectPeriods(whole, expected);

    // Cut into up to four parts (some empty), each gathered alone.
    std::vector<std::size_t> cuts = {0, rows.size()};
    std::uniform_int_distribution<std::size_t> at(0, rows.size());
    for (int k = 0; k < 3; ++k) {
      cuts.push_back(at(random));
    }
    std::sort(cuts.begin(), cuts.end());
    SessionPeriods merged(nStart, kPeriod);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      SessionPeriods part(nStart, kPeriod);
      for (std::size_t i = cuts[k]; i < cuts[k + 1]; ++i) {
        part.Add(rows[i].m_nTime, rows[i].m_nPrice, rows[i].m_nHigh,
                 rows[i].m_nLow);
      }
      merged.Merge(part);
    }
    ExpectPeriods(merged, expected);
  }
}

// A finer tick scales the periods' prices and the open and close, wherever
// it comes among the rows.
TEST(SessionPeriods, ScaledAsRowsOfTheFinerTick) {
  std::mt19937 random(7);
  for (int nCase = 0; nCase < 50; ++nCase) {
    SCOPED_TRACE(nCase);
    std::vector<Row> rows = RandomRows(random, 30);
    const std::size_t nScaleAt = static_cast<std::size_t>(nCase) % rows.size();
    SessionPeriods periods(nCase % 2 == 0 ? kDay : kEarliestInstant, kPeriod);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == nScaleAt) {
        periods.Scale(10);
      }
      Row &row = rows[i];
      if (i < nScaleAt) {
        periods.Add(row.m_nTime, row.m_nPrice, row.m_nHigh, row.m_nLow);
      } else {
        periods.Add(row.m_nTime, row.m_nPrice * 10, row.m_nHigh * 10,
                    row.m_nLow * 10);
      }
      row.m_nPrice *= 10;
      row.m_nHigh *= 10;
      row.m_nLow *= 10;
    }
    ExpectPeriods(periods, Reference(rows, kDay, kPeriod));
  }
}

// A row before the session's start, or periods whose numbers pass an int,
// fail as bad input, not as the library's exception.
TEST(SessionPeriods, RowsItsPeriodsCannotHoldAreBadInput) {
  SessionPeriods fixed(kDay, kPeriod);
  try {
    fixed.Add(kDay - 1, 10, 10, 10);
    ADD_FAILURE() << "a row before the session's start was taken";
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.Status(), kExitBadInput);
  }
  SessionPeriods clock(kEarliestInstant, 1);
  clock.Add(kDay, 10, 10, 10);
  try {
    clock.Add(kDay + (Instant{1} << 40), 11, 11, 11);
    ADD_FAILURE() << "a period number past an int was taken";
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.Status(), kExitBadInput);
    EXPECT_NE(std::string(failure.what()).find("--period"), std::string::npos);
  }
}

} // namespace
