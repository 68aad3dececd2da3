// Time texts, time columns, sessions, windows and developing steps of the
// tool's time/ folder.
#include "developing_step.h"
#include "sessions.h"
#include "time_columns.h"
#include "time_text.h"
#include "time_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

// Instants are whole nanoseconds counted from the epoch, so these units add up exactly. Sums such
// as kMar9 + 14 * H + 30 * M involve no rounding, and "+ 1" or "- 1" steps to the very next or
// previous instant when an edge is tested.
constexpr Instant S = kNanosPerSecond;
constexpr Instant M = kNanosPerMinute;
constexpr Instant H = kNanosPerHour;
constexpr Instant D = kNanosPerDay;
// 2026-03-09 00:00:00 UTC (a Monday), from the epoch count 1773014400.
constexpr Instant kMar9 = 1773014400 * S;

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns one. If Configure refuses the options, the test is marked failed but
// still goes on with the parser it gets.
TimeParser Parser(TimeTextOptions options = {}) {
  TimeParser parser;
  EXPECT_EQ(parser.Configure(options), std::nullopt);
  return parser;
}

// The cutter answers Find with a pointer to a Session. The tests read that session before they
// call Find on the same cutter again, so they do not depend on an earlier pointer still holding
// its values.
SessionCutter Cutter(SessionOptions options) {
  SessionCutter cutter;
  EXPECT_EQ(cutter.Configure(options), std::nullopt);
  return cutter;
}

} // namespace

// A header without a time column is no error: the first row expects no reason and both positions
// at -1. Two candidates for the time are refused rather than ranked, and naming one of them
// settles it, as the two "timestamp", "ts" rows show.
TEST(TimeColumns, FoundByTheirUsualNames) {
  struct Case {
    std::vector<std::string> header;
    // The time column's name comes first and the date column's second: {"t", "d"} on the header d,
    // t, price gives time 1 and date 0. Names match whatever their case, so "WHEN" finds "when".
    TimeColumnNames chosen;
    // Positions count from 0, and -1 means there is no such column. A date column without a time
    // column beside it takes the time position: "Date", "price", "volume" gives time 0 and date
    // -1.
    int time, date;     // expected positions
    const char *reason; // a part of the expected reason, or null
  };
  const Case cases[] = {
      {{"price", "volume"}, {}, -1, -1, nullptr},
      {{"Time", "price", "volume"}, {}, 0, -1, nullptr},
      {{"price", "TIMESTAMP", "volume"}, {}, 1, -1, nullptr},
      {{"datetime", "price"}, {}, 0, -1, nullptr},
      {{"price", "ts"}, {}, 1, -1, nullptr},
      {{"Date", "price", "volume"}, {}, 0, -1, nullptr},
      {{"Date", "Time", "Open", "Close"}, {}, 1, 0, nullptr},
      {{"time", "date", "close"}, {}, 0, 1, nullptr},
      {{"timestamp", "ts", "price"}, {}, -1, -1, "could both hold the time"},
      {{"date", "time", "ts"}, {}, -1, -1, "could all hold the time"},
      {{"time", "TIME", "price"}, {}, -1, -1, "more than one column \"time\""},
      {{"timestamp", "ts", "price"}, {"ts", ""}, 1, -1, nullptr},
      {{"when", "price"}, {"WHEN", ""}, 0, -1, nullptr},
      {{"d", "t", "price"}, {"t", "d"}, 1, 0, nullptr},
      {{"d", "price"}, {"", "d"}, 0, -1, nullptr},
      {{"price"}, {"when", ""}, -1, -1, "no column \"when\" for --time-column"},
      {{"d", "price"}, {"d", "d"}, -1, -1, "name one column"},
  };
  for (const Case &c : cases) {
    TimeColumns columns;
    columns.m_nTime = 99; // untouched on failure
    const auto reason = FindTimeColumns(c.header, c.chosen, columns);
    // The rows carry no label, so the header is joined into one, such as "price,volume,", to tell
    // in a failure message which row went wrong.
    std::string name;
    for (const std::string &field : c.header) {
      name += field + ",";
    }
    if (c.reason != nullptr) {
      // ASSERT, since the next line dereferences the reason. A failure here ends the whole test,
      // and the rows after it are not run.
      ASSERT_TRUE(reason.has_value()) << name;
      EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
      EXPECT_EQ(columns.m_nTime, 99) << name;
    } else {
      EXPECT_EQ(reason, std::nullopt) << name;
      // A row expecting -1 also proves that the position is written when no column is found,
      // because it started at 99.
      EXPECT_EQ(columns.m_nTime, c.time) << name;
      EXPECT_EQ(columns.m_nDate, c.date) << name;
    }
  }
}

TEST(TimeText, ReadsEachFormat) {
  // As epoch seconds this is 1773014400 + 52200 = 1773066600, the number that the epoch rows of
  // the table spell out in seconds, milliseconds, microseconds and nanoseconds.
  const Instant k1430 = kMar9 + 14 * H + 30 * M;
  struct Case {
    const char *text;
    Instant expected;
  };
  // An offset is subtracted to reach UTC: 20:00 at +05:30 is 14:30. Slashed dates are read month
  // first, and two-digit years 26 and 03 mean 2026 and 2003. Bare digits go by their size: 10 are
  // seconds, 13 milliseconds, 16 microseconds and 19 nanoseconds, yet 20260309 is a date. The last
  // two rows are the first and last instants of the years 1678 to 2261, which fit a signed 64-bit
  // count of nanoseconds.
  const Case cases[] = {
      {"2026-03-09T14:30:00Z", k1430},
      {"2026-03-09 14:30:00", k1430},
      {"2026-03-09T14:30:00", k1430},
      {"2026-03-09 14:30", k1430},
      {"2026-03-09T14:30", k1430},
      {"2026-03-09", kMar9},
      {"2026-03-09T14:30:00.5Z", k1430 + S / 2},
      {"2026-03-09 14:30:00.123456789", k1430 + 123456789},
      {"2026-03-09 14:30:00.000000001", k1430 + 1},
      {"2026-03-09T14:30:00.120+00:00", k1430 + 120000000},
      {"2026-03-09T15:30:00+01:00", k1430},
      {"2026-03-09T09:30:00-05:00", k1430},
      {"2026-03-09T20:00:00+05:30", k1430},
      {"2026-03-09T15:30:00+0100", k1430},
      {"2026-03-09T15:30:00+01", k1430},
      {"2026-03-09 15:30:00 +0100", k1430},
      {"2026-03-09T14:30:00.25-00:00", k1430 + S / 4},
      {"2026-03-09 14:30:00z", k1430},
      {"  2026-03-09 14:30:00 ", k1430},
      {"2026.03.09", kMar9},
      {"2026.03.09 14:30:00", k1430},
      {"2026/03/09 14:30", k1430},
      {"03/09/2026", kMar9},
      {"3/9/2026 14:30", k1430},
      {"03/09/2026 14:30:00.5", k1430 + S / 2},
      {"3/9/26", kMar9},
      {"09-Mar-2026", kMar9},
      {"09-Mar-26 14:30:00", k1430},
      {"19-Sep-03", 1063929600 * S},
      {"19-SEP-03", 1063929600 * S},
      {"20260309", kMar9},
      {"20260309 14:30:00", k1430},
      {"20260309-14:30:00.123", k1430 + 123000000},
      {"20260309T143000", k1430},
      {"1773066600", k1430},
      {"1773066600.25", k1430 + S / 4},
      {"1773066600123", k1430 + 123000000},
      {"1773066600123456", k1430 + 123456000},
      {"1773066600123456789", k1430 + 123456789},
      {"0", 0},
      {"-86400", -D},
      {"1678-01-01 00:00:00", -9214560000 * S},
      {"2261-12-31 23:59:59.999999999", 9214646399 * S + 999999999},
  };
  // One parser reads the whole table, so each row after the first is also read with the memory of
  // the row before it.
  TimeParser parser = Parser();
  for (const Case &c : cases) {
    // No row expects -1, so a Parse that reported success without writing the instant would be
    // caught by the second check.
    Instant instant = -1;
    EXPECT_EQ(parser.Parse(c.text, instant), std::nullopt) << c.text;
    EXPECT_EQ(instant, c.expected) << c.text;
  }
  // The general path tries the last text's format first: whatever came
  // before, a text means the same.
  for (const Case &before : cases) {
    for (const Case &c : cases) {
      // A new parser for each pair keeps the history down to exactly one text. A failure then
      // names the two texts that are enough to reproduce it.
      TimeParser warmed = Parser();
      Instant instant = -1;
      ASSERT_EQ(warmed.Parse(before.text, instant), std::nullopt);
      EXPECT_EQ(warmed.Parse(c.text, instant), std::nullopt) << c.text;
      EXPECT_EQ(instant, c.expected) << before.text << " then " << c.text;
    }
  }
}

// Each row sets one option against a text whose meaning depends on it, or against a text that must
// not be affected, such as an ISO date under the day-first option.
TEST(TimeText, OptionsChooseTheReading) {
  struct Case {
    TimeTextOptions options;
    const char *text;
    // Here -1 marks a text that must be refused. It is also a real instant, one nanosecond before
    // the epoch, so no row can use it as an expected result.
    Instant expected;
  };
  const Instant k1430 = kMar9 + 14 * H + 30 * M;
  TimeTextOptions dayFirst;
  // This changes slashed dates alone: "09/03/2026" becomes 9 March, where the default reading
  // would be September 3.
  dayFirst.m_bDayFirst = true;
  TimeTextOptions ms;
  // A forced unit replaces the guess by size. 1773066600 milliseconds are 1773066600 * 1000000
  // nanoseconds, and the ".5" in the next row is half a millisecond, 500000 nanoseconds.
  ms.m_epochUnit = EpochUnit::kMilliseconds;
  TimeTextOptions us;
  us.m_epochUnit = EpochUnit::kMicroseconds;
  TimeTextOptions ns;
  ns.m_epochUnit = EpochUnit::kNanoseconds;
  TimeTextOptions seconds;
  // With seconds forced, the eight digits 20260309 are a count and no longer a date. The
  // thirteen-digit row would need about 1.77e21 nanoseconds, far over the 9.2e18 a signed 64-bit
  // count can hold, so it is refused.
  seconds.m_epochUnit = EpochUnit::kSeconds;
  TimeTextOptions format;
  // The "h" between %H and %M is a literal that the text must contain, as in "14h30".
  format.m_format = "%d.%m.%Y %Hh%M";
  TimeTextOptions formatWithOffset;
  // An offset read through %z is applied like one in an ISO text: 15:30 at +0100 gives 14:30 UTC.
  formatWithOffset.m_format = "%Y%m%d %H%M%S %z";
  TimeTextOptions newYork;
  // The zone applies to texts that carry no offset and are not epoch counts. The rows lie on both
  // sides of the clock change: 09:30 on 7 March is EST and 10:30 on 9 March is EDT, and both are
  // 14:30 UTC.
  newYork.m_zone = "America/New_York";
  TimeTextOptions london;
  london.m_zone = "Europe/London";
  const Case cases[] = {
      {dayFirst, "09/03/2026", kMar9},
      {dayFirst, "9/3/26 14:30", k1430},
      {dayFirst, "2026-03-09 14:30:00", k1430}, // ISO is not slashed
      {ms, "1773066600", Instant{1773066600} * 1000000},
      {ms, "1773066600.5", Instant{1773066600} * 1000000 + 500000},
      {us, "1773066600", Instant{1773066600} * 1000},
      {ns, "1773066600", 1773066600},
      {seconds, "20260309", 20260309 * S}, // a forced unit reads digits
      {seconds, "1773066600123", -1},      // out of range as seconds
      {format, "09.03.2026 14h30", k1430},
      {formatWithOffset, "20260309 153000 +0100", k1430},
      // New York is on EDT (UTC-4) from 2026-03-08 02:00 to 2026-11-01 02:00.
      {newYork, "2026-03-09 10:30:00", k1430},
      {newYork, "2026-03-07 09:30:00", kMar9 - 2 * D + 14 * H + 30 * M},
      {newYork, "2026-03-09T14:30:00Z", k1430}, // an offset wins over --tz
      {newYork, "1773066600", k1430},           // as does the epoch
      // Shown twice (01:00-02:00 on 2026-11-01): the earlier, EDT instant.
      {newYork, "2026-11-01 01:30:00", 1793511000 * S},
      // London: BST (UTC+1) from 2026-03-29 01:00 UTC.
      {london, "2026-03-09 14:30", k1430},
      {london, "2026-03-30 14:30", kMar9 + 21 * D + 13 * H + 30 * M},
  };
  for (const Case &c : cases) {
    TimeParser parser = Parser(c.options);
    // The start value differs from the -1 that marks a refusal, so the check below can tell an
    // untouched instant from one overwritten with -1.
    Instant instant = -7;
    const auto reason = parser.Parse(c.text, instant);
    if (c.expected == -1) {
      EXPECT_NE(reason, std::nullopt) << c.text;
      EXPECT_EQ(instant, -7) << c.text;
    } else {
      // A refusal that was not expected prints its reason; value_or supplies an empty text when
      // there is none, so the message can be built either way.
      EXPECT_EQ(reason, std::nullopt) << c.text << ": " << reason.value_or("");
      EXPECT_EQ(instant, c.expected) << c.text;
    }
  }
}

TEST(TimeText, RefusesBadTextsWithAReason) {
  TimeTextOptions newYork;
  newYork.m_zone = "America/New_York";
  TimeTextOptions format;
  format.m_format = "%Y-%m-%d";
  struct Case {
    TimeTextOptions options;
    const char *text;
    const char *reason; // a part of the expected reason
  };
  const Case cases[] = {
      {{}, "", "cannot read \"\""},
      {{}, "yesterday", "cannot read \"yesterday\""},
      {{}, "2026-13-01", "cannot read"},
      {{}, "2026-02-30 10:00:00", "cannot read"},
      {{}, "2026-03-09 24:00:00", "cannot read"},
      {{}, "2026-03-09 14:60", "cannot read"},
      {{}, "03/09/2026 14:30:60", "cannot read"},
      {{}, "20260309T146000", "cannot read"},
      {{}, "2026-03-09T14:30:00.1234567891", "cannot read"},
      {{}, "2026-03-09T14:30:00+25:00", "bad offset"},
      {{}, "2026-03-09T14:30:00+1", "bad offset"},
      {{}, "2026-03-09T14:30:00 EST", "cannot read"},
      {{}, "14:30:00", "cannot read"},
      {{}, "1677-01-01", "is out of range (years 1678 to 2261)"},
      {{}, "2300-01-01 00:00:00", "is out of range (years 1678 to 2261)"},
      {{}, "12345678901234567890", "out of range"},
      {{}, "9300000000000000000", "out of range"},
      {{}, "1773066600.5x", "cannot read"},
      {{}, "32-Mar-26", "cannot read"},
      {newYork, "2026-03-08 02:30:00", "does not exist in America/New_York"},
      {format, "2026-03-09 14:30", "does not match --time-format"},
  };
  for (const Case &c : cases) {
    TimeParser parser = Parser(c.options);
    Instant instant = 42;
    const auto reason = parser.Parse(c.text, instant);
    ASSERT_TRUE(reason.has_value()) << c.text;
    EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
    EXPECT_EQ(instant, 42) << c.text;
  }
  // A long hostile text is quoted in part.
  TimeParser parser = Parser();
  Instant instant = 0;
  const auto reason = parser.Parse(std::string(5000, 'x'), instant);
  ASSERT_TRUE(reason.has_value());
  EXPECT_LT(reason->size(), 300u);
}

// Both mistakes are reported by Configure, before any text is read: a zone that cannot be found,
// and a format without a single % field, which could give no date.
TEST(TimeText, RefusesBadOptions) {
  TimeParser parser;
  TimeTextOptions zone;
  zone.m_zone = "Mars/Olympus_Mons";
  EXPECT_NE(parser.Configure(zone), std::nullopt);
  TimeTextOptions format;
  format.m_format = "no fields";
  EXPECT_NE(parser.Configure(format), std::nullopt);
}

// The fast path against the general path: the same instant or the same
// reason, for every zone, on hand-picked texts and on random ISO texts.
TEST(TimeText, FastPathAgreesWithTheGeneralPath) {
  // No expected values are listed, since the general path is the reference. The picks sit on edges
  // where a shortcut could differ: 29 February in a common and a leap year, a skipped and a
  // repeated New York hour, offsets past their limits, a dot without digits and the years just
  // outside the range.
  std::vector<std::string> texts = {"2026-03-09T14:30:00Z",
                                    "2026-03-09 14:30:00",
                                    "2026-03-09 14:30:00.1",
                                    "2026-03-09T14:30:00.123456789-03:30",
                                    "2026-02-29 10:00:00",
                                    "2024-02-29 10:00:00",
                                    "2026-03-09 23:59:59.999999999",
                                    "2026-03-08 02:30:00",
                                    "2026-11-01 01:30:00",
                                    "2026-03-09T14:30:00+24:00",
                                    "2026-03-09 14:30:00+05:99",
                                    "2026-03-09T14:30:00.Z",
                                    "1677-12-31 23:59:59",
                                    "2262-01-01 00:00:00",
                                    "2026-3-09 14:30:00",
                                    "2026-03-09 14:30:0a"};
  // The fixed seed repeats the same numbers on each run. The calls inside one snprintf are
  // evaluated in an order left to the compiler, though, so another compiler may build different
  // texts from them.
  std::mt19937_64 random(15);
  for (int i = 0; i < 2000; ++i) {
    // Years run from 1678 to 1678 + 583 = 2261, the whole years that the parser accepts.
    const int year = 1678 + static_cast<int>(random() % 584);
    char text[64];
    const int fraction = static_cast<int>(random() % 10);
    // Days go up to 31 in whichever month is drawn, so dates like 30 February turn up and the two
    // paths are compared on refusals too.
    int n = std::snprintf(
        text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", year,
        static_cast<int>(1 + random() % 12),
        static_cast<int>(1 + random() % 31), random() % 2 ? 'T' : ' ',
        static_cast<int>(random() % 24), static_cast<int>(random() % 60),
        static_cast<int>(random() % 60));
    if (fraction > 0) {
      // The limit becomes 10 to the power of fraction. With fraction 3 it is 1000, and a drawn 7
      // is padded to ".007". The largest, 10 to the 9th, still fits an int.
      int limit = 1;
      for (int digit = 0; digit < fraction; ++digit) {
        limit *= 10;
      }
      n += std::snprintf(text + n, sizeof text - n, ".%0*d", fraction,
                         static_cast<int>(random() % limit));
    }
    // About a third of the texts end in Z, a third in an offset of up to 14:59 either way, and the
    // rest carry none and so depend on the zone set below.
    switch (random() % 3) {
    case 0:
      std::snprintf(text + n, sizeof text - n, "Z");
      break;
    case 1:
      std::snprintf(text + n, sizeof text - n, "%c%02d:%02d",
                    random() % 2 ? '+' : '-', static_cast<int>(random() % 15),
                    static_cast<int>(random() % 60));
      break;
    default:
      break;
    }
    texts.push_back(text);
  }
  for (const char *zone : {"UTC", "America/New_York", "Europe/London"}) {
    TimeTextOptions options;
    options.m_zone = zone;
    // Two parsers are needed because a parser remembers the last text's format. Sharing one would
    // let each path run on what the other had left behind.
    TimeParser fast = Parser(options);
    TimeParser general = Parser(options);
    for (const std::string &text : texts) {
      Instant a = 1;
      Instant b = 1;
      const auto ra = fast.Parse(text, a);
      const auto rb = general.ParseWithoutFastPath(text, b);
      // The reasons are compared as whole texts, so a fast path that refuses the right text with
      // other words fails too.
      EXPECT_EQ(ra, rb) << zone << " " << text;
      // Both instants start at 1, so after a refusal this checks that neither path wrote to its
      // output.
      EXPECT_EQ(a, b) << zone << " " << text;
    }
  }
}

// Texts of one hour after another are read from their minutes on, and
// whole numbers since the epoch eight digits at a time: both give what the
// general path gives, around the changes of daylight saving (a whole hour
// skipped or repeated in New York, half an hour on Lord Howe Island), with
// the offset or the separator changing within an hour, with more decimals
// than are read, and for texts that only look like them.
TEST(TimeText, KnownHoursAndEpochDigitsAgreeWithTheGeneralPath) {
  std::mt19937_64 random(16);
  std::vector<std::string> texts;
  // The March and November hours surround New York's changes, and the April and October ones Lord
  // Howe Island's. The last entry is the final hour of the accepted years, where there is the
  // least room before the end of the range.
  const char *const hours[] = {"2026-03-08 01", "2026-03-08 02",
                               "2026-03-08 03", "2026-11-01 00",
                               "2026-11-01 01", "2026-11-01 02",
                               "2026-04-05 01", "2026-04-05 02",
                               "2026-10-04 01", "2026-10-04 02",
                               "2026-03-09T14", "2261-12-31 23"};
  const char *const suffixes[] = {"", "", "", "Z", "+01:00", "x"};
  for (const char *hour : hours) {
    // The texts of one hour stay together in the list, so those after the first can be read from
    // what the parser already knows of that hour.
    for (int i = 0; i < 60; ++i) {
      char text[64];
      // Minutes and seconds are drawn from 0 to 60. The 60 is one too many and must be refused in
      // a known hour as well.
      int n = std::snprintf(text, sizeof text, "%s:%02d:%02d", hour,
                            static_cast<int>(random() % 61),
                            static_cast<int>(random() % 61));
      // Up to 12 decimals (more than are read), now and then one that is
      // not a digit.
      const int fraction = static_cast<int>(random() % 14);
      // A fraction of 0 adds nothing, 1 adds a dot with no digits after it, and 13 adds a dot and
      // 12 decimals.
      if (fraction > 0) {
        n += std::snprintf(text + n, sizeof text - n, ".");
        for (int k = 1; k < fraction; ++k) {
          // In ASCII, '/' comes just before '0' and ':' just after '9', so a digit test that is
          // off by one at either end is found out.
          text[n++] = random() % 40 == 0
                          ? "/:a.-+ "[random() % 7]
                          : static_cast<char>('0' + random() % 10);
        }
        // The loop writes characters without a terminator, and the text has to be closed before it
        // is used as a string.
        text[n] = '\0';
      }
      // One text in eight draws a suffix, so the offset now and then changes between neighbours of
      // the same hour.
      std::snprintf(text + n, sizeof text - n, "%s",
                    random() % 8 == 0 ? suffixes[random() % 6] : "");
      texts.push_back(text);
    }
  }
  // Texts of more decimals than are read, in an hour that is known.
  for (const char *text :
       {"2026-03-09 14:00:00.123456789512", "2026-03-09 14:00:00.123456789512",
        "2026-03-09 14:00:01.12345678512", "2026-03-09 14:00:01.1234567512"}) {
    // The first text stands twice in a row, so it is also read straight after itself.
    texts.push_back(text);
  }
  for (int i = 0; i < 3000; ++i) {
    // Lengths of 1 to 20 digits fall short of, meet and pass the groups of eight. The longest can
    // exceed 64 bits, so overflow is compared as well.
    const int nDigits = 1 + static_cast<int>(random() % 20);
    std::string text;
    for (int k = 0; k < nDigits; ++k) {
      text += static_cast<char>('0' + random() % 10);
    }
    // One number in ten has a digit replaced at a random place, which puts a stray character
    // inside a group of eight as well as at its ends.
    if (random() % 10 == 0) {
      text[random() % text.size()] = "/:a.-+ "[random() % 7];
    }
    texts.push_back(text);
  }
  for (const char *zone : {"UTC", "America/New_York", "Australia/Lord_Howe"}) {
    for (EpochUnit unit : {EpochUnit::kByMagnitude, EpochUnit::kSeconds,
                           EpochUnit::kMilliseconds, EpochUnit::kNanoseconds}) {
      TimeTextOptions options;
      options.m_zone = zone;
      options.m_epochUnit = unit;
      // New parsers for each pair of zone and unit keep an hour learned under one zone from being
      // used under another.
      TimeParser fast = Parser(options);
      TimeParser general = Parser(options);
      for (const std::string &text : texts) {
        Instant a = 1;
        Instant b = 1;
        const auto ra = fast.Parse(text, a);
        const auto rb = general.ParseWithoutFastPath(text, b);
        EXPECT_EQ(ra, rb) << zone << " " << text;
        EXPECT_EQ(a, b) << zone << " " << text;
      }
    }
  }
}

// The date may have any of the shapes tried here, ISO or slashed, and the time may lack its
// seconds or have a leading blank. A good date does not save a bad time: "noon" is refused.
TEST(TimeText, ReadsADateAndATimeFromTwoColumns) {
  TimeParser parser = Parser();
  Instant instant = 0;
  EXPECT_EQ(parser.ParseDateAndTime("2026-03-09", "14:30:00", instant),
            std::nullopt);
  EXPECT_EQ(instant, kMar9 + 14 * H + 30 * M);
  EXPECT_EQ(parser.ParseDateAndTime("03/09/2026", " 14:30", instant),
            std::nullopt);
  EXPECT_EQ(instant, kMar9 + 14 * H + 30 * M);
  EXPECT_NE(parser.ParseDateAndTime("2026-03-09", "noon", instant),
            std::nullopt);
}

// A 17:00 session start on both sides of the daylight-saving changes of New
// York and London: sessions start at 17:00 wall time, and last 23 or 25
// hours on the day of the change. Epoch seconds of the expected edges.
TEST(Sessions, StartAtTheirWallClockTimeAcrossDaylightSaving) {
  struct Case {
    const char *zone;
    const char *at;   // an instant, as ISO UTC
    const char *name; // its session
    // Epoch seconds, scaled by S when compared. 1773003600 - 1772920800 = 82800 seconds is the
    // 23-hour day, and 1793570400 - 1793480400 = 90000 the 25-hour one. The end is exclusive:
    // 20:59:59.999999999Z is still in the session that ends at 21:00Z, and 21:00Z opens the next.
    std::int64_t start, end;
  };
  const Case cases[] = {
      // New York, clocks forward 2026-03-08: 17:00 EST Saturday to 17:00
      // EDT Sunday is 23 hours, named Sunday.
      {"America/New_York", "2026-03-07T22:00:00Z", "2026-03-08", 1772920800,
       1773003600},
      {"America/New_York", "2026-03-08T20:59:59.999999999Z", "2026-03-08",
       1772920800, 1773003600},
      {"America/New_York", "2026-03-08T21:00:00Z", "2026-03-09", 1773003600,
       1773003600 + 86400},
      {"America/New_York", "2026-03-07T21:59:59Z", "2026-03-07",
       1772920800 - 86400, 1772920800},
      // Clocks back 2026-11-01: 17:00 EDT Saturday to 17:00 EST Sunday, 25 h.
      {"America/New_York", "2026-11-01T06:30:00Z", "2026-11-01", 1793480400,
       1793570400},
      {"America/New_York", "2026-11-01T22:00:00Z", "2026-11-02", 1793570400,
       1793570400 + 86400},
      // London, clocks forward 2026-03-29 and back 2026-10-25.
      {"Europe/London", "2026-03-29T12:00:00Z", "2026-03-29", 1774717200,
       1774800000},
      {"Europe/London", "2026-03-29T16:00:00Z", "2026-03-30", 1774800000,
       1774800000 + 86400},
      {"Europe/London", "2026-10-25T16:59:59Z", "2026-10-25", 1792857600,
       1792947600},
      {"Europe/London", "2026-10-25T17:00:00Z", "2026-10-26", 1792947600,
       1792947600 + 86400},
  };
  for (const Case &c : cases) {
    SessionOptions options;
    options.m_kind = SessionKind::kDay;
    // The start is given in minutes after local midnight, here 1020. Sessions that start at 17:00
    // are named by the day on which they end.
    options.m_startMinute = 17 * 60;
    options.m_zone = c.zone;
    SessionCutter cutter = Cutter(options);
    TimeParser parser = Parser();
    Instant at = 0;
    ASSERT_EQ(parser.Parse(c.at, at), std::nullopt) << c.at;
    // Asked once cold and once after another session was cut, so that the
    // kept bounds are not what answers.
    for (int pass = 0; pass < 2; ++pass) {
      const Session *session = cutter.Find(at);
      ASSERT_NE(session, nullptr) << c.at;
      EXPECT_EQ(session->m_name, c.name) << c.zone << " " << c.at;
      EXPECT_EQ(session->m_nStart, c.start * S) << c.zone << " " << c.at;
      EXPECT_EQ(session->m_nEnd, c.end * S) << c.zone << " " << c.at;
      // Forty days is longer than any session in the table, so this lands in a different one and
      // the second pass has to cut the first session anew.
      ASSERT_NE(cutter.Find(at + 40 * D), nullptr);
    }
  }
}

// A start inside the hour the clocks skip falls at the jump; inside the hour
// they repeat, at its first occurrence. A session is then a fixed interval
// of instants: every instant between a start's two occurrences belongs to
// the session that starts at the first, whichever instants came before.
// Bounds worked by hand (and checked against Python's zoneinfo).
TEST(Sessions, StartsInsideTheSkippedOrRepeatedHour) {
  struct Case {
    const char *zone;
    SessionKind kind;
    const char *start; // the session start, HH:MM
    const char *at;    // an instant, as ISO UTC
    const char *name;  // its session, and the session's bounds
    const char *from;
    const char *to;
  };
  const Case cases[] = {
      // New York, clocks forward 2026-03-08 02:00 EST (07:00Z) to 03:00 EDT.
      {"America/New_York", SessionKind::kDay, "02:30", "2026-03-08T07:10:00Z",
       "2026-03-08", "2026-03-08T07:00:00Z", "2026-03-09T06:30:00Z"},
      {"America/New_York", SessionKind::kDay, "02:30", "2026-03-08T06:50:00Z",
       "2026-03-07", "2026-03-07T07:30:00Z", "2026-03-08T07:00:00Z"},
      {"America/New_York", SessionKind::kWeek, "02:30", "2026-03-08T07:10:00Z",
       "2026-W10", "2026-03-02T07:30:00Z", "2026-03-09T06:30:00Z"},
      {"America/New_York", SessionKind::kMonth, "02:30",
       "2026-03-08T07:10:00Z", "2026-03", "2026-03-01T07:30:00Z",
       "2026-04-01T06:30:00Z"},
      // Clocks back 2024-11-03 02:00 EDT (06:00Z) to 01:00 EST: 01:50 is
      // 05:50Z first, 06:50Z again.
      {"America/New_York", SessionKind::kDay, "01:50", "2024-11-03T06:10:00Z",
       "2024-11-03", "2024-11-03T05:50:00Z", "2024-11-04T06:50:00Z"},
      {"America/New_York", SessionKind::kDay, "01:50", "2024-11-03T05:55:00Z",
       "2024-11-03", "2024-11-03T05:50:00Z", "2024-11-04T06:50:00Z"},
      {"America/New_York", SessionKind::kDay, "01:50", "2024-11-03T05:40:00Z",
       "2024-11-02", "2024-11-02T05:50:00Z", "2024-11-03T05:50:00Z"},
      // London, clocks forward 2026-03-29 01:00 GMT to 02:00 BST.
      {"Europe/London", SessionKind::kDay, "01:30", "2026-03-29T01:05:00Z",
       "2026-03-29", "2026-03-29T01:00:00Z", "2026-03-30T00:30:00Z"},
      {"Europe/London", SessionKind::kDay, "01:30", "2026-03-29T00:50:00Z",
       "2026-03-28", "2026-03-28T01:30:00Z", "2026-03-29T01:00:00Z"},
      // Clocks back 2026-10-25 02:00 BST (01:00Z) to 01:00 GMT: 01:30 is
      // 00:30Z first, 01:30Z again.
      {"Europe/London", SessionKind::kDay, "01:30", "2026-10-25T01:10:00Z",
       "2026-10-25", "2026-10-25T00:30:00Z", "2026-10-26T01:30:00Z"},
      {"Europe/London", SessionKind::kDay, "01:30", "2026-10-25T00:20:00Z",
       "2026-10-24", "2026-10-24T00:30:00Z", "2026-10-25T00:30:00Z"},
      {"Europe/London", SessionKind::kWeek, "01:30", "2026-10-25T01:10:00Z",
       "2026-W43", "2026-10-19T00:30:00Z", "2026-10-26T01:30:00Z"},
      {"Europe/London", SessionKind::kMonth, "01:30", "2026-10-25T01:10:00Z",
       "2026-10", "2026-10-01T00:30:00Z", "2026-11-01T01:30:00Z"},
      // Weeks and months start on the change itself where it falls on the
      // 1st: Sydney, forward 2017-10-01 02:00 AEST (2017-09-30T16:00Z), back
      // 2018-04-01 03:00 AEDT (2018-03-31T16:00Z) to 02:00 AEST.
      {"Australia/Sydney", SessionKind::kMonth, "02:30",
       "2017-09-30T16:10:00Z", "2017-10", "2017-09-30T16:00:00Z",
       "2017-10-31T15:30:00Z"},
      {"Australia/Sydney", SessionKind::kMonth, "02:30",
       "2017-09-30T15:50:00Z", "2017-09", "2017-08-31T16:30:00Z",
       "2017-09-30T16:00:00Z"},
      {"Australia/Sydney", SessionKind::kMonth, "02:30",
       "2018-03-31T16:10:00Z", "2018-04", "2018-03-31T15:30:00Z",
       "2018-04-30T16:30:00Z"},
      {"Australia/Sydney", SessionKind::kMonth, "02:30",
       "2018-03-31T15:20:00Z", "2018-03", "2018-02-28T15:30:00Z",
       "2018-03-31T15:30:00Z"},
  };
  TimeParser parser = Parser();
  const auto instant = [&parser](const char *text) {
    Instant at = 0;
    EXPECT_EQ(parser.Parse(text, at), std::nullopt) << text;
    return at;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " from " << c.start
                                      << ", " << c.at);
    SessionOptions options;
    options.m_kind = c.kind;
    int nStart = 0;
    ASSERT_EQ(ParseClockTime(c.start, nStart), std::nullopt);
    options.m_startMinute = nStart;
    options.m_zone = c.zone;
    const Instant at = instant(c.at);
    // Cold, then after an instant an hour before and an hour after (the
    // kept bounds then answer, or not): the same session every time.
    SessionCutter cutter = Cutter(options);
    for (const Instant before : {Instant{0}, at - H, at + H}) {
      if (before != 0) {
        cutter.Find(before);
      }
      const Session *session = cutter.Find(at);
      ASSERT_NE(session, nullptr);
      EXPECT_EQ(session->m_name, c.name);
      EXPECT_EQ(session->m_nStart, instant(c.from));
      EXPECT_EQ(session->m_nEnd, instant(c.to));
    }
  }
}

// The first and the last instant of the range belong to a session of every
// kind, as every other instant does (the last one was taken to lie past the
// close of hours that were not given).
TEST(Sessions, HoldTheEndsOfTheRangeOfInstants) {
  for (const SessionKind kind : {SessionKind::kNone, SessionKind::kDay,
                                 SessionKind::kWeek, SessionKind::kMonth}) {
    for (const char *zone : {"UTC", "America/New_York"}) {
      SessionOptions options;
      options.m_kind = kind;
      options.m_zone = zone;
      SessionCutter cutter = Cutter(options);
      for (const Instant at : {kLatestInstant, kEarliestInstant,
                               kLatestInstant - 1, kLatestInstant}) {
        const Session *session = cutter.Find(at);
        ASSERT_NE(session, nullptr)
            << zone << " kind " << static_cast<int>(kind) << " at " << at;
        EXPECT_LE(session->m_nStart, at);
      }
    }
  }
}

TEST(Sessions, NamesDaysWeeksAndMonths) {
  struct Case {
    SessionKind kind;
    int start; // minutes, -1: none
    const char *zone;
    Instant at;
    const char *name;
    Instant start_, end;
  };
  const Instant kMar8 = kMar9 - D; // a Sunday
  const Case cases[] = {
      {SessionKind::kDay, -1, "UTC", kMar9 + 5 * H, "2026-03-09", kMar9,
       kMar9 + D},
      {SessionKind::kDay, -1, "UTC", kMar9 - 1, "2026-03-08", kMar8, kMar9},
      // A start at noon exactly names it by the day it ends.
      {SessionKind::kDay, 12 * 60, "UTC", kMar9 + 13 * H, "2026-03-10",
       kMar9 + 12 * H, kMar9 + D + 12 * H},
      {SessionKind::kDay, 12 * 60, "UTC", kMar9 + 14 * H, "2026-03-10",
       kMar9 + 12 * H, kMar9 + D + 12 * H},
      // A 09:00 start names the session by the day it begins.
      {SessionKind::kDay, 9 * 60, "UTC", kMar9 + 8 * H, "2026-03-08",
       kMar8 + 9 * H, kMar9 + 9 * H},
      // ISO weeks from Monday 00:00; 2026-03-09 is in week 11.
      {SessionKind::kWeek, -1, "UTC", kMar9 + 3 * D, "2026-W11", kMar9,
       kMar9 + 7 * D},
      {SessionKind::kWeek, -1, "UTC", kMar9 - 1, "2026-W10", kMar9 - 7 * D,
       kMar9},
      // With a 17:00 start the week begins Sunday 17:00.
      {SessionKind::kWeek, 17 * 60, "UTC", kMar8 + 18 * H, "2026-W11",
       kMar8 + 17 * H, kMar8 + 7 * D + 17 * H},
      {SessionKind::kWeek, 17 * 60, "UTC", kMar8 + 16 * H, "2026-W10",
       kMar8 - 7 * D + 17 * H, kMar8 + 17 * H},
      // 2027-01-01 belongs to ISO year 2026's week 53.
      {SessionKind::kWeek, -1, "UTC", 1798761600 * S, "2026-W53",
       1798416000 * S, 1799020800 * S},
      {SessionKind::kMonth, -1, "UTC", kMar9, "2026-03", kMar9 - 8 * D,
       kMar9 + 23 * D},
      // With a 17:00 start March begins on 28 February at 17:00.
      {SessionKind::kMonth, 17 * 60, "UTC", kMar9 - 8 * D - 6 * H, "2026-03",
       kMar9 - 9 * D + 17 * H, kMar9 + 22 * D + 17 * H},
      // New York's week across the change: Sunday 17:00 EDT to 17:00 EDT.
      {SessionKind::kWeek, 17 * 60, "America/New_York", kMar9, "2026-W11",
       1773003600 * S, 1773003600 * S + 7 * D},
      {SessionKind::kNone, -1, "UTC", kMar9, "", kEarliestInstant,
       kLatestInstant},
  };
  for (const Case &c : cases) {
    SessionOptions options;
    options.m_kind = c.kind;
    if (c.start >= 0) {
      options.m_startMinute = c.start;
    }
    options.m_zone = c.zone;
    SessionCutter cutter = Cutter(options);
    const Session *session = cutter.Find(c.at);
    ASSERT_NE(session, nullptr) << c.name;
    EXPECT_EQ(session->m_name, c.name);
    EXPECT_EQ(session->m_nStart, c.start_) << c.name;
    EXPECT_EQ(session->m_nEnd, c.end) << c.name;
  }
}

TEST(Sessions, TradingHoursKeepOnlyTheirInstants) {
  // New York's regular hours, 09:30-16:00 EDT on 2026-03-09 (13:30-20:00 Z),
  // and on 2026-03-06 in EST (14:30-21:00 Z).
  SessionOptions regular;
  regular.m_kind = SessionKind::kDay;
  regular.m_zone = "America/New_York";
  ASSERT_EQ(ParseSessionHours("09:30-16:00", regular), std::nullopt);
  SessionCutter cutter = Cutter(regular);
  EXPECT_EQ(cutter.Find(kMar9 + 13 * H + 30 * M - 1), nullptr);
  const Session *open = cutter.Find(kMar9 + 13 * H + 30 * M);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->m_name, "2026-03-09");
  EXPECT_EQ(open->m_nStart, kMar9 + 13 * H + 30 * M);
  EXPECT_EQ(open->m_nEnd, kMar9 + 20 * H);
  EXPECT_NE(cutter.Find(kMar9 + 20 * H - 1), nullptr);
  EXPECT_EQ(cutter.Find(kMar9 + 20 * H), nullptr);
  EXPECT_EQ(cutter.Find(kMar9 - 3 * D + 14 * H + 29 * M), nullptr);
  const Session *friday = cutter.Find(kMar9 - 3 * D + 14 * H + 30 * M);
  ASSERT_NE(friday, nullptr);
  EXPECT_EQ(friday->m_name, "2026-03-06");
  // The first instant a cutter sees, at each edge of the hours: the close
  // is outside them on the first look-up of a day as on later ones.
  const struct {
    Instant at;
    bool bKept;
  } edges[] = {
      {kMar9 + 20 * H, false},
      {kMar9 + 20 * H - 1, true},
      {kMar9 + 13 * H + 30 * M, true},
      {kMar9 + 13 * H + 30 * M - 1, false},
  };
  for (const auto &edge : edges) {
    SessionCutter cold = Cutter(regular);
    EXPECT_EQ(cold.Find(edge.at) != nullptr, edge.bKept) << edge.at;
  }

  // Overnight hours 18:00-17:00 in UTC: the session opens at 18:00 and is
  // named by the day it closes; 17:00 to 18:00 is kept out.
  SessionOptions overnight;
  overnight.m_kind = SessionKind::kDay;
  ASSERT_EQ(ParseSessionHours("18:00-17:00", overnight), std::nullopt);
  SessionCutter night = Cutter(overnight);
  EXPECT_EQ(night.Find(kMar9 + 17 * H + 30 * M), nullptr);
  const Session *evening = night.Find(kMar9 + 18 * H);
  ASSERT_NE(evening, nullptr);
  EXPECT_EQ(evening->m_name, "2026-03-10");
  EXPECT_EQ(evening->m_nEnd, kMar9 + D + 17 * H);

  // Without a session kind the hours still filter one session.
  SessionOptions none;
  ASSERT_EQ(ParseSessionHours("09:30-16:00", none), std::nullopt);
  SessionCutter all = Cutter(none);
  EXPECT_EQ(all.Find(kMar9 + 9 * H), nullptr);
  ASSERT_NE(all.Find(kMar9 + 10 * H), nullptr);
  EXPECT_EQ(all.Find(kMar9 + 10 * H)->m_name, "");
}

TEST(Sessions, RefuseBadOptions) {
  SessionKind kind = SessionKind::kNone;
  EXPECT_EQ(ParseSessionKind("week", kind), std::nullopt);
  EXPECT_EQ(kind, SessionKind::kWeek);
  EXPECT_NE(ParseSessionKind("Week", kind), std::nullopt);
  int minute = 0;
  EXPECT_EQ(ParseClockTime("17:00", minute), std::nullopt);
  EXPECT_EQ(minute, 1020);
  // A clock time needs two digits on each side of a colon and ends at 23:59, so neither "7:00" nor
  // "24:00" passes.
  for (const char *bad : {"24:00", "7:00", "17:60", "17-00", "", "ab:cd"}) {
    EXPECT_NE(ParseClockTime(bad, minute), std::nullopt) << bad;
  }
  SessionOptions options;
  // Equal ends are refused and not taken as a full day.
  for (const char *bad : {"09:30", "09:30-09:30", "09:30-16", "9:30-16:00"}) {
    EXPECT_NE(ParseSessionHours(bad, options), std::nullopt) << bad;
  }
  options.m_zone = "Nowhere/Never";
  SessionCutter cutter;
  EXPECT_NE(cutter.Configure(options), std::nullopt);
  // Overnight hours from a midnight start would close in the next session;
  // regular hours inside a 17:00 session fit.
  SessionOptions overnight;
  overnight.m_kind = SessionKind::kDay;
  overnight.m_startMinute = 0;
  // The hours parse well on their own. The conflict appears when Configure sets them against the
  // midnight start: they would close at 17:00 the next day, 17 hours after the session has ended.
  ASSERT_EQ(ParseSessionHours("18:00-17:00", overnight), std::nullopt);
  const auto reason = cutter.Configure(overnight);
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("run past"), std::string::npos);
  SessionOptions regular;
  regular.m_kind = SessionKind::kDay;
  regular.m_startMinute = 17 * 60;
  ASSERT_EQ(ParseSessionHours("09:30-16:00", regular), std::nullopt);
  // The same cutter refused its options just above, and a later good Configure must still leave it
  // ready for use.
  EXPECT_EQ(cutter.Configure(regular), std::nullopt);
  EXPECT_EQ(cutter.Find(kMar9 + 9 * H), nullptr);
  const Session *session = cutter.Find(kMar9 + 10 * H);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->m_name, "2026-03-09"); // 17:00 on the 8th to the 9th
  // The session itself opens at 17:00 on the 8th, but the start reported is the first instant
  // inside the trading hours.
  EXPECT_EQ(session->m_nStart, kMar9 + 9 * H + 30 * M);
}

TEST(TimeWindow, KeepsFromItsStartUpToItsEnd) {
  TimeParser parser = Parser();
  TimeWindow window;
  // A date alone means its midnight, and the end is exclusive, so "2026-03-10" as the end keeps
  // all of the 9th and nothing of the 10th.
  ASSERT_EQ(MakeTimeWindow("2026-03-09 09:30", "2026-03-10", parser, window),
            std::nullopt);
  EXPECT_FALSE(window.Contains(kMar9 + 9 * H + 30 * M - 1));
  EXPECT_TRUE(window.Contains(kMar9 + 9 * H + 30 * M));
  EXPECT_TRUE(window.Contains(kMar9 + D - 1));
  EXPECT_FALSE(window.Contains(kMar9 + D));

  TimeWindow open;
  ASSERT_EQ(MakeTimeWindow("", "1773066600", parser, open), std::nullopt);
  // A side left open is stored as the outermost instant, so Contains needs no special case for it.
  EXPECT_EQ(open.m_nFrom, kEarliestInstant);
  EXPECT_EQ(open.m_nTo, kMar9 + 14 * H + 30 * M);
  TimeWindow everything;
  ASSERT_EQ(MakeTimeWindow("", "", parser, everything), std::nullopt);
  EXPECT_TRUE(everything.IsEverything());

  // In --tz: midnight in New York is 05:00 UTC in March.
  TimeTextOptions newYork;
  newYork.m_zone = "America/New_York";
  TimeParser local = Parser(newYork);
  ASSERT_EQ(MakeTimeWindow("2026-03-09", "", local, window), std::nullopt);
  EXPECT_EQ(window.m_nFrom, kMar9 + 4 * H);

  // The copy goes through two failing calls and is then compared with the original, to show that a
  // refusal does not change the caller's window.
  TimeWindow kept = window;
  // Start and end are equal, and as the end is exclusive no instant could fall between them.
  const auto empty = MakeTimeWindow("2026-03-10", "2026-03-10", parser, kept);
  ASSERT_TRUE(empty.has_value());
  EXPECT_NE(empty->find("holds no time"), std::string::npos);
  const auto bad = MakeTimeWindow("soon", "", parser, kept);
  ASSERT_TRUE(bad.has_value());
  // rfind from position 0 checks that the reason begins with the option's name, which tells the
  // user which of the two texts was bad.
  EXPECT_EQ(bad->rfind("--from: ", 0), 0u);
  EXPECT_EQ(kept.m_nFrom, window.m_nFrom);
}

TEST(DevelopingStep, ReadsLengthsAndBar) {
  struct Case {
    const char *text;
    bool bar;
    Instant length; // -1: refused
  };
  // A length is a whole number above zero and one lower-case unit: s, m, h or d. The last two rows
  // overflow in different places: 999999999999 fits 64 bits until it is multiplied by a day's
  // nanoseconds, while the twenty nines are too large before any unit is applied.
  const Case cases[] = {
      {"bar", true, 0},
      {"30m", false, 30 * M},
      {"1h", false, H},
      {"90s", false, 90 * S},
      {"1d", false, D},
      {"1m", false, M},
      {"0m", false, -1},
      {"m", false, -1},
      {"1.5h", false, -1},
      {"-1h", false, -1},
      {"10", false, -1},
      {"1w", false, -1},
      {"", false, -1},
      {"Bar", false, -1},
      {"999999999999d", false, -1},
      {"99999999999999999999s", false, -1},
  };
  for (const Case &c : cases) {
    // The odd length shows whether a refused text left the step alone. It also makes "bar" prove
    // that it sets the length to 0 and does not just raise its flag.
    DevelopingStep step{false, 12345};
    const auto reason = ParseDevelopingStep(c.text, step);
    if (c.length < 0) {
      EXPECT_NE(reason, std::nullopt) << c.text;
      EXPECT_EQ(step.m_nLength, 12345) << c.text;
    } else {
      EXPECT_EQ(reason, std::nullopt) << c.text;
      EXPECT_EQ(step.m_bEveryBar, c.bar) << c.text;
      EXPECT_EQ(step.m_nLength, c.length) << c.text;
    }
  }
}

TEST(DevelopingStep, EndsAreLaidFromTheSessionStart) {
  const Instant start = kMar9 + 13 * H + 30 * M;
  EXPECT_EQ(StepEnd(start, 30 * M, start), start + 30 * M);
  EXPECT_EQ(StepEnd(start, 30 * M, start + 30 * M - 1), start + 30 * M);
  EXPECT_EQ(StepEnd(start, 30 * M, start + 30 * M), start + 60 * M);
  // Without a session the steps are laid from the earliest instant, and the
  // last one is held at the latest.
  EXPECT_EQ(StepEnd(kEarliestInstant, kLatestInstant, kLatestInstant - 1),
            kLatestInstant);
  EXPECT_EQ(StepEnd(0, H, kLatestInstant - 1), kLatestInstant);
  // Before the origin (rows before 1970 without sessions) the steps are laid
  // backwards from it: the step of 1969-12-31T23:59:59 ends at 1970.
  const struct {
    Instant length, at, end;
  } before[] = {
      {S, -1, 0},
      {S, -S, 0},
      {S, -S - 1, -S},
      {H, -1, 0},
      {H, -H, 0},
      {H, -H - 1, -H},
      {D, kEarliestInstant, kEarliestInstant / D * D},
  };
  for (const auto &c : before) {
    EXPECT_EQ(StepEnd(0, c.length, c.at), c.end) << c.at << " by " << c.length;
  }
}
