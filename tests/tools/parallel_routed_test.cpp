// Rows routed by time and symbol through the parallel reader against the
// plain routed reader (ProfileBuilder::ReadCsv with a TimeRouter): the
// profile, volume read and open, high, low and close of every (symbol,
// session), the messages of bad rows and the count of skipped ones, at every
// thread count and at range sizes down to one byte.
#include "parallel_read_support.h"
#include "failure.h"
#include "profile_builder.h"
#include "session_profiles.h"
#include "time_router.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {
namespace {

// Every thread count and range size, and a pipe, against the plain reader;
// none handed back to it. Returns the plain outcome.
Outcome ExpectAsPlain(const std::vector<const ScratchFile *> &files,
                      const BuildOptions &options, const TimeOptions &time) {
  return ExpectEveryParallelReadAsPlain(files, Reading{options, time, true});
}

// Trades of three instruments interleaved over five days around the start
// of daylight saving in New York (2026-03-08), in the time shapes of real
// files: ISO with a space or a T, 0 to 9 decimals, Z or an offset now and
// then, many trades to one time (ties for the open and the close), and
// every so often a trade far from its neighbours in time. Whole volumes,
// prices on a grid of 0.25 with 0 to 2 decimals written.
std::string Trades(unsigned seed, int nRows, const std::string &extraColumn) {
  std::mt19937 random(seed);
  const char *const symbols[] = {"ES", "NQ", "CL"};
  int ticks[] = {18000, 72000, 300};
  std::string text = "time,symbol,price,size" +
                     (extraColumn.empty() ? "" : "," + extraColumn) + "\n";
  long long seconds = 0; // after 2026-03-06 12:00 UTC
  for (int i = 0; i < nRows; ++i) {
    if (random() % 3 != 0) {
      seconds += random() % 400; // 0: a tie with the previous trade
    }
    long long at = seconds;
    if (random() % 40 == 0) {
      at -= 86400 + random() % 86400; // a day or two early: out of order
    }
    const int k = static_cast<int>(random() % 3);
    ticks[k] += static_cast<int>(random() % 5) - 2;
    const long long total = 1772798400LL + at; // 2026-03-06 12:00:00 UTC
    const long long day = total / 86400;
    const long long ofDay = total % 86400;
    // Civil date of day (days since 1970-01-01), Howard Hinnant's method.
    const long long z = day + 719468;
    const long long era = z / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    std::string time = fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", y, m,
                                   d, random() % 5 == 0 ? 'T' : ' ',
                                   ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    const int nDecimals = static_cast<int>(random() % 10);
    if (nDecimals > 0) {
      time += '.';
      for (int k = 0; k < nDecimals; ++k) {
        time += static_cast<char>('0' + random() % 10);
      }
    }
    if (random() % 17 == 0) {
      time += "Z";
    }
    const int t = ticks[k];
    std::string price = std::to_string(t / 4);
    if (t % 4 != 0) {
      price += t % 4 == 2 ? ".5" : t % 4 == 1 ? ".25" : ".75";
    }
    text += time + "," + symbols[k] + "," + price + "," +
            std::to_string(1 + random() % 50);
    if (!extraColumn.empty()) {
      text += random() % 2 == 0 ? ",B" : random() % 5 == 0 ? ",N" : ",S";
    }
    text += i % 11 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// Sessions cut in `zone`, of times written in UTC.
TimeOptions Sessions(SessionKind kind, const char *zone = "UTC") {
  TimeOptions time;
  time.m_sessions.m_kind = kind;
  time.m_sessions.m_zone = zone;
  return time;
}

// Interleaved symbols, rows out of time order, sessions across a change of
// daylight saving, windows, trading hours and one symbol kept: every
// session's profile and prices as on the plain reader.
TEST(ParallelRoutedReader, EqualsThePlainRoutedReader) {
  struct Case {
    const char *name;
    TimeOptions time;
    BuildOptions options;
  };
  TimeOptions newYork = Sessions(SessionKind::kDay, "America/New_York");
  newYork.m_sessions.m_startMinute = 17 * 60;
  TimeOptions hours = Sessions(SessionKind::kDay, "America/New_York");
  hours.m_sessions.m_openMinute = 9 * 60 + 30;
  hours.m_sessions.m_closeMinute = 16 * 60;
  hours.m_symbol = "NQ";
  TimeOptions window = Sessions(SessionKind::kNone);
  window.m_from = "2026-03-07 06:00:00";
  window.m_to = "2026-03-09T18:30:00.5";
  TimeOptions weeks = Sessions(SessionKind::kWeek, "Europe/London");
  BuildOptions tick;
  Decimal quarter;
  ASSERT_TRUE(ParseDecimal("0.25", quarter));
  tick.m_tickSize = quarter;
  const Case cases[] = {
      {"day sessions, UTC", Sessions(SessionKind::kDay), BuildOptions{}},
      {"17:00 New York sessions across the change", newYork, BuildOptions{}},
      {"trading hours, one symbol", hours, tick},
      {"a window, no sessions", window, BuildOptions{}},
      {"London weeks", weeks, tick},
      {"months", Sessions(SessionKind::kMonth), BuildOptions{}},
      {"a symbol column alone", TimeOptions{}, BuildOptions{}},
  };
  const ScratchFile file(Trades(1, 1500, ""));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = ExpectAsPlain({&file}, c.options, c.time);
    ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
    EXPECT_GT(plain.m_sessions.size(), 1u);
  }
  // A side column: each session's rows keep their sides, which make the
  // run's sides as the plain reader's.
  const ScratchFile sided(Trades(2, 1000, "side"));
  const Outcome plain = ExpectAsPlain({&sided}, BuildOptions{}, newYork);
  EXPECT_TRUE(plain.m_bSides);
  // The tick rule: each instrument's trades of each session on their own.
  BuildOptions tickRule;
  tickRule.m_sides.m_classify = SideClassification::kTick;
  EXPECT_TRUE(ExpectAsPlain({&file}, tickRule, newYork).m_bSides);
  // Two files: the second's rows join the first's sessions, its prices
  // (finer now) bring the first's to its unit.
  const ScratchFile first(Trades(3, 500, ""));
  std::string finer = Trades(4, 500, "");
  finer += "2026-03-09 15:00:00,ES,4500.125,3\n";
  const ScratchFile second(finer);
  ExpectAsPlain({&first, &second}, BuildOptions{}, newYork);
}

// Bars, a date and a time column read as a pair, and times since the epoch.
TEST(ParallelRoutedReader, BarsDatePairsAndEpochTimesAsOnThePlainReader) {
  std::mt19937 random(7);
  std::string bars = "date,time,open,high,low,close,volume\n";
  std::string epoch = "ts,price,size\n";
  for (int i = 0; i < 1170; ++i) {
    const int day = 2 + i / 390;
    const int minute = 9 * 60 + 30 + i % 390;
    const int low = 18000 + static_cast<int>(random() % 30);
    bars +=
        fmt::format("2026-03-{:02},{:02}:{:02},{},{},{},{},{}\n", day,
                    minute / 60, minute % 60, (low + 1) / 4.0, (low + 3) / 4.0,
                    low / 4.0, (low + 2) / 4.0, 100 + random() % 900);
    // Milliseconds since the epoch, some with a fraction; ties and a few
    // out of order.
    const long long ms =
        1772800000000LL + i * 37000LL - (i % 50 == 0 ? 90000000LL : 0);
    epoch += std::to_string(ms) + (i % 7 == 0 ? ".5" : "") + "," +
             std::to_string(4500 + static_cast<int>(random() % 9)) + "," +
             std::to_string(1 + random() % 9) + "\n";
  }
  const ScratchFile barFile(bars);
  TimeOptions days = Sessions(SessionKind::kDay, "America/New_York");
  for (BarPrice price :
       {BarPrice::kClose, BarPrice::kTypical, BarPrice::kMid}) {
    BuildOptions options;
    options.m_barPrice = price;
    const Outcome plain = ExpectAsPlain({&barFile}, options, days);
    EXPECT_EQ(plain.m_sessions.size(), 3u + 1u); // the whole one too
  }
  // Spread over their ticks (which needs --tick-size with sessions).
  BuildOptions spread;
  Decimal quarter;
  ASSERT_TRUE(ParseDecimal("0.25", quarter));
  spread.m_tickSize = quarter;
  spread.m_bSpread = true;
  EXPECT_FALSE(ExpectAsPlain({&barFile}, spread, days).m_bFailed);
  const ScratchFile epochFile(epoch);
  ExpectAsPlain({&epochFile}, BuildOptions{}, Sessions(SessionKind::kDay));
}

// Bad times (malformed, a wall-clock time the clocks skip, empty, quoted)
// among bad prices and short rows: the first one's file, line, column and
// message, or with --skip-bad the same count and first messages; rows of
// another symbol are dropped before their time is read.
TEST(ParallelRoutedReader, BadTimesAreReportedAsOnThePlainReader) {
  const std::vector<std::string> badRows = {
      "2026-13-01 10:00:00,ES,4500,3",   // no 13th month
      "yesterday,ES,4500,3",             // no time at all
      "2026-03-08 02:30:00,ES,4500,3",   // skipped in New York
      ",ES,4500,3",                      // empty
      "\"2026-03-09 10:00:00,ES,4500,3", // unterminated quote
      "2026-03-09 10:00:00,ES,45x0,3",   // a bad price after a good time
      "2026-03-09 10:00:00,ES",          // too few fields
      "2026-03-09 10:00:60,ES,4500,3",   // second 60
      "2026-03-09 10:00:00,NQ,bad,3",    // another symbol: dropped
      " 2026-03-09 10:00:01 ,ES,4500,2", // spaced, but good
  };
  std::mt19937 random(11);
  std::string text = "time,symbol,price,size\n";
  for (int i = 0; i < 1500; ++i) {
    if (i % 61 == 17) {
      text += badRows[random() % badRows.size()] + "\n";
    } else {
      text += fmt::format("2026-03-0{} {:02}:{:02}:{:02}.{:03},{},{},{}\n",
                          6 + i / 500, i / 500 % 24, i / 9 % 60, i % 60,
                          random() % 1000, random() % 4 == 0 ? "NQ" : "ES",
                          4500 + random() % 8 * 0.25, 1 + random() % 9);
    }
  }
  const ScratchFile file(text);
  TimeOptions time = Sessions(SessionKind::kDay, "America/New_York");
  time.m_text.m_zone = "America/New_York";
  time.m_symbol = "ES";
  for (bool bSkip : {false, true}) {
    SCOPED_TRACE(bSkip ? "--skip-bad" : "stop at the first");
    BuildOptions options;
    options.m_bSkipBad = bSkip;
    const Outcome plain = ExpectAsPlain({&file}, options, time);
    EXPECT_EQ(plain.m_bFailed, !bSkip) << plain.m_message;
    if (bSkip) {
      EXPECT_GT(plain.m_nSkipped, 10);
    } else {
      EXPECT_NE(plain.m_message.find("in.csv:"), std::string::npos);
    }
  }
}

// The tick rule compares a trade with the one before it of the same
// instrument in the same session: each session's first trade of each
// instrument is unknown, as a file's first trade is.
TEST(ParallelRoutedReader, TheTickRuleRestartsAtEachSessionAndInstrument) {
  const ScratchFile file("time,symbol,price,size\n"
                         "2026-03-09 10:00:00,ES,100,1\n"    // unknown: first
                         "2026-03-09 10:00:01,NQ,200,2\n"    // unknown: first
                         "2026-03-09 10:00:02,ES,101,4\n"    // buy: above 100
                         "2026-03-09 10:00:03,NQ,199,8\n"    // sell: below 200
                         "2026-03-10 10:00:00,ES,99,16\n"    // unknown: new day
                         "2026-03-10 10:00:01,ES,98,32\n"    // sell
                         "2026-03-10 10:00:02,NQ,300,64\n"); // unknown
  BuildOptions options;
  options.m_sides.m_classify = SideClassification::kTick;
  const Outcome plain =
      ExpectAsPlain({&file}, options, Sessions(SessionKind::kDay));
  ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
  const auto volumes = [](const std::vector<CSession> &levels) {
    std::vector<std::pair<int, double>> out;
    for (const CSession &level : levels) {
      if (level.m_dVolume > 0) {
        out.emplace_back(level.m_nPrice, level.m_dVolume);
      }
    }
    return out;
  };
  using Levels = std::vector<std::pair<int, double>>;
  // Each session keeps its own sides: 2026-03-10's ES and NQ.
  ASSERT_EQ(plain.m_sessions.size(), 5u); // the whole one too
  const SessionOutcome &es10 = plain.m_sessions[3];
  ASSERT_EQ(es10.m_symbol, "ES");
  ASSERT_TRUE(es10.m_bSides);
  EXPECT_EQ(volumes(es10.m_sides[0]), Levels{});
  EXPECT_EQ(volumes(es10.m_sides[1]), (Levels{{98, 32}}));
  EXPECT_EQ(volumes(es10.m_sides[2]), (Levels{{99, 16}}));
  EXPECT_EQ(volumes(plain.m_sides[0]), (Levels{{101, 4}}));
  EXPECT_EQ(volumes(plain.m_sides[1]), (Levels{{98, 32}, {199, 8}}));
  EXPECT_EQ(volumes(plain.m_sides[2]),
            (Levels{{99, 16}, {100, 1}, {200, 2}, {300, 64}}));
}

// With sessions, a bar file's open column opens each session (its earliest
// bar's open) and the close column closes it, whatever price the bars are
// stored at; an open is a price like the others, so one off the grid or
// outside its bar's range is a bad row.
TEST(ParallelRoutedReader, BarsOpenAndCloseSessionsWithTheirOpenAndClose) {
  const ScratchFile file("date,time,open,high,low,close,volume\n"
                         "2026-03-09,09:31,10.75,12,10.5,11.5,5\n"
                         "2026-03-09,09:30,10.5,11,10,10.75,5\n"
                         "2026-03-09,09:32,10.6,12,10.5,11.5,5\n"
                         "2026-03-09,09:33,11,11.5,11,11.25,5\n"
                         "2026-03-09,09:29,12.25,12,10.5,11.5,5\n");
  BuildOptions options;
  Decimal quarter;
  ASSERT_TRUE(ParseDecimal("0.25", quarter));
  options.m_tickSize = quarter;
  options.m_barPrice = BarPrice::kMid;
  options.m_bSkipBad = true;
  const Outcome plain =
      ExpectAsPlain({&file}, options, Sessions(SessionKind::kDay));
  ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
  EXPECT_EQ(plain.m_nSkipped, 2);
  ASSERT_EQ(plain.m_skipped.size(), 2u);
  EXPECT_NE(plain.m_skipped[0].find("in.csv:4:"), std::string::npos);
  EXPECT_NE(plain.m_skipped[0].find("open \"10.6\" is not a multiple"),
            std::string::npos)
      << plain.m_skipped[0];
  EXPECT_NE(plain.m_skipped[1].find("in.csv:6:18: open \"12.25\" lies "
                                    "outside the bar's range 10.5 to 12"),
            std::string::npos)
      << plain.m_skipped[1];
  ASSERT_EQ(plain.m_sessions.size(), 2u);
  const SessionPrices &day = plain.m_sessions[1].m_prices;
  EXPECT_EQ(day.m_nOpen, 42);  // 10.5, the 09:30 bar's open
  EXPECT_EQ(day.m_nClose, 45); // 11.25, the 09:33 bar's close, not its mid
  EXPECT_EQ(day.m_nHigh, 48);
  EXPECT_EQ(day.m_nLow, 40);
}

// Where rows of one time meet across ranges, the first read opens and the
// last read closes, and a session's earliest row opens it wherever it lies
// in the file: the plain reader's prices at every range size.
TEST(ParallelRoutedReader, OpenAndCloseAtTiesAndOutOfOrderRows) {
  std::string text = "time,price,size\n";
  for (int i = 0; i < 200; ++i) {
    // Four prices at each of 50 times, and the day's earliest time last.
    text += fmt::format("2026-03-09 10:{:02}:00,{},1\n", i / 4, 100 + i % 7);
  }
  text += "2026-03-09 09:00:00,90,1\n2026-03-09 10:49:00,91,1\n";
  const ScratchFile file(text);
  const Outcome plain =
      ExpectAsPlain({&file}, BuildOptions{}, Sessions(SessionKind::kDay));
  ASSERT_EQ(plain.m_sessions.size(), 2u);
  const SessionPrices &day = plain.m_sessions[1].m_prices;
  EXPECT_EQ(day.m_nOpen, 90);  // the earliest time, read last
  EXPECT_EQ(day.m_nClose, 91); // the last read of the latest time
  EXPECT_EQ(day.m_nHigh, 106);
  EXPECT_EQ(day.m_nLow, 90);
}

constexpr Instant kMinute = 60'000'000'000LL;

// TPO periods read in ranges, each range's periods merged in range order:
// every session's periods, open and close, and the TPO CSV and JSON, as on
// the plain reader; periods on the clock (no sessions) whose first one
// moves back for a row out of time order, and prices that become finer in
// a second file.
TEST(ParallelRoutedReader, TpoPeriodsAsOnThePlainReader) {
  TimeOptions newYork = Sessions(SessionKind::kDay, "America/New_York");
  newYork.m_sessions.m_startMinute = 17 * 60;
  newYork.m_nTpoPeriod = 30 * kMinute;
  TimeOptions clock = Sessions(SessionKind::kNone);
  clock.m_nTpoPeriod = 45 * kMinute;
  TimeOptions weeks = Sessions(SessionKind::kWeek);
  weeks.m_nTpoPeriod = 7 * kMinute;
  const ScratchFile file(Trades(5, 1500, ""));
  for (const TimeOptions *time : {&newYork, &clock, &weeks}) {
    const Outcome plain = ExpectAsPlain({&file}, BuildOptions{}, *time);
    ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
    // A header and the rows of several sessions.
    EXPECT_GT(std::count(plain.m_tpoCsv.begin(), plain.m_tpoCsv.end(), '\n'), 3)
        << plain.m_tpoCsv;
    EXPECT_NE(plain.m_tpoJson.find("\"periods\""), std::string::npos);
  }
  const ScratchFile first(Trades(6, 400, ""));
  std::string finer = Trades(7, 400, "");
  finer += "2026-03-09 15:00:00,ES,4500.125,3\n";
  const ScratchFile second(finer);
  EXPECT_FALSE(
      ExpectAsPlain({&first, &second}, BuildOptions{}, newYork).m_bFailed);
}

// Bars shorter than the period build it; bars longer are refused with the
// plain reader's message, their length being the most common gap between
// two bars in file order, wherever the ranges cut the file.
TEST(ParallelRoutedReader, TpoBarLengthAsOnThePlainReader) {
  std::string bars = "time,high,low,close,volume\n";
  for (int i = 0; i < 300; ++i) {
    // Three-minute bars, but two minutes apart once, late in the file.
    const int minute = 3 * i - (i == 250 ? 1 : 0);
    bars += fmt::format("2026-03-02 {:02}:{:02},{},{},{},{}\n", minute / 60,
                        minute % 60, 101 + i % 7, 99 - i % 3, 100, 10 + i);
  }
  const ScratchFile file(bars);
  for (Instant nPeriod : {30 * kMinute, 2 * kMinute, kMinute}) {
    SCOPED_TRACE(nPeriod);
    TimeOptions time = Sessions(SessionKind::kDay);
    time.m_nTpoPeriod = nPeriod;
    const Outcome plain = ExpectAsPlain({&file}, BuildOptions{}, time);
    EXPECT_EQ(plain.m_bFailed, nPeriod < 3 * kMinute) << plain.m_message;
  }
}

// Developing levels in steps of a length of time, each range keeping each
// step's volume per price and the steps walked in time order once merged:
// every session's points as on the plain reader, with rows out of time
// order (which go to the steps of their own times), interleaved symbols,
// several rows to a developing row, and prices that become finer in a
// second file.
TEST(ParallelRoutedReader, DevelopingLevelsAsOnThePlainReader) {
  TimeOptions newYork = Sessions(SessionKind::kDay, "America/New_York");
  newYork.m_sessions.m_startMinute = 17 * 60;
  newYork.m_developing = DevelopingStep{false, 30 * kMinute};
  TimeOptions whole = Sessions(SessionKind::kNone);
  whole.m_developing = DevelopingStep{false, 7 * kMinute};
  whole.m_nDevelopingTicksPerRow = 4;
  const ScratchFile file(Trades(8, 1500, ""));
  for (const TimeOptions *time : {&newYork, &whole}) {
    const Outcome plain = ExpectAsPlain({&file}, BuildOptions{}, *time);
    ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
    std::size_t nPoints = 0;
    for (const SessionOutcome &session : plain.m_sessions) {
      nPoints += static_cast<std::size_t>(
          std::count(session.m_points.begin(), session.m_points.end(), ':'));
    }
    EXPECT_GT(nPoints, 20u);
  }
  const ScratchFile first(Trades(9, 400, ""));
  std::string finer = Trades(10, 400, "");
  finer += "2026-03-09 15:00:00,ES,4500.125,3\n";
  const ScratchFile second(finer);
  EXPECT_FALSE(
      ExpectAsPlain({&first, &second}, BuildOptions{}, newYork).m_bFailed);
}

// Developing levels at every bar follow each session's rows in file order:
// the parallel reader refuses them, file or pipe, rather than read them in
// ranges, and the plain reader reads them.
TEST(ParallelRoutedReader, RefusesDevelopingLevelsAtEveryBar) {
  TimeOptions time;
  time.m_sessions.m_kind = SessionKind::kDay;
  time.m_developing = DevelopingStep{true, 0};
  const ScratchFile file("time,price,volume\n"
                         "2026-03-09T14:30:00Z,10,1\n"
                         "2026-03-09T14:31:00Z,11,2\n");
  const Reading reading{BuildOptions(), time, true};
  const Outcome plain = Read(file, reading, HowRead{});
  EXPECT_FALSE(plain.m_bFailed) << plain.m_message;
  for (const bool bPipe : {false, true}) {
    const Outcome parallel = Read(file, reading, HowRead{true, 2, 16, bPipe});
    EXPECT_TRUE(parallel.m_bFailed) << bPipe;
    EXPECT_EQ(parallel.m_nStatus, kExitInternal) << parallel.m_message;
  }
}

} // namespace
} // namespace cli
} // namespace volprofile
