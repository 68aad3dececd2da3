// Input made to break the reader: prices past every range, lines without an
// end, fields that would write to the terminal, odd line ends and quotes. The
// reader takes in what it can represent exactly and refuses the rest as a bad
// row that names file, line and column.
#include "tool_runner.h"

#include <csv_fields.h>
#include <decimal.h>
#include <failure.h>
#include <host_profile.h>
#include <line_reader.h>
#include <profile_builder.h>
#include <quoted_text.h>
#include <session_text.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

// A null `tickSize` leaves `m_tickSize` unset, and the reader then takes its unit from the
// decimals of the prices it meets. The parse is checked with EXPECT_TRUE because gtest's ASSERT
// macros return without a value and so do not compile in a function that returns one.
BuildOptions Options(const char *tickSize = nullptr, bool bRound = false,
                     bool bSkipBad = false) {
  BuildOptions options;
  if (tickSize != nullptr) {
    Decimal tick;
    EXPECT_TRUE(ParseDecimal(tickSize, tick)) << tickSize;
    options.m_tickSize = tick;
  }
  options.m_bRound = bRound;
  options.m_bSkipBad = bSkipBad;
  return options;
}

// What reading `csv` as in.csv gave: the levels as "price:volume;" in the
// unit read, or the failure; with --skip-bad, the first skipped row's
// message.
struct ReadResult {
  // Stays 0 unless a `Failure` was caught. A run that skipped bad rows therefore has status 0
  // together with a message.
  int status = 0;
  std::string message;
  std::string levels;
};

// Goes through a temporary file because `ReadCsv` takes a `FILE*`. Without a file it returns an
// empty result with status 0, and the EXPECT_NE has by then failed the test.
ReadResult ReadCsvText(const std::string &csv, const BuildOptions &options) {
  ReadResult result;
  std::FILE *file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) {
    return result;
  }
  std::fwrite(csv.data(), 1, csv.size(), file);
  // Writing leaves the position at the end of the file, so without the rewind the reader would
  // find no input. C also requires a repositioning or a flush between writing to a stream and
  // reading from it.
  std::rewind(file);
  CHostProfile profile;
  // `Failure` is caught here so that its status and text become part of the result and `fclose`
  // below still runs. The levels are only formatted once reading has succeeded, so a failure in
  // `ReadCsv` leaves `levels` empty.
  try {
    ProfileBuilder builder(options, profile);
    builder.ReadCsv(file, "in.csv", [](std::int64_t) {});
    // `Finish` merges rows of equal price into one level and has to come before the loop. Two rows
    // of 12345678.25 with volume 7777 each then show as one level of 15554.
    profile.Finish();
    for (int i = 0; i < profile.fnGetSize(); ++i) {
      const CSession &level = profile.fnGetSession(i);
      // The unit is asked for after the whole file is read, because a later price can make it
      // finer. The prices 1.5 and 3 share the unit 0.1, so the second prints as 3.0.
      result.levels += fmt::format("{}:{};",
                                   FormatTicks(level.m_nPrice, builder.Unit()),
                                   level.m_dVolume);
    }
    // Only the first message is kept, so a case with several bad rows says nothing about the later
    // ones.
    if (!builder.SkippedMessages().empty()) {
      result.message = builder.SkippedMessages().front();
    }
  } catch (const Failure &failure) {
    result.status = failure.Status();
    result.message = failure.what();
  }
  std::fclose(file);
  return result;
}

// One row of a table of reads. Where `status` is not 0, `levels` is expected to be empty; where it
// is 0, a message can still be expected if the options skip bad rows.
struct ReadCase {
  const char *name;
  std::string csv;
  BuildOptions options;
  int status;
  std::string message; // "" for none
  std::string levels;
};

// Uses EXPECT throughout, so one wrong case does not hide the ones after it. The name is printed
// with each mismatch because the comparisons all share the same three lines.
void ExpectReads(const std::vector<ReadCase> &cases) {
  for (const ReadCase &c : cases) {
    const ReadResult result = ReadCsvText(c.csv, c.options);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(result.levels, c.levels) << c.name;
  }
}

// Must stay above `kTiny`, which is built from it: objects at namespace scope in one source file
// are initialized in the order of their definitions. 127 zeros and a final 1 make 128 decimals.
const std::string kZeros127(127, '0');
const std::string kTiny = "0." + kZeros127 + "1"; // 10^-128

} // namespace

// Each case sits where plain integer arithmetic would go wrong. Taking 206216152 to 15 decimals
// needs a factor of 10^15, far past 32 bits. In the refused rescale with --skip-bad, the levels
// already read keep their old unit and stay as -1 and 0. With a tick of 999999999999999999, half a
// tick is 499999999999999999.5, so 500000000000000000 rounds up to one tick and 499999999999999999
// rounds down to 0.
TEST(HostileInput, PricesPastEveryRangeAreBadRowsNotWrongPrices) {
  ExpectReads({
      {"128 decimals beyond the tick: no division by zero",
       "price,volume\n" + kTiny + ",1\n",
       Options("1"),
       kExitBadInput,
       "in.csv:2:1: price \"0.00000000000000000000000000000000000000...\" is "
       "not a multiple of the tick size 1 (use --round to round it)",
       ""},
      {"the same, rounded: tick 0",
       "price,volume\n" + kTiny + ",1\n-" + kTiny + ",2\n",
       Options("1", true),
       0,
       "",
       "0:3;"},
      {"the same, skipped",
       "price,volume\n" + kTiny + ",1\n5,2\n",
       Options("1", false, true),
       0,
       "in.csv:2:1: price \"0.00000000000000000000000000000000000000...\" is "
       "not a multiple of the tick size 1 (use --round to round it)",
       "5:2;"},
      {"a unit of 10^-128 is kept; a price of 100 does not fit it",
       "price,volume\n" + kTiny + ",1\n100,5\n",
       Options(nullptr, false, true),
       0,
       "in.csv:3:1: price \"100\" is out of range: more than 2^31 ticks of "
       "0.00000000000000000000000000000000000000...",
       kTiny + ":1;"},
      {"rescaling a large price to 15 decimals",
       "price,volume\n206216152,7\n0.000000000000001,1\n",
       Options(),
       kExitBadInput,
       "in.csv:3:1: price \"0.000000000000001\" has 15 decimals, which takes "
       "the prices read so far out of range; give --tick-size",
       ""},
      {"rescaling by a factor past 2^31 with price 0 and -1",
       "price,volume\n0,1\n-1,2\n0." + std::string(9, '0') + "1,1\n",
       Options(nullptr, false, true),
       0,
       "in.csv:4:1: price \"0.0000000001\" has 10 decimals, which takes the "
       "prices read so far out of range; give --tick-size",
       "-1:2;0:1;"},
      {"a price of 40 digits is out of range, not malformed",
       "price,volume\n1234567890123456789012345678901234567890,2\n",
       Options(),
       kExitBadInput,
       "in.csv:2:1: price \"1234567890123456789012345678901234567890\" is out "
       "of range: more than 18 significant digits",
       ""},
      {"19 significant digits after the point",
       "price,volume\n0.1234567890123456789,2\n",
       Options(),
       kExitBadInput,
       "in.csv:2:1: price \"0.1234567890123456789\" is out of range: more "
       "than 18 significant digits",
       ""},
      {"text that is not a number is still malformed",
       "price,volume\n12345678901234567890x,2\n",
       Options(),
       kExitBadInput,
       "in.csv:2:1: malformed price \"12345678901234567890x\"",
       ""},
      {"a tick finer than 10^-39 and a price of 18 digits",
       "price,volume\n999999999999999999,1\n",
       Options("0.0000000000000000000000000000000000000001"),
       kExitBadInput,
       "in.csv:2:1: price \"999999999999999999\" is out of range: more than "
       "2^31 ticks of 0.00000000000000000000000000000000000000...",
       ""},
      {"a tick of 18 nines and a price rounded to it",
       "price,volume\n500000000000000000,1\n499999999999999999,2\n",
       Options("999999999999999999", true),
       0,
       "",
       "0:2;999999999999999999:1;"},
  });
}

// Every price the reader accepts reads back as itself from its ticks.
TEST(HostileInput, AnAcceptedPriceFormatsBackToItsOwnValue) {
  // A null `tick` takes the unit from the price's own number of decimals. The rows include both
  // ends of the 32-bit tick range: 2147483647 and -2147483648 at tick 1, and 536870911.75 at tick
  // 0.25, which is 536870911 * 4 + 3 = 2147483647 ticks.
  const struct {
    const char *price;
    const char *tick;
  } cases[] = {{"4500.25", "0.25"},
               {"-0.000000000000000001", "0.000000000000000001"},
               {"2147483647", "1"},
               {"-2147483648", "1"},
               {"0.0000000000000000000000000000001", nullptr},
               {"536870911.75", "0.25"},
               {"999999999999999999", "999999999999999999"}};
  for (const auto &c : cases) {
    Decimal price;
    ASSERT_TRUE(ParseDecimal(c.price, price)) << c.price;
    const Decimal unit = c.tick ? Options(c.tick).m_tickSize.value()
                                : PowerOfTenUnit(price.m_nScale);
    std::int32_t nTicks = 0;
    ASSERT_EQ(ToTicks(price, unit, false, nTicks), TickConversion::kExact)
        << c.price;
    Decimal back;
    ASSERT_TRUE(ParseDecimal(FormatTicks(nTicks, unit), back)) << c.price;
    // Mantissa and scale are compared as integers because a double could not tell the values
    // apart: 999999999999999999 needs more than its 53 bits and would become 10^18.
    EXPECT_EQ(back.m_nMantissa, price.m_nMantissa) << c.price;
    EXPECT_EQ(back.m_nScale, price.m_nScale) << c.price;
  }
  // One tick past either end is out of range.
  for (const char *price : {"2147483648", "-2147483649"}) {
    Decimal value;
    ASSERT_TRUE(ParseDecimal(price, value));
    std::int32_t nTicks = 0;
    EXPECT_EQ(ToTicks(value, PowerOfTenUnit(0), true, nTicks),
              TickConversion::kOutOfRange)
        << price;
  }
}

// The rescaling a finer price or a saved profile's unit asks for, with units
// whose digits reach past 128 bits.
TEST(HostileInput, UnitsOfAnyScaleCompareExactly) {
  Decimal tiny;
  ASSERT_TRUE(ParseDecimal(kTiny, tiny));
  const Decimal one = PowerOfTenUnit(0);
  Decimal nines;
  ASSERT_TRUE(ParseDecimal("999999999999999999", nines));
  Decimal quarter;
  ASSERT_TRUE(ParseDecimal("0.25", quarter));

  // The common unit is the coarsest one that both units are whole multiples of. Since 1 is 10^128
  // times `tiny`, that unit is `tiny` itself.
  const Decimal common = CommonUnit(one, tiny);
  EXPECT_EQ(FormatDecimal(common), kTiny);
  EXPECT_EQ(FormatDecimal(CommonUnit(quarter, tiny)), kTiny);
  Decimal threeTiny = tiny;
  // Setting the mantissa alone keeps the scale of 128, so this is 3 * 10^-128. No power of ten is
  // divisible by 3, so with 1 the common unit falls back to 10^-128. The number of 18 nines is
  // divisible by 3, so with it the unit stays 3 * 10^-128. In the same way 0.25 is an even
  // multiple of 10^-128 and shares 2 * 10^-128 with `twoTiny`.
  threeTiny.m_nMantissa = 3;
  Decimal twoTiny = tiny;
  twoTiny.m_nMantissa = 2;
  EXPECT_EQ(FormatDecimal(CommonUnit(one, threeTiny)), kTiny);
  EXPECT_EQ(FormatDecimal(CommonUnit(nines, threeTiny)), "0." + kZeros127 + "3");
  EXPECT_EQ(FormatDecimal(CommonUnit(quarter, twoTiny)), "0." + kZeros127 + "2");

  // A price of a million decimals: the common unit is still exact.
  const struct {
    // The pairs are mantissa and scale, so {4, 1000000} is 4 * 10^-1000000. Brought to that scale,
    // 6 becomes 6 * 10^1000000, which is a multiple of 4, so the common mantissa is 4. With 7 in
    // place of 4 nothing is shared and it is 1. Numbers of that size fit no built-in integer, so
    // the factors have to be found without writing the power out.
    Decimal a;
    Decimal b;
    Decimal common;
  } far[] = {{{6, 0}, {4, 1000000}, {4, 1000000}},
             {{3, 0}, {9, 1000001}, {3, 1000001}},
             {{5, 999999}, {2, 0}, {5, 999999}},
             {{1, 0}, {7, 1000000}, {1, 1000000}}};
  for (const auto &c : far) {
    const Decimal unit = CommonUnit(c.a, c.b);
    EXPECT_EQ(unit.m_nMantissa, c.common.m_nMantissa) << c.b.m_nScale;
    EXPECT_EQ(unit.m_nScale, c.common.m_nScale) << c.b.m_nScale;
  }

  // The ratio is the first unit divided by the second, and it is looked at only after a call that
  // returned true. The limit is what a signed 64-bit integer holds, about 9.22 * 10^18: 10^18 fits
  // and 10^19 does not.
  std::int64_t nRatio = 0;
  EXPECT_FALSE(UnitRatio(one, tiny, nRatio)); // 10^128: past 63 bits
  EXPECT_FALSE(UnitRatio(tiny, one, nRatio)); // not a whole number
  EXPECT_TRUE(UnitRatio(nines, one, nRatio));
  EXPECT_EQ(nRatio, 999999999999999999);
  EXPECT_FALSE(UnitRatio(one, PowerOfTenUnit(19), nRatio)); // 10^19
  EXPECT_TRUE(UnitRatio(one, PowerOfTenUnit(18), nRatio));
  EXPECT_EQ(nRatio, 1000000000000000000);

  // Unlike `UnitRatio`, this has no ratio to hand back, so 1 counts as a multiple of 10^-128
  // although the ratio of 10^128 fits no 64-bit integer. It lets a caller tell a unit off the grid
  // from one that is merely too coarse.
  EXPECT_TRUE(IsWholeMultiple(one, tiny));
  EXPECT_TRUE(IsWholeMultiple(nines, one));
  EXPECT_FALSE(IsWholeMultiple(tiny, one));
  EXPECT_FALSE(IsWholeMultiple(quarter, PowerOfTenUnit(0)));
}

// The 32-bit range is not symmetric: -1 times 2^31 is its lowest value and fits, while 1 times
// 2^31 is one past the top. The product of -2 and INT64_MAX overflows even 64 bits, so the range
// has to be checked without relying on that product. A factor of 0 is refused although 7 * 0 would
// fit, as it would put every price on the same level.
TEST(HostileInput, ScalingRefusesWhatLeavesThe32BitRange) {
  const struct {
    int price;
    std::int64_t factor;
    bool fits;
  } cases[] = {{206216152, 1000000000000000, false},
               {206216152, 10, true},
               {-1, std::int64_t{1} << 31, true},
               {1, std::int64_t{1} << 31, false},
               {-1, (std::int64_t{1} << 31) + 1, false},
               {0, INT64_MAX, true},
               {-2, INT64_MAX, false},
               {7, 0, false}};
  for (const auto &c : cases) {
    CHostProfile profile;
    profile.AddTick(c.price, 1.0);
    EXPECT_EQ(profile.Scale(c.factor), c.fits) << c.price << " " << c.factor;
    // The product is formed only where it fits, because a signed overflow in the test itself would
    // be undefined behavior. `factor` is 64 bits wide, so the multiplication is too. A refused
    // `Scale` must leave the price as it was.
    const std::int64_t expected =
        c.fits ? c.price * c.factor : std::int64_t{c.price};
    EXPECT_EQ(profile.fnGetSession(0).m_nPrice, expected)
        << c.price << " " << c.factor;
  }
}

// Both saved units are refused against a tick size of 1, for different reasons. 999999999999999999
// is a whole multiple of 1 but too many ticks for 32 bits, while 0.5 is no multiple at all. Each
// reason needs its own message, as the first file is on the grid.
TEST(HostileInput, ASavedUnitTooCoarseIsNotCalledOffTheGrid) {
  CHostProfile profile;
  CHostProfile saved;
  saved.AddTick(1, 2.0);
  saved.Finish();
  ProfileBuilder builder(Options("1"), profile);
  Decimal nines;
  ASSERT_TRUE(ParseDecimal("999999999999999999", nines));
  Decimal half;
  ASSERT_TRUE(ParseDecimal("0.5", half));
  const struct {
    Decimal unit;
    const char *message;
  } cases[] = {
      {nines, "p.vpf: its tick size 999999999999999999 is more than "
              "2147483647 ticks of the tick size 1: its prices do not fit"},
      {half, "p.vpf: its tick size 0.5 is not a multiple of the tick size 1"}};
  for (const auto &c : cases) {
    try {
      builder.AddSavedLevels(saved.Levels(), c.unit, "p.vpf");
      // Reached only if the call did not throw, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << c.message;
    } catch (const Failure &failure) {
      // The status is the one for a bad archive, not for bad input, because the unit came from the
      // saved profile and not from a CSV row.
      EXPECT_EQ(failure.Status(), kExitBadArchive);
      EXPECT_STREQ(failure.what(), c.message);
    }
  }
}

// The limit counts the bytes of a line without its end, so 16 bytes pass with LF and with CRLF. It
// holds for the header too: `price,volume` has 12 bytes and five more commas make 17. A line over
// the limit ends the run even when bad rows are skipped. With classic Mac ends, the empty line
// between two CRs gives no row.
TEST(HostileInput, LinesAreBoundedAndEndInAnyOfTheThreeWays) {
  BuildOptions bounded = Options();
  bounded.m_nMaxLineLength = 16;
  const std::string sixteen = "12345678.25,7777"; // 16 bytes
  ExpectReads({
      {"a line at the limit, ended by LF or CRLF",
       "price,volume\n" + sixteen + "\n" + sixteen + "\r\n",
       bounded,
       0,
       "",
       "12345678.25:15554;"},
      {"a line one byte over the limit, even with --skip-bad",
       "price,volume\n" + sixteen + "7\n1,1\n",
       [&] {
         // The lambda is called on the spot and changes a copy, so `bounded` stays without
         // skipping for the other cases.
         BuildOptions skipping = bounded;
         skipping.m_bSkipBad = true;
         return skipping;
       }(),
       kExitBadInput,
       "in.csv:2: line longer than 16 bytes; raise the limit with "
       "--max-line-length",
       ""},
      {"a last line without an end over the limit",
       "price,volume\n" + sixteen + "7",
       bounded,
       kExitBadInput,
       "in.csv:2: line longer than 16 bytes; raise the limit with "
       "--max-line-length",
       ""},
      {"a header over the limit",
       "price,volume,,,,,\n1,1\n",
       bounded,
       kExitBadInput,
       "in.csv:1: line longer than 16 bytes; raise the limit with "
       "--max-line-length",
       ""},
      {"classic Mac line ends",
       "price,volume\r1.5,2\r\r3,4\r",
       Options(),
       0,
       "",
       "1.5:2;3.0:4;"},
      {"classic Mac line ends, the last line without one",
       "\xEF\xBB\xBFprice,volume\r1,2\r3,4",
       Options(),
       0,
       "",
       "1:2;3:4;"},
      {"a CR inside a line of a file with CRLF ends stays in the line",
       "price,volume\r\n1,2\r\n\"3\r\",4\r\n",
       Options(),
       kExitBadInput,
       "in.csv:3:1: malformed price \"3\\x0d\"",
       ""},
  });
}

// The line end is decided at the first "\r" even where the buffer ends right
// behind it.
TEST(HostileInput, ACarriageReturnAtTheBufferEndStillEndsTheLine) {
  // The first content has a lone CR behind the long line, the second a CRLF pair. Both must give
  // the same two lines: if the LF were taken for an end of its own, an empty line would show up
  // between them.
  for (const char *after : {"b\r", "\nb\n"}) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // One byte short of 2^20, so that the CR is byte number 2^20 and what follows it starts at the
    // next multiple of that size.
    const std::string first((1 << 20) - 1, 'a');
    const std::string content = first + "\r" + after;
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    LineReader reader(file);
    std::string_view line;
    std::vector<std::string> lines;
    while (reader.Next(line)) {
      // A `string_view` owns no characters, so each line is copied before the next call to `Next`.
      lines.emplace_back(line);
    }
    std::fclose(file);
    const std::vector<std::string> expected = {first, "b"};
    EXPECT_EQ(lines, expected) << after[0];
  }
}

// The bound is on the input shown, not on the escaped output: 40 BEL characters take 160
// characters on the screen. Text of exactly 40 gets no dots, 41 does, and a UTF-8 character at the
// cut is shown whole. Some literals are split in two, as in "a\xff" "b", because a hex escape
// takes in every hex digit behind it and would swallow the b.
TEST(HostileInput, MessagesShowABoundedEscapedPrefixOfTheInput) {
  const struct {
    std::string text;
    const char *shown;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},     // C1 control sequence introducer
      {"a\xff" "b\xc3", "a\\xffb\\xc3"},       // not UTF-8, cut short
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},     // a surrogate
      {"\xc0\xaf", "\\xc0\\xaf"},              // an overlong slash
      {std::string(40, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {std::string(41, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
      {std::string(39, 'x') + "\xe2\x82\xac\xe2\x82\xac",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xe2\x82\xac..."},
      {std::string(100000000, '\a'),
       "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07"
       "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07"
       "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07..."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(Quoted(c.text), std::string("\"") + c.shown + "\"");
  }
  // Through the reader: a field, a header name and a volume.
  ExpectReads({
      {"a price",
       "price,volume\n\x1b]0;pwned\x07" + std::string(1000, '9') + ",1\n",
       Options(),
       kExitBadInput,
       "in.csv:2:1: malformed price \"\\x1b]0;pwned\\x07999999999999999999999"
       "999999999...\"",
       ""},
      {"a volume",
       "price,volume\n1,\x1b[2J\n",
       Options(),
       kExitBadInput,
       "in.csv:2:3: volume \"\\x1b[2J\" is not a number",
       ""},
      {"a header named for two roles",
       "\x1b[2Jx,other\n1,1\n",
       [] {
         // Column names match without regard to case, so both options, ending in x and X, pick the
         // first header field, and that is the fault reported.
         BuildOptions named = Options();
         named.m_columns.m_price = "\x1b[2Jx";
         named.m_columns.m_volume = "\x1b[2JX";
         return named;
       }(),
       kExitBadInput,
       "in.csv:1:1: column \"\\x1b[2Jx\" is named for two roles",
       ""},
      {"an ambiguous header",
       "price,\x1b[2Jv\xff,\x1b[2JV\xff\n",
       [] {
         // The name matches two headers that differ only in case. Columns count bytes from 1:
         // `price,` fills 1 to 6, the first match fills 7 to 12, and after the comma the second
         // starts at 14.
         BuildOptions named = Options();
         named.m_columns.m_volume = "\x1b[2Jv\xff";
         return named;
       }(),
       kExitBadInput,
       "in.csv:1:14: ambiguous volume column: \"\\x1b[2Jv\\xff\" at column 7 "
       "and \"\\x1b[2JV\\xff\" at column 14; choose one with --volume-column",
       ""},
      {"a column named and not found",
       "price,volume\n",
       [] {
         // The escape \a takes a single letter, so this is a BEL character followed by the word
         // bell.
         BuildOptions named = Options();
         named.m_columns.m_volume = "\abell";
         return named;
       }(),
       kExitBadInput,
       "in.csv:1: no volume column (looked for \\x07bell); name it with "
       "--volume-column",
       ""},
  });
  // A time field and a time format are quoted as a price is, whether the
  // row is routed to a session or only kept in a window.
  const struct {
    std::vector<std::string> args;
    std::string row;
    const char *shown;
  } times[] = {
      {{"--session", "day"}, "\x1b[2J2026", "cannot read \"\\x1b[2J2026\""},
      {{"--from", "2026-03-09"}, "\x1b]0;t\x07", "cannot read \"\\x1b]0;t\\x07\""},
      {{"--session", "day"},
       "2026-03-09T14:30:00Z" + std::string(30, '\x1b'),
       "cannot read \"2026-03-09T14:30:00Z\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b"
       "\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b\\x1b...\""},
      {{"--session", "day", "--time-format", "%Y\x1b"},
       "2026-03-09",
       "time \"2026-03-09\" does not match --time-format \"%Y\\x1b\""},
  };
  ToolRunner tool;
  for (const auto &c : times) {
    // The argument "-" makes the tool read the CSV text from standard input. The row under test
    // becomes the time field, with a valid price and volume behind it, so the time is the only
    // thing left to complain about.
    std::vector<std::string> args = {"-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRunner::Result result =
        tool.Run(args, "time,price,volume\n" + c.row + ",1,1\n");
    EXPECT_EQ(result.status, kExitBadInput) << c.shown;
    EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
  }
}

// Whatever reaches standard error or the table's headings (option values,
// file names, saved session names) goes through TerminalText: no control
// sequence reaches the terminal, and what was typed shows escaped.
TEST(HostileInput, NothingReachesTheTerminalRaw) {
  // `TerminalText` differs from `Printable` in two ways that these rows pin down: line feeds pass
  // through, and there is no length limit, so 50 characters come out uncut.
  const struct {
    std::string text;
    const char *shown;
  } texts[] = {
      {"a\nb\x1b[2J", "a\nb\\x1b[2J"}, // line feeds end lines
      {"\r\t\xc2\x9b\xff", "\\x0d\\x09\\xc2\\x9b\\xff"},
      {std::string(50, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const auto &c : texts) {
    EXPECT_EQ(TerminalText(c.text), c.shown);
  }
  Session saved;
  saved.m_name = "\x1b]0;saved\x07";
  EXPECT_EQ(SessionTableHeading("ES\x1b[1m", saved, true),
            "== ES\\x1b[1m \\x1b]0;saved\\x07 ==\n");

  // Has no slash, so the same text can serve as an option value and as a file name.
  const std::string typed = "\x1b]0;x\x07\xc2\x9b";
  const char *shown = "\\x1b]0;x\\x07\\xc2\\x9b";
  ToolRunner tool;
  tool.Write("in.csv", "time,price,volume\n2026-03-09T14:30:00Z,1,1\n");
  // The second row is bad on purpose. With --skip-bad the run then reports a skipped row, and that
  // message carries the file name to standard error.
  tool.Write(typed + ".csv", "price,volume\n1,1\nx,1\n");
  const std::vector<std::vector<std::string>> runs = {
      {"in.csv", "--tz", typed},
      {"in.csv", "--session", "day", "--session-tz", typed},
      {"in.csv", "--session-start", typed},
      {"in.csv", "--session-hours", typed},
      {"in.csv", "--from", typed},
      {"in.csv", "--to", typed},
      {"in.csv", "--session", "day", "--time-format", typed},
      {"in.csv", "--developing", typed},
      {"in.csv", "--time-column", typed},
      {"in.csv", "--load", typed},
      {"in.csv", "--format", typed},
      {"in.csv", "--epoch-unit", typed},
      {typed},
      {typed + ".csv", "--skip-bad"},
  };
  for (const std::vector<std::string> &args : runs) {
    // Labels a run with its last option name, the argument before the typed value. The two runs
    // whose file name is the typed text are labeled with that name, which is why the label goes
    // through `Printable`.
    SCOPED_TRACE(Printable(args[args.size() > 1 ? args.size() - 2 : 0]));
    const ToolRunner::Result result = tool.Run(args);
    // The escaped form must be present. Without this check, a message that left the value out
    // would pass the checks for raw bytes below.
    EXPECT_NE(result.err.find(shown), std::string::npos) << result.err;
    for (const char *raw : {"\x1b", "\x07", "\xc2\x9b"}) {
      EXPECT_EQ(result.err.find(raw), std::string::npos) << result.err;
      EXPECT_EQ(result.out.find(raw), std::string::npos) << result.out;
    }
  }
}

// In the second line, four quotes are a quoted field holding one quote, and two quotes are an
// empty field. In the third, the blank between the closing quote and the comma is not part of the
// field.
TEST(HostileInput, ADoubledQuoteInAQuotedFieldIsOneQuote) {
  const struct {
    const char *line;
    std::vector<std::string> texts;
  } cases[] = {
      {"\"pri\"\"ce\",volume", {"pri\"ce", "volume"}},
      {"\"\"\"\",\"a\"\"\"\"b\",\"\"", {"\"", "a\"\"b", ""}},
      {"x,\"say \"\"hi\"\"\" ,\"plain\"", {"x", "say \"hi\"", "plain"}},
  };
  for (const auto &c : cases) {
    std::vector<Field> fields;
    std::string unquoted;
    int nBad = 0;
    ASSERT_TRUE(SplitFields(c.line, ',', fields, unquoted, nBad)) << c.line;
    std::vector<std::string> texts;
    for (const Field &field : fields) {
      texts.emplace_back(field.m_text);
    }
    EXPECT_EQ(texts, c.texts) << c.line;
  }
  BuildOptions named = Options();
  // The option holds the name as it reads after unquoting, with one quote, while the header spells
  // it with two. They match only if the header is unquoted before the comparison.
  named.m_columns.m_price = "pri\"ce";
  ExpectReads({{"a column named with a quote",
                "\"pri\"\"ce\",volume\n\"1\",\"2\"\n",
                named,
                0,
                "",
                "1:2;"}});
}

// The faults the exit status shows: a signal where a bad row was, and
// options whose message said nothing of the fault.
TEST(HostileInput, TheHostExitsWithTheKindOfTheFault) {
  // Standard error is compared in full, so an extra line fails a case as well. Skipping the only
  // row still ends as bad input, since no rows are left for a profile. /dev/zero never ends, so
  // that run finishes only because the reader stops at the limit. A limit or row size of 0 is
  // turned down while the options are read, with the usage status.
  const struct {
    const char *name;
    std::string input;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"128 decimals beyond the tick",
       "price,volume\n" + kTiny + ",1\n",
       {"-", "--tick-size", "1"},
       kExitBadInput,
       "volprofile: <stdin>:2:1: price "
       "\"0.00000000000000000000000000000000000000...\" is not a multiple of "
       "the tick size 1 (use --round to round it)\n"},
      {"the same, skipped",
       "price,volume\n" + kTiny + ",1\n",
       {"-", "--tick-size", "1", "--skip-bad"},
       kExitBadInput,
       "skipped <stdin>:2:1: price "
       "\"0.00000000000000000000000000000000000000...\" is not a multiple of "
       "the tick size 1 (use --round to round it)\n"
       "volprofile: skipped 1 bad row\n"
       "volprofile: empty input: no rows to make a profile of\n"},
      {"no line end in a stream of zeros",
       "",
       {"/dev/zero"},
       kExitBadInput,
       "volprofile: /dev/zero:1: line longer than 1048576 bytes; raise the "
       "limit with --max-line-length\n"},
      {"a longer limit",
       "price,volume\n" + std::string(2000, '1') + ",1\n",
       {"-", "--max-line-length", "1000"},
       kExitBadInput,
       "volprofile: <stdin>:2: line longer than 1000 bytes; raise the limit "
       "with --max-line-length\n"},
      {"no limit at all",
       "",
       {"-", "--max-line-length", "0"},
       kExitUsage,
       "--max-line-length: Value 0 not in range 1 to 1073741824\n"
       "Run with --help for more information.\n"},
      {"no ticks per row",
       "price,volume\n1,1\n",
       {"-", "--ticks-per-row", "0"},
       kExitUsage,
       "--ticks-per-row: Value 0 not in range 1 to 2147483647\n"
       "Run with --help for more information.\n"},
      {"a tick size of 40 digits",
       "price,volume\n1,1\n",
       {"-", "--tick-size", "1234567890123456789012345678901234567890"},
       kExitUsage,
       "volprofile: --tick-size: \"1234567890123456789012345678901234567890\" "
       "is out of range: more than 18 significant digits\n"},
  };
  ToolRunner tool;
  for (const auto &c : cases) {
    const ToolRunner::Result result = tool.Run(c.args, c.input);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.err, c.message) << c.name;
  }
}
