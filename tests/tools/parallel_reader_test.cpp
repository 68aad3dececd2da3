// The parallel reader against itself at every thread count and range size,
// and against the plain reader (ProfileBuilder::ReadCsv).
#include "parallel_read_support.h"
#include "profile_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace volprofile {
namespace cli {
namespace {

Reading Of(const BuildOptions &options) { return Reading{options}; }

BuildOptions WithTickSize(const char *tick) {
  BuildOptions options;
  Decimal unit;
  EXPECT_TRUE(ParseDecimal(tick, unit));
  options.m_tickSize = unit;
  return options;
}

// Tick rows of every shape: the plain ones the fast path takes, and quoted,
// spaced, signed, exponent and CRLF rows, blank lines and long lines that
// only the plain row code takes. Whole-number volumes.
std::string Replace(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string TickRows(unsigned seed, int nRows, bool bQuarters) {
  std::mt19937 random(seed);
  std::string text = "\xEF\xBB\xBF\n  \ntime,price,size,note\n";
  for (int i = 0; i < nRows; ++i) {
    const int ticks = 18000 + static_cast<int>(random() % 40);
    std::string price = std::to_string(ticks / 4) + "." +
                        (bQuarters ? std::to_string(ticks % 4 * 25)
                                   : std::to_string(ticks % 4 * 2 + 1));
    if (ticks % 4 == 0) {
      price = std::to_string(ticks / 4); // no point at all
    }
    const std::string size = std::to_string(1 + random() % 50);
    switch (random() % 12) {
    case 0:
      text += "09:30:00,\"" + price + "\"," + size + ",q\n";
      break;
    case 1:
      text += "09:30:00, " + price + " ," + size + ",\r\n";
      break;
    case 2:
      text += "09:30:00," + price + ",+" + size + "\n";
      break;
    case 3:
      text += "09:30:00," + price + "," + size + "e0,x\n";
      break;
    case 4:
      text += "\n";
      break;
    case 5:
      text += std::string(300, 'x') + "," + price + "," + size + "\n";
      break;
    case 6:
      text += "09:30:00," + price + "," + size + ",\"a,b\"\r\n";
      break;
    default:
      text += "09:30:00," + price + "," + size + "\n";
    }
  }
  return text + "09:31:00,4501,7"; // a last line without its end
}

// Every thread count and range size gives the very levels of the plain
// reader, for whole-number volumes, whatever the shapes of the rows.
TEST(ParallelReader, EqualsThePlainReaderForWholeVolumes) {
  struct Case {
    const char *name;
    std::string content;
    BuildOptions options;
  };
  BuildOptions typical = WithTickSize("0.25");
  typical.m_barPrice = BarPrice::kTypical;
  BuildOptions rounding = WithTickSize("0.5");
  rounding.m_bRound = true;
  BuildOptions skipBad;
  skipBad.m_bSkipBad = true;
  BuildOptions midSkipping = skipBad;
  midSkipping.m_barPrice = BarPrice::kMid;
  std::string bars = "time,open,high,low,close,volume\n";
  for (int i = 0; i < 400; ++i) {
    const int low = 18000 + i % 17;
    bars += "09:30," + std::to_string(low / 4.0) + "," +
            std::to_string((low + i % 5) / 4.0) + "," +
            std::to_string(low / 4.0) + "," +
            std::to_string((low + std::min(i % 3, i % 5)) / 4.0) + "," +
            std::to_string(100 + i) + (i % 9 == 0 ? "\r\n" : "\n");
  }
  // Tick sizes of odd, even and power-of-two mantissas, each with prices on
  // and off its grid (skipped with their messages), negative ones too.
  const auto skippingOffGrid = [](const char *tick) {
    BuildOptions options = WithTickSize(tick);
    options.m_bSkipBad = true;
    return options;
  };
  const std::string signedTicks =
      "price,volume\n-4500.25,3\n-0.2,4\n0,5\n-0.75,6\n-12,7\n"
      "-9223372036854775807,1\n922337203685477580.7,1\n-0.000001,2\n"
      "36,8\n-36.0000,9\n4500.125,1\n";
  const Case cases[] = {
      {"free unit, quarters", TickRows(1, 3000, true), BuildOptions{}},
      {"tick size 0.125", TickRows(7, 3000, false), skippingOffGrid("0.125")},
      {"tick size 0.2", TickRows(8, 3000, false), skippingOffGrid("0.2")},
      {"tick size 0.05", TickRows(9, 3000, true), skippingOffGrid("0.05")},
      {"tick size 12", TickRows(10, 3000, true), skippingOffGrid("12")},
      {"tick size 0.00001", TickRows(11, 3000, false),
       skippingOffGrid("0.00001")},
      {"signed prices, tick size 0.25", signedTicks, skippingOffGrid("0.25")},
      {"signed prices, tick size 0.2", signedTicks, skippingOffGrid("0.2")},
      {"signed prices, tick size 6", signedTicks, skippingOffGrid("6")},
      {"free unit, mixed decimals", TickRows(2, 3000, false), BuildOptions{}},
      {"tick size 0.25", TickRows(3, 3000, true), WithTickSize("0.25")},
      {"rounded to 0.5", TickRows(4, 3000, true), rounding},
      {"bars, free unit", bars, BuildOptions{}},
      {"bars, typical price", bars, typical},
      {"bars, mid price, bad shapes skipped",
       bars + "09:31,1,4500.5,4500.75,4500.5,7\n09:31,1,4500.5,4500,4501,7\n" +
           bars,
       midSkipping},
      {"semicolons, no end", "price;volume\n1;2\n1.5;3\n2;4", BuildOptions{}},
      {"classic Mac line ends", Replace(TickRows(6, 500, true), '\n', '\r'),
       BuildOptions{}},
      {"classic Mac line ends, a short row before a long one",
       "a,price,size\r1\r1,4500,5\r1,4501,6\r", skipBad},
      {"a \\r alone inside LF lines", "price,volume\r\n1,2\n1\r5,3\n2,4\r\n",
       skipBad},
      {"binary start",
       std::string("\x7f"
                   "ELF\0\0\n",
                   7),
       BuildOptions{}},
      {"doubled quotes", "note,price,volume\n\"a\"\"b\",1,2\n\"\"\"\",3,4\n",
       BuildOptions{}},
      {"one line, no end", "price,volume\n4500.25,9", BuildOptions{}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTextAsPlain(c.content, Of(c.options));
  }
}

// A price read again gives the ticks it gave before only while the unit
// is the same: whole prices that repeat, then a finer one, then the same
// whole prices in the finer unit. A text that only starts like a price read
// before (a NUL after it, more digits) is read for itself.
TEST(ParallelReader, PricesReadAgainFollowTheUnitAndTheirWholeText) {
  std::string text = "time,price,size\n";
  const auto block = [&](int nRows) {
    for (int i = 0; i < nRows; ++i) {
      text += "09:30:00," + std::to_string(4500 + i % 7) + "," +
              std::to_string(1 + i % 5) + "\n";
    }
  };
  block(300);
  text += "09:30:01,4500.5,2\n";
  block(300);
  text += "09:30:02,4500.25,3\n";
  block(300);
  text += std::string("09:30:03,4501\0,4\n", 17);
  text += "09:30:03,45012,4\n";
  block(300);
  BuildOptions skipBad;
  skipBad.m_bSkipBad = true;
  for (const BuildOptions &options : {BuildOptions{}, skipBad}) {
    SCOPED_TRACE(options.m_bSkipBad ? "skipping" : "stop at the first");
    ExpectTextAsPlain(text, Of(options),
                      Grid{{1, 3}, {4096, kRangeBytes}, Pipes::kNone});
  }
}

// Rows whose delimiters and line ends fall on every byte of the 64-byte
// blocks the fast rows are split by, lines that cross a block's end or are
// longer than a block, "\r\n" and a "\r" alone, quotes, blank lines, extra
// fields, short and bad rows and a last line without an end: the same levels
// and messages as the plain reader, and with classic Mac line ends too.
TEST(ParallelReader, RowsAtEveryPlaceOfASplitBlockAreThePlainReadersRows) {
  std::mt19937 random(14);
  const auto rows = [&](bool bNote) {
    std::string text = bNote ? "time,price,size,note\n" : "time,price,size\n";
    for (int i = 0; i < 1500; ++i) {
      // A first field of 0 to 80 bytes moves the rest along the block.
      std::string first(static_cast<std::size_t>(i % 81), '9');
      if (i % 11 == 3) {
        first += "\r1"; // a "\r" inside a field is text on "\n" lines
      } else if (i % 13 == 5) {
        first = "\"" + first + ",\""; // only the plain row code reads quotes
      }
      const int nTicks = 18000 + static_cast<int>(random() % 400);
      std::string price =
          std::to_string(nTicks / 4) + "." + std::to_string(nTicks % 4 * 25);
      if (i % 4 == 1) {
        price = std::to_string(nTicks / 4); // no decimals
      }
      std::string size = std::to_string(1 + random() % 99999999);
      if (i % 19 == 7) {
        size += "x"; // a bad row
      }
      // A short row (a bad one) must not take the next line's fields.
      text += first + "," + price + (i % 23 == 9 ? "" : "," + size);
      if (bNote || i % 7 == 2) {
        text += i % 2 == 0 ? ",a note" : ",";
      }
      if (i + 1 < 1500) {
        text += i % 5 == 0 ? "\r\n" : "\n"; // the last line has no end
      }
      if (i % 17 == 4) {
        text += "\n"; // a blank line
      }
    }
    return text;
  };
  BuildOptions skipBad;
  skipBad.m_bSkipBad = true;
  BuildOptions onTheGrid = WithTickSize("0.25");
  onTheGrid.m_bSkipBad = true;
  for (bool bNote : {false, true}) {
    const std::string text = rows(bNote);
    for (const std::string &content : {text, Replace(text, '\n', '\r')}) {
      for (const BuildOptions &options : {skipBad, onTheGrid}) {
        SCOPED_TRACE(::testing::Message()
                     << (bNote ? "a note column" : "three columns")
                     << (content == text ? "" : ", classic Mac line ends")
                     << (options.m_tickSize ? ", tick size 0.25" : ""));
        const Outcome plain = ExpectTextAsPlain(
            content, Of(options), Grid{{1, 3}, Grid{}.m_ranges, Pipes::kNone});
        EXPECT_GT(plain.m_nSkipped, 0);
      }
    }
  }
}

// Decimal volumes are summed exactly: each level is its exact sum rounded
// once, the same for every thread count and range size. Where a volume is
// not plain decimal text, sums are doubles in the ranges' order: the same
// for every thread count at one range size.
TEST(ParallelReader, DecimalVolumesAreExactSumsAndTheSameForEveryThreadCount) {
  std::mt19937 random(5);
  std::string exact = "price,volume\n";
  std::map<int, long long> cents; // price -> sum in units of 0.001
  for (int i = 0; i < 5000; ++i) {
    const int price = 100 + static_cast<int>(random() % 30);
    const long long units = static_cast<long long>(random() % 100000);
    cents[price] += units;
    // "12.345", "12.3" and "12" forms: the decimals grow as the file goes.
    char volume[32];
    if (units % 10 == 0 && i < 2500) {
      std::snprintf(volume, sizeof volume, "%lld.%02lld", units / 1000,
                    units % 1000 / 10);
    } else {
      std::snprintf(volume, sizeof volume, "%lld.%03lld", units / 1000,
                    units % 1000);
    }
    exact += std::to_string(price) + "," + volume + "\n";
  }
  const ScratchFile file(exact);
  ForEveryParallelRead(Grid{}, [&](const HowRead &how) {
    const Outcome o = Read(file, Reading{}, how);
    ASSERT_FALSE(o.m_bFailed) << o.m_message;
    ASSERT_EQ(o.m_levels.size(), cents.size());
    long long total = 0;
    for (const auto &entry : cents) {
      total += entry.second;
    }
    EXPECT_TRUE(SameBits(o.m_dVolumeRead, static_cast<double>(total) / 1000.0));
    EXPECT_EQ(o.m_nVolumeDecimals, 3);
    std::size_t i = 0;
    for (const auto &[price, sum] : cents) {
      EXPECT_EQ(o.m_levels[i].m_nPrice, price);
      EXPECT_TRUE(
          SameBits(o.m_levels[i].m_dVolume, static_cast<double>(sum) / 1000.0))
          << price;
      ++i;
    }
  });
  // Three volumes of 0.1: the exact sum, where doubles give
  // 0.30000000000000004.
  const ScratchFile tenths("price,volume\n1,0.1\n1,0.1\n1,0.1\n");
  const Outcome o = Read(tenths, Reading{}, HowRead{true, 2, 1});
  ASSERT_EQ(o.m_levels.size(), 1u);
  EXPECT_TRUE(SameBits(o.m_levels[0].m_dVolume, 0.3));

  // One exponent volume makes its range plain.
  std::string mixed = exact + "101,1e-3\n" + exact.substr(13);
  const ScratchFile plainFile(mixed);
  ExpectEveryThreadCountAsOne(plainFile, Reading{},
                              Grid{{2, 3, 8}, {64, 5000, kRangeBytes}});
  // --spread shares are doubles too: the same for every thread count.
  BuildOptions spread = WithTickSize("0.25");
  spread.m_bSpread = true;
  std::string bars = "high,low,close,volume\n";
  for (int i = 0; i < 300; ++i) {
    bars += std::to_string(100 + i % 7) + "," + std::to_string(99 - i % 3) +
            "," + std::to_string(100 + i % 7) + "," +
            std::to_string(1 + i % 11) + ".7\n";
  }
  const ScratchFile spreadFile(bars);
  ExpectEveryThreadCountAsOne(spreadFile, Of(spread), Grid{{2, 3, 8}, {100}});
}

// Spread bars (with --tick-size) take the fast path where their fields are
// plain: within one range each tick's shares add in file order, so a file
// of one range gives the plain reader's levels bit for bit, fractional
// shares, rows only the plain row code takes and bad rows included; and
// shares that are exact in double give them at every range size.
TEST(ParallelReader, SpreadBarsAreThePlainReadersSpread) {
  std::mt19937 random(11);
  std::string bars = "time,open,high,low,close,volume\n";
  std::string exactBars = bars;
  for (int i = 0; i < 2000; ++i) {
    const int low = 18000 + static_cast<int>(random() % 40);
    const int high = low + static_cast<int>(random() % 9);
    const int close = low + static_cast<int>(random() % (high - low + 1));
    const auto quarters = [](int ticks) {
      return std::to_string(ticks / 4) + "." + std::to_string(ticks % 4 * 25);
    };
    const std::string fields = "09:30," + quarters(low) + "," + quarters(high) +
                               "," + quarters(low) + "," + quarters(close) +
                               ",";
    exactBars += fields +
                 std::to_string((high - low + 1) * 4 *
                                (1 + static_cast<int>(random() % 50))) +
                 "\n";
    const std::string volume =
        std::to_string(1 + random() % 1000) +
        (i % 3 == 0 ? "." + std::to_string(random() % 1000) : "");
    switch (random() % 16) {
    case 0:
      bars += "09:30,\"" + quarters(low) + "\"," + quarters(high) + "," +
              quarters(low) + "," + quarters(close) + "," + volume + "\n";
      break;
    case 1:
      bars += fields + volume + "e0\r\n";
      break;
    case 2:
      bars += fields + " " + volume + "\n";
      break;
    case 3: // more ticks than a bar is spread over
      bars += "09:30,1,250002,1,1," + volume + "\n";
      break;
    case 4: // its close outside the bar
      bars += "09:30,1," + quarters(high) + "," + quarters(low) + ",1," +
              volume + "\n";
      break;
    case 5: // off the grid
      bars += "09:30,1," + quarters(high) + ",4500.1," + quarters(close) + "," +
              volume + "\n";
      break;
    default:
      bars += fields + volume + (i % 7 == 0 ? "\r\n" : "\n");
    }
  }
  BuildOptions spread = WithTickSize("0.25");
  spread.m_bSpread = true;
  spread.m_bSkipBad = true;
  const Outcome plain = ExpectTextAsPlain(
      bars, Of(spread), Grid{Grid{}.m_threads, {kRangeBytes}, Pipes::kNone});
  ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
  ASSERT_GT(plain.m_nSkipped, 0);
  spread.m_bSkipBad = false;
  {
    SCOPED_TRACE("the first bad row ends the input");
    ExpectTextAsPlain(bars, Of(spread), Grid{{3}, {64}, Pipes::kNone});
  }
  const Outcome exactPlain = ExpectTextAsPlain(exactBars, Of(spread));
  ASSERT_FALSE(exactPlain.m_bFailed) << exactPlain.m_message;
}

// Without --tick-size, spread bars of the only input are read twice: for the
// unit, then spread on it. The levels are those of the same file with that
// unit as --tick-size, bit for bit at every thread count and range size;
// in one range those of the plain reader, whose bars wait for the final
// unit (here refined by a late price of three decimals). A bar too wide
// for that unit, and a bad row that ends the input, leave the file to the
// plain reader.
TEST(ParallelReader, SpreadWithoutTickSizeIsSpreadOnTheUnitFound) {
  std::mt19937 random(13);
  std::string bars = "time,open,high,low,close,volume\n";
  for (int i = 0; i < 600; ++i) {
    const bool bFine = i == 450;
    const int low = bFine ? 18001 : 18000 + static_cast<int>(random() % 40);
    const int high = low + (bFine ? 5 : static_cast<int>(random() % 6));
    const auto quarters = [](int ticks) {
      return std::to_string(ticks / 4) + "." + std::to_string(ticks % 4 * 25);
    };
    // One close of three decimals, late (4500.251): the unit becomes 0.001.
    const std::string close = bFine ? quarters(low) + "1" : quarters(low);
    bars += "09:30,1," + quarters(high) + "," + quarters(low) + "," + close +
            "," + std::to_string(1 + random() % 900) +
            (i % 4 == 0 ? "." + std::to_string(random() % 100) : "") +
            (i % 11 == 0 ? "\r\n" : "\n");
  }
  const ScratchFile file(bars);
  BuildOptions spread;
  spread.m_bSpread = true;
  const Outcome plain = ExpectEveryParallelReadAsPlain(
      {&file}, Of(spread), Grid{Grid{}.m_threads, {kRangeBytes}, Pipes::kNone});
  ASSERT_FALSE(plain.m_bFailed) << plain.m_message;
  ASSERT_EQ(plain.m_unit, "0.001");
  BuildOptions ticked = WithTickSize("0.001");
  ticked.m_bSpread = true;
  ForEveryParallelRead(
      Grid{Grid{}.m_threads, {64, 4096}, Pipes::kNone},
      [&](const HowRead &how) {
        const Outcome o = Read(file, Of(spread), how);
        EXPECT_FALSE(o.m_bReadAgain);
        EXPECT_TRUE(Same(
            o, Read(file, Of(ticked), HowRead{true, 1, how.m_nRangeBytes})));
      });

  // Bad rows, skipped: the plain reader's counts and messages.
  BuildOptions skipping = spread;
  skipping.m_bSkipBad = true;
  const std::string bad = bars + "09:31,1,4500.5,4500.75,4500.5,7\n" +
                          "09:31,1,4500.5,4500,4500,x\n" +
                          bars.substr(bars.find('\n') + 1);
  const Outcome skipped = ExpectTextAsPlain(
      bad, Of(skipping), Grid{{3}, {kRangeBytes}, Pipes::kNone});
  EXPECT_EQ(skipped.m_nSkipped, 2);
  // Not skipped, and bars too wide for the unit (the first one only at the
  // final unit, the second one already at its own): the plain reader's
  // message, from the plain reader.
  for (const std::string &content :
       {bad, "high,low,close,volume\n1001,1,1,5\n2,1,1,5\n2.125,1,2,1\n"s,
        "high,low,close,volume\n2,1,1,5\n1000002,1,1,5\n2,1,1,x\n"s}) {
    const ScratchFile other(content);
    const Outcome o = Read(other, Of(spread), HowRead{true, 3, 16});
    EXPECT_TRUE(o.m_bReadAgain);
    const Outcome reference = Read(other, Of(spread), HowRead{});
    EXPECT_TRUE(reference.m_bFailed);
    EXPECT_TRUE(Same(o, reference)) << content;
  }
}

// Bad rows: the same file, line, column and message as the plain reader,
// whatever the thread count and range size; with --skip-bad the same count
// and first messages.
TEST(ParallelReader, BadRowsAreReportedAsThePlainReaderReportsThem) {
  const std::vector<std::string> badRows = {
      "09:30,45x0,3",        // malformed price
      "09:30,\"4500,3",      // unterminated quote
      "09:30,4500",          // too few fields
      "09:30,4500,-3",       // negative volume
      "09:30,4500.1,3",      // off the 0.25 grid
      "09:30,4500,abc",      // not a number
      "09:30,99999999999,3", // out of range
      "09:30,,3",            // empty price
  };
  std::mt19937 random(9);
  std::string text = "time,price,size\n";
  std::vector<int> lines;
  for (int i = 0; i < 2000; ++i) {
    if (i % 97 == 41) {
      text += badRows[random() % badRows.size()] + "\n";
    } else {
      text += "09:30," + std::to_string(4500 + random() % 8 * 0.25) + "," +
              std::to_string(1 + random() % 9) + (i % 5 == 0 ? "\r\n" : "\n");
    }
  }
  const ScratchFile file(text);
  for (bool bSkip : {false, true}) {
    SCOPED_TRACE(bSkip ? "--skip-bad" : "stop at the first");
    for (const BuildOptions &base : {WithTickSize("0.25"), BuildOptions{}}) {
      BuildOptions options = base;
      options.m_bSkipBad = bSkip;
      const Outcome plain = ExpectEveryParallelReadAsPlain(
          {&file}, Of(options),
          Grid{Grid{}.m_threads, {1, 100, kRangeBytes}, Pipes::kOne, 8, 100});
      EXPECT_EQ(plain.m_bFailed, !bSkip) << plain.m_message;
      if (bSkip) {
        EXPECT_GT(plain.m_nSkipped, 10);
      }
    }
  }
  // Headers and empty inputs.
  for (const char *content :
       {"", "\n \n", "price,volume\n", "\"price,volume\n1,2\n",
        "price,qty,volume\n1,2,3\n", "price,volume\n\n\n"}) {
    SCOPED_TRACE(content);
    EXPECT_TRUE(
        ExpectTextAsPlain(content, Reading{}, Grid{{2}, {1}, Pipes::kEveryRead})
            .m_bFailed);
  }
}

// A line longer than the longest allowed ends the input where the plain
// reader ends it, --skip-bad or not, after the bad rows before it.
TEST(ParallelReader, LinesTooLongEndTheInputAsOnThePlainReader) {
  for (bool bSkip : {false, true}) {
    BuildOptions options;
    options.m_bSkipBad = bSkip;
    options.m_nMaxLineLength = 40;
    std::string text = "time,price,size\n";
    for (int i = 0; i < 300; ++i) {
      text += i == 150   ? "09:30:00,4500.25,3,"s + std::string(22, 'x') + "\n"
              : i == 120 ? "09:30:00,45x0,3\n"s
              : i == 149
                  ? "09:30:00,4500.25,3,"s + std::string(21 - 2, 'x') + "\r\n"
                  : "09:30:00,4500.25,3\n"s;
    }
    const Outcome plain = ExpectTextAsPlain(
        text, Of(options),
        Grid{{1, 3, 8}, {1, 50, kRangeBytes}, Pipes::kEveryRead});
    ASSERT_TRUE(plain.m_bFailed);
    EXPECT_NE(plain.m_message.find(bSkip ? ":152: line longer than 40 bytes"
                                         : ":122:10: malformed price"),
              std::string::npos)
        << plain.m_message;
  }
  // A header too long, and a stream without line ends.
  BuildOptions options;
  options.m_nMaxLineLength = 40;
  for (const std::string &text :
       {std::string(41, 'p') + "\n1,2\n", std::string(5000, '7')}) {
    EXPECT_TRUE(
        ExpectTextAsPlain(text, Of(options), Grid{{2}, {64}, Pipes::kEveryRead})
            .m_bFailed);
  }
}

// Without --tick-size, rows whose prices in the finest step take the prices
// before them out of the range of ticks fail where the row order decides,
// with the plain reader's messages, from a file or a pipe alike.
TEST(ParallelReader, PricesOutOfRangeInTheFinestStepFailAsOnThePlainReader) {
  std::string text = "price,volume\n";
  for (int i = 0; i < 50; ++i) {
    text += "20000000,1\n1,2\n";
  }
  text += "0.5,1\n0.25,1\n3000000000,2\n";
  for (int i = 0; i < 50; ++i) {
    text += "3,1\n-0.001,4\n";
  }
  const ScratchFile file(text);
  for (bool bSkip : {false, true}) {
    BuildOptions options;
    options.m_bSkipBad = bSkip;
    const Outcome plain = ExpectEveryParallelReadAsPlain(
        {&file}, Of(options),
        Grid{Grid{}.m_threads, {1, 50, kRangeBytes}, Pipes::kEveryRead});
    EXPECT_EQ(plain.m_bFailed, !bSkip);
  }
}

// Several inputs make one profile: the prices of the earlier ones count as
// they do on the plain reader, for the unit and for the rows whose finer
// step takes them out of range.
TEST(ParallelReader, LaterInputsSeeTheEarlierInputsPrices) {
  const ScratchFile first("price,volume\n30000000,1\n5,2\n");
  std::string text = "price,volume\n3,1\n";
  for (int i = 0; i < 30; ++i) {
    text += "0.5,1\n4,2\n0.25,1\n";
  }
  const ScratchFile second(text);
  for (bool bSkip : {false, true}) {
    BuildOptions options;
    options.m_bSkipBad = bSkip;
    const Outcome plain = ExpectEveryParallelReadAsPlain(
        {&first, &second}, Of(options),
        Grid{{1, 3}, {1, 20, kRangeBytes}, Pipes::kNone});
    EXPECT_EQ(plain.m_bFailed, !bSkip) << plain.m_message;
  }
}

} // namespace
} // namespace cli
} // namespace volprofile
