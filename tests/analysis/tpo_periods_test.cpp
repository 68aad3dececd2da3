/*
 * Checks CTpoPeriodBuilder, which assigns trades and bars to equal periods counted from the
 * session start, and CheckBarFitsPeriod, which explains in text why a bar is refused. The builder
 * keeps the high and low of each traded period, plus the open and close of the session. Times are
 * signed 64-bit nanoseconds. The first two tests feed the same ticks, in time order and then in
 * all other orders, and expect the same periods. Later ones cover equal times, bars, refused input
 * and the ends of the 64-bit range.
 */
#include "tpo_test_support.h"

#include "support/raises.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using volprofile::CheckBarFitsPeriod;
using volprofile::CTpoPeriodBuilder;

namespace {

constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kMinute = 60 * kSecond;
// 2026-03-09 09:30 UTC, in nanoseconds.
constexpr std::int64_t kSessionStart = 1773048600 * kSecond;

struct Tick {
  std::int64_t time;
  int price;
};

// Period 0 (09:30-10:00) from its first to its last nanosecond, period 1
// with one trade at its start, period 2 empty, period 3 twice.
const std::vector<Tick> kTicks = {
    {kSessionStart, 100},
    {kSessionStart + 10 * kMinute, 103},
    {kSessionStart + 30 * kMinute - 1, 99},
    {kSessionStart + 30 * kMinute, 101},
    {kSessionStart + 95 * kMinute, 105},
    {kSessionStart + 119 * kMinute, 104},
};

// Each entry is period number, high, low. Period 2 had no trade and has no entry, so a position in
// this list is not a period number.
const std::vector<CTpoPeriod> kPeriods = {
    {0, 103, 99}, {1, 101, 101}, {3, 105, 104}};

} // namespace

TEST(TpoPeriodBuilder, PutsEachTickInThePeriodOfItsTime) {
  CTpoPeriodBuilder builder(kSessionStart, 30 * kMinute);
  EXPECT_FALSE(builder.HasTrades());
  for (const Tick &tick : kTicks) {
    builder.AddTick(tick.time, tick.price);
  }
  EXPECT_EQ(builder.GetPeriods(), kPeriods);
  EXPECT_EQ(builder.GetOpen(), 100);
  EXPECT_EQ(builder.GetClose(), 104);
  // Period 3 starts 3 * 30 = 90 minutes into the session.
  EXPECT_EQ(builder.GetPeriodStart(3), kSessionStart + 90 * kMinute);
  EXPECT_EQ(builder.GetPeriodEnd(3), kSessionStart + 120 * kMinute);
  // A period's end is the start of the next and is not part of it: the trade at exactly 30 minutes
  // counts in period 1. Period 2 has bounds although nothing traded in it.
  EXPECT_EQ(builder.GetPeriodEnd(2), builder.GetPeriodStart(3));
}

// Sessions are by each trade's time, not by the order of the file.
TEST(TpoPeriodBuilder, GivesTheSamePeriodsWhateverTheOrder) {
  std::vector<Tick> ticks = kTicks;
  // next_permutation reaches every order only when it starts from the sorted one, under the same
  // comparison. The six prices are distinct, so the loop runs 6! = 720 times.
  std::sort(ticks.begin(), ticks.end(),
            [](const Tick &a, const Tick &b) { return a.price < b.price; });
  do {
    CTpoPeriodBuilder builder(kSessionStart, 30 * kMinute);
    for (const Tick &tick : ticks) {
      builder.AddTick(tick.time, tick.price);
    }
    // ASSERT ends the test at the first order that fails, instead of reporting hundreds of them.
    ASSERT_EQ(builder.GetPeriods(), kPeriods);
    ASSERT_EQ(builder.GetOpen(), 100);
    ASSERT_EQ(builder.GetClose(), 104);
  } while (std::next_permutation(
      ticks.begin(), ticks.end(),
      [](const Tick &a, const Tick &b) { return a.price < b.price; }));
}

// Among trades at one time, the first added can be the open and the last added the close. Time 1
// arrives last but is the earliest, so the open is 14, the first of its two trades. Time 9 is the
// latest, so the close is 13, the second of its two.
TEST(TpoPeriodBuilder, TakesTheFirstAndLastOfTradesAtOneTime) {
  CTpoPeriodBuilder builder(0, kMinute);
  builder.AddTick(5, 10);
  builder.AddTick(5, 11);
  builder.AddTick(9, 12);
  builder.AddTick(9, 13);
  builder.AddTick(1, 14);
  builder.AddTick(1, 15);
  EXPECT_EQ(builder.GetOpen(), 14);
  EXPECT_EQ(builder.GetClose(), 13);
}

// One-minute bars into 30-minute periods; a 20-minute bar starting at 09:50
// runs into the next period but is counted where it starts.
TEST(TpoPeriodBuilder, BuildsPeriodsFromShorterBars) {
  CTpoPeriodBuilder builder(kSessionStart, 30 * kMinute);
  // The arguments are start time, open, high, low and close.
  builder.AddBar(kSessionStart, 100, 102, 99, 101);
  builder.AddBar(kSessionStart + kMinute, 101, 104, 101, 103);
  builder.AddBar(kSessionStart + 20 * kMinute, 103, 107, 103, 106);
  builder.AddBar(kSessionStart + 31 * kMinute, 106, 106, 98, 98);
  // The high of 107 comes from the bar at 09:50 and the low of 99 from the first bar. The bar at
  // 31 minutes falls in period 1, and as the latest it also gives the close, 98.
  EXPECT_EQ(builder.GetPeriods(),
            (std::vector<CTpoPeriod>{{0, 107, 99}, {1, 106, 98}}));
  EXPECT_EQ(builder.GetOpen(), 100);
  EXPECT_EQ(builder.GetClose(), 98);
}

TEST(TpoPeriodBuilder, RefusesWhatTheSessionCannotHoldAndStaysAsItWas) {
  EXPECT_TRUE(Raises<CInvalidArgException>([] { CTpoPeriodBuilder(0, 0); }));
  EXPECT_TRUE(Raises<CInvalidArgException>([] { CTpoPeriodBuilder(0, -5); }));

  CTpoPeriodBuilder builder(kSessionStart, kSecond);
  // Gives the builder a known state, which the refused bars below must leave unchanged.
  builder.AddTick(kSessionStart + 2 * kSecond, 50);
  // The price cases break the rule that open and close lie between low and high. They start in
  // period 0, before the trade already held, so a bar taken in even partly would show up as an
  // extra period or a different open.
  const struct {
    const char *name;
    std::int64_t time;
    int open, high, low, close;
  } cases[] = {
      {"before the session", kSessionStart - 1, 50, 50, 50, 50},
      {"a low above the high", kSessionStart, 50, 49, 51, 50},
      {"an open above the high", kSessionStart, 52, 51, 49, 50},
      {"an open below the low", kSessionStart, 48, 51, 49, 50},
      {"a close above the high", kSessionStart, 50, 51, 49, 52},
      {"a close below the low", kSessionStart, 50, 51, 49, 48},
      // Period 2^31 does not fit an int.
      {"too many periods", kSessionStart + (std::int64_t{1} << 31) * kSecond,
       50, 50, 50, 50},
  };
  for (const auto &c : cases) {
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      builder.AddBar(c.time, c.open, c.high, c.low, c.close);
    })) << c.name;
  }
  EXPECT_EQ(builder.GetPeriods(), (std::vector<CTpoPeriod>{{2, 50, 50}}));
  EXPECT_EQ(builder.GetOpen(), 50);
  EXPECT_EQ(builder.GetClose(), 50);
  // The last period that fits.
  builder.AddTick(kSessionStart + std::int64_t{INT_MAX} * kSecond, 60);
  // INT_MAX is 2^31 - 1, one period below the one refused above. Accepting it also shows that the
  // builder still works after the refusals.
  EXPECT_EQ(builder.GetPeriods().back(), (CTpoPeriod{INT_MAX, 60, 60}));
  EXPECT_EQ(builder.GetClose(), 60);
  EXPECT_TRUE(
      Raises<CInvalidArgException>([&] { builder.GetPeriodStart(-1); }));
}

TEST(TpoPeriodBuilder, SaturatesPeriodEndsAtTheLastInstant) {
  const std::int64_t latest = std::numeric_limits<std::int64_t>::max();
  // The latest instant is 25 ns into the session, and 25 / 10 gives period 2. That period starts
  // at offset 20, which is latest - 5, and would end at offset 30, past what the type holds, so
  // its end is held at latest.
  CTpoPeriodBuilder builder(latest - 25, 10);
  builder.AddTick(latest, 1);
  EXPECT_EQ(builder.GetPeriods(), (std::vector<CTpoPeriod>{{2, 1, 1}}));
  EXPECT_EQ(builder.GetPeriodStart(2), latest - 5);
  EXPECT_EQ(builder.GetPeriodEnd(2), latest);
  EXPECT_EQ(builder.GetPeriodStart(3), latest);
  // Starts are held at latest too, however far past it the period would lie.
  EXPECT_EQ(builder.GetPeriodStart(INT_MAX), latest);
  EXPECT_EQ(builder.GetPeriodEnd(INT_MAX), latest);

  const std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
  // From earliest to latest is 2^64 - 1 ns, which overflows a signed 64-bit difference. Divided by
  // the period of 2^63 - 1 it gives 2, remainder 1, so the trade is in period 2, one nanosecond
  // after its start.
  CTpoPeriodBuilder wide(earliest, latest);
  wide.AddTick(latest, 1);
  EXPECT_EQ(wide.GetPeriods(), (std::vector<CTpoPeriod>{{2, 1, 1}}));
  // -2^63 + (2^63 - 1) = -1.
  EXPECT_EQ(wide.GetPeriodStart(1), -1);
  EXPECT_EQ(wide.GetPeriodStart(2), latest - 1);
  EXPECT_EQ(wide.GetPeriodEnd(2), latest);
}

TEST(CheckBarFitsPeriod, RefusesBarsLongerThanThePeriodAndSaysWhy) {
  const std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t latest = std::numeric_limits<std::int64_t>::max();
  // A bar exactly as long as the period is accepted, and one nanosecond more is refused. Durations
  // are written from days down to nanoseconds with zero units left out: 24 hours and 1.5 seconds
  // reads 1d1s500ms. The bar from earliest to latest lasts 2^64 - 1 ns, which only an unsigned
  // 64-bit integer can hold.
  const struct {
    std::int64_t start, end, period;
    const char *reason;
  } cases[] = {
      {0, kMinute, 30 * kMinute, ""},
      {0, 30 * kMinute, 30 * kMinute, ""},
      {kSessionStart, kSessionStart, kMinute, ""},
      {-kMinute, 0, kMinute, ""},
      {0, 60 * kMinute, 30 * kMinute,
       "a bar of 1h is longer than the period of 30m: its range cannot be "
       "split into periods"},
      {0, 30 * kMinute + 1, 30 * kMinute,
       "a bar of 30m1ns is longer than the period of 30m: its range cannot be "
       "split into periods"},
      {0, 90 * kMinute, 60 * kMinute,
       "a bar of 1h30m is longer than the period of 1h: its range cannot be "
       "split into periods"},
      {0, 24 * 60 * kMinute + 1500 * kSecond / 1000, kSecond,
       "a bar of 1d1s500ms is longer than the period of 1s: its range cannot "
       "be split into periods"},
      {earliest, latest, latest,
       "a bar of 213503d23h34m33s709ms551us615ns is longer than the period of "
       "106751d23h47m16s854ms775us807ns: its range cannot be split into "
       "periods"},
      {10, 5, kMinute, "the bar ends before it starts"},
      {0, 1, 0, "the period must be longer than zero"},
      {0, 1, -kMinute, "the period must be longer than zero"},
  };
  for (const auto &c : cases) {
    // The whole text is compared, so a change of wording in the messages has to be made here as
    // well.
    EXPECT_EQ(CheckBarFitsPeriod(c.start, c.end, c.period), c.reason)
        << c.start << " " << c.end << " " << c.period;
  }
}
