// The trades' sides through the parallel reader against the plain reader
// (ProfileBuilder::ReadCsv): side columns, signed sizes, the tick rule and
// the bar rule, at every thread count and range size.
#include "parallel_read_support.h"
#include "profile_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {
namespace {

// Reads with the trades' sides kept, as the tool reads.
Reading Sided(const BuildOptions &options) {
  return Reading{options, std::nullopt, true};
}

void ExpectAsPlain(const std::vector<const ScratchFile *> &files,
                   const BuildOptions &options) {
  ExpectEveryParallelReadAsPlain(files, Sided(options));
}

void ExpectTextAsPlain(const std::string &content,
                       const BuildOptions &options) {
  ExpectTextAsPlain(content, Sided(options));
}

BuildOptions Options(bool bSkipBad = false, const char *tick = nullptr) {
  BuildOptions options;
  options.m_bSkipBad = bSkipBad;
  if (tick != nullptr) {
    Decimal unit;
    EXPECT_TRUE(ParseDecimal(tick, unit));
    options.m_tickSize = unit;
  }
  return options;
}

// A random walk of prices on quarters, often flat; whole-number sizes.
std::string WalkPrice(std::mt19937 &random, int &ticks) {
  const int step = static_cast<int>(random() % 5);
  ticks += step == 0 ? -1 : step == 1 ? 1 : 0;
  if (ticks % 4 == 0) {
    return std::to_string(ticks / 4); // a coarser step: another scale
  }
  return std::to_string(ticks / 4) + "." + std::to_string(ticks % 4 * 25);
}

// A side column in every spelling of the table, upper and lower case, with
// rows the fast path leaves to the plain row code (spaced, quoted, CRLF).
TEST(ParallelSides, SideColumnsInEverySpellingAsThePlainReader) {
  const char *const sideSpellings[] = {
      "B", "S", "b", "s", "buy", "SELL", "Bid", "ask", "1", "-1", "N", "n", ""};
  const char *const makerSpellings[] = {"true", "false", "TRUE", "False",
                                        "1",    "0",     "N",    ""};
  for (bool bMaker : {false, true}) {
    SCOPED_TRACE(bMaker ? "buyer-maker flag" : "side column");
    std::mt19937 random(bMaker ? 3 : 4);
    std::string text = bMaker ? "time,price,qty,is_buyer_maker,id\n"
                              : "time,price,size,side\n";
    int ticks = 18000;
    for (int i = 0; i < 3000; ++i) {
      const std::string price = WalkPrice(random, ticks);
      const std::string size = std::to_string(1 + random() % 40);
      const std::string side =
          bMaker ? makerSpellings[random() % std::size(makerSpellings)]
                 : sideSpellings[random() % std::size(sideSpellings)];
      const std::string tail = bMaker ? ",7" : "";
      switch (random() % 9) {
      case 0:
        text += "09:30," + price + "," + size + ", " + side + " " + tail + "\n";
        break;
      case 1:
        text +=
            "09:30," + price + "," + size + ",\"" + side + "\"" + tail + "\r\n";
        break;
      case 2:
        text += "09:30,\"" + price + "\"," + size + "," + side + tail + "\n";
        break;
      default:
        text += "09:30," + price + "," + size + "," + side + tail +
                (i % 7 == 0 ? "\r\n" : "\n");
      }
    }
    text += "09:31,4501,7,B"; // a last line without its end
    if (bMaker) {
      text.back() = '1';
    }
    ExpectTextAsPlain(text, Options());
    ExpectTextAsPlain(text, Options(false, "0.25"));
  }
}

// Bad sides stop the read at the plain reader's line and column, or are
// skipped with its count and messages; a row bad otherwise is bad the same
// way with a side column.
TEST(ParallelSides, BadSidesAreReportedAsThePlainReaderReportsThem) {
  const char *const badRows[] = {
      "09:30,4500.25,3,X",       "09:30,4500.25,3,true", "09:30,4500.25,3,bye",
      "09:30,4500.25,3,\"b,s\"", "09:30,45x0,3,B",       "09:30,4500.25,-3,S",
      "09:30,4500.25,3",         "09:30,4500.1,3,S",
  };
  std::mt19937 random(11);
  std::string text = "time,price,size,aggressor\n";
  int ticks = 18000;
  for (int i = 0; i < 2000; ++i) {
    if (i % 89 == 30) {
      text += std::string(badRows[random() % std::size(badRows)]) + "\n";
    } else {
      text += "09:30," + WalkPrice(random, ticks) + "," +
              std::to_string(1 + random() % 9) + "," +
              (random() % 2 ? "B" : "S") + "\n";
    }
  }
  for (bool bSkip : {false, true}) {
    SCOPED_TRACE(bSkip ? "--skip-bad" : "stop at the first");
    for (const char *tick : {static_cast<const char *>(nullptr), "0.25"}) {
      const Outcome reference =
          ExpectTextAsPlain(text, Sided(Options(bSkip, tick)));
      EXPECT_EQ(reference.m_bFailed, !bSkip) << reference.m_message;
      if (bSkip) {
        EXPECT_GT(reference.m_nSkipped, 10);
      }
    }
  }
  // A buyer-maker column refuses a side's spelling.
  ExpectTextAsPlain("price,volume,buyer_maker\n1,2,false\n1,2,B\n", Options());
  ExpectTextAsPlain("price,volume,buyer_maker\n1,2,false\n1,2,B\n",
                    Options(true));
}

// Signed sizes: the sign is the side, 0 and -0 are of no side; exponents,
// '+' and bad signs take the plain row code.
TEST(ParallelSides, SignedSizesAsThePlainReader) {
  std::mt19937 random(21);
  std::string text = "price,size,note\n";
  int ticks = 18000;
  const char *const odd[] = {"+4", "-0", "0", "3e0", "-2e1", "--3", "-+3", "-"};
  for (int i = 0; i < 3000; ++i) {
    std::string size = std::to_string(1 + random() % 30);
    if (random() % 2) {
      size = "-" + size;
    }
    if (i % 23 == 5) {
      size = odd[random() % std::size(odd)];
    }
    text += WalkPrice(random, ticks) + "," + size + ",x\n";
  }
  BuildOptions options = Options(true);
  options.m_sides.m_bSignedSize = true;
  ExpectTextAsPlain(text, options);
  options.m_bSkipBad = false;
  ExpectTextAsPlain(text, options); // stops at the first bad size
}

// The tick rule across range boundaries: ranges that hold no change of
// price at all, flat runs at the file's start (unknown), prices of
// different steps that are equal or not, rows taken by the plain row code
// and bad rows (which take no part), and --round, which compares the
// prices as read, not their ticks.
TEST(ParallelSides, TheTickRuleAcrossRangesAsThePlainReader) {
  std::mt19937 random(31);
  std::string text = "time,price,size\n";
  for (int i = 0; i < 25; ++i) {
    text += "09:30,4500,2\n09:30,4500.0,1\n"; // flat from the start
  }
  int ticks = 18000;
  for (int i = 0; i < 4000; ++i) {
    if (i % 400 < 60) {
      // a long flat run: many tiny ranges without a change of price
      text += "09:30," + std::to_string(ticks / 4) + "." +
              std::to_string(ticks % 4 * 25) + "0," +
              std::to_string(1 + random() % 5) + "\n";
      continue;
    }
    const std::string price = WalkPrice(random, ticks);
    const std::string size = std::to_string(1 + random() % 40);
    switch (random() % 15) {
    case 0:
      text += "09:30,\"" + price + "\"," + size + "\n";
      break;
    case 1:
      text += "09:30, " + price + " ," + size + "\r\n";
      break;
    case 2:
      text += "09:30,4400.1," + size + "\n"; // off the 0.25 grid
      break;
    case 3:
      text += "09:30,bad," + size + "\n";
      break;
    default:
      text += "09:30," + price + "," + size + "\n";
    }
  }
  BuildOptions options = Options(true);
  options.m_sides.m_classify = SideClassification::kTick;
  ExpectTextAsPlain(text, options);
  BuildOptions onGrid = Options(true, "0.25");
  onGrid.m_sides.m_classify = SideClassification::kTick;
  ExpectTextAsPlain(text, onGrid);
  BuildOptions rounded = Options(true, "0.5");
  rounded.m_bRound = true;
  rounded.m_sides.m_classify = SideClassification::kTick;
  ExpectTextAsPlain(text, rounded);
  // A side column takes precedence over the rule.
  ExpectTextAsPlain("price,volume,side\n1,2,S\n2,3,S\n1,2,B\n", options);
  // --classify tick on bars is refused at the header, as by the plain reader.
  ExpectTextAsPlain("high,low,close,volume\n2,1,1,5\n", options);
}

// The bar rule: a close above the open buys, below sells, at it is unknown;
// opens of other steps than the close, and bars the plain row code takes.
TEST(ParallelSides, TheBarRuleAsThePlainReader) {
  std::mt19937 random(41);
  std::string text = "time,open,high,low,close,volume\n";
  for (int i = 0; i < 1500; ++i) {
    const int low = 18000 + static_cast<int>(random() % 20);
    const int high = low + static_cast<int>(random() % 6);
    const int close = low + static_cast<int>(random() % (high - low + 1));
    const int open = low + static_cast<int>(random() % (high - low + 1));
    const auto quarters = [](int n) {
      return std::to_string(n / 4) + "." + std::to_string(n % 4 * 25);
    };
    std::string openText = random() % 4 ? quarters(open) : quarters(open) + "0";
    if (i % 97 == 3) {
      openText = "x"; // a malformed open
    }
    text += "09:30," + openText + "," + quarters(high) + "," + quarters(low) +
            "," + quarters(close) + "," + std::to_string(100 + i % 50) +
            (i % 13 == 0 ? "\r\n" : "\n");
  }
  for (BarPrice price : {BarPrice::kClose, BarPrice::kMid}) {
    BuildOptions options = Options(true);
    options.m_barPrice = price;
    options.m_sides.m_classify = SideClassification::kBar;
    ExpectTextAsPlain(text, options);
    BuildOptions onGrid = Options(true, "0.25");
    onGrid.m_barPrice = price;
    onGrid.m_sides.m_classify = SideClassification::kBar;
    ExpectTextAsPlain(text, onGrid);
  }
  BuildOptions spread = Options(false, "0.25");
  spread.m_bSpread = true;
  spread.m_sides.m_classify = SideClassification::kBar;
  std::string wellFormed;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = text.find('\n', i) + 1;
    const std::string line = text.substr(i, end - i);
    if (line.find(",x,") == std::string::npos) {
      wellFormed += line;
    }
    i = end;
  }
  // Spread shares are doubles, added in the ranges' order: as the plain
  // reader's in one range, and the same for every thread count in any.
  const ScratchFile spreadFile(wellFormed);
  ExpectEveryParallelReadAsPlain({&spreadFile}, Sided(spread),
                                 Grid{{3}, {kRangeBytes}, Pipes::kNone});
  ExpectEveryThreadCountAsOne(spreadFile, Sided(spread),
                              Grid{{2, 8}, {64, 4096}});
  // A file of bars without an open column is refused, as by the plain reader.
  BuildOptions options;
  options.m_sides.m_classify = SideClassification::kBar;
  ExpectTextAsPlain("high,low,close,volume\n2,1,1,5\n", options);
}

// Without --tick-size, ranges whose prices in the finest step leave the
// range of ticks are read again after the prices before them: their sides
// and their place in the tick rule are those of the plain reader.
TEST(ParallelSides, RangesReadAgainKeepTheirSides) {
  std::string ticks = "price,volume\n";
  std::string sided = "price,volume,side\n";
  const auto add = [&](const std::string &row, const char *side) {
    ticks += row + "\n";
    sided += row + "," + side + "\n";
  };
  for (int i = 0; i < 50; ++i) {
    add("20000000,1", "B");
    add(i % 3 ? "1,2" : "2,2", "S");
  }
  add("0.5,1", "B");
  add("0.25,1", "S");
  add("3000000000,2", "B");
  for (int i = 0; i < 50; ++i) {
    add("3,1", "N");
    add(i % 4 ? "-0.001,4" : "-0.002,4", "B");
  }
  for (bool bSkip : {false, true}) {
    SCOPED_TRACE(bSkip ? "--skip-bad" : "stop at the first");
    ExpectTextAsPlain(sided, Options(bSkip));
    BuildOptions tickRule = Options(bSkip);
    tickRule.m_sides.m_classify = SideClassification::kTick;
    ExpectTextAsPlain(ticks, tickRule);
  }
}

// Several inputs: the volume before the first file with sides is unknown,
// and a file without sides read after one with them adds unknown volume.
TEST(ParallelSides, VolumeOfInputsWithoutSidesIsUnknown) {
  const ScratchFile plain("price,volume\n4500,3\n4500.25,4\n4501,5\n");
  const ScratchFile sided(
      "price,volume,side\n4500,1,B\n4500.5,2,S\n4501,3,N\n4500.25,4,B\n");
  ExpectAsPlain({&plain, &sided}, Options());
  ExpectAsPlain({&sided, &plain}, Options());
  ExpectAsPlain({&plain, &sided, &plain, &sided}, Options());
  const Outcome read =
      Read({&sided, &plain}, Sided(Options()), HowRead{true, 2, 1});
  ASSERT_FALSE(read.m_bFailed) << read.m_message;
  double dUnknown = 0;
  for (const CSession &level : read.m_sides[2]) {
    dUnknown += level.m_dVolume;
  }
  EXPECT_EQ(dUnknown, 3.0 + 12.0);
}

// Decimal volumes: each side is its exact sum, the same for every thread
// count and range size, and the sides add up to the total exactly.
TEST(ParallelSides, DecimalVolumesOfTheSidesAreExactSums) {
  std::mt19937 random(51);
  std::string text = "price,volume,side\n";
  long long units[3][8] = {}; // side, price: thousandths
  const char *const names[] = {"N", "B", "S"};
  for (int i = 0; i < 4000; ++i) {
    const int price = static_cast<int>(random() % 8);
    const int side = static_cast<int>(random() % 3);
    const long long n = static_cast<long long>(random() % 100000);
    units[side][price] += n;
    char volume[32];
    std::snprintf(volume, sizeof volume, "%lld.%03lld", n / 1000, n % 1000);
    text +=
        std::to_string(100 + price) + "," + volume + "," + names[side] + "\n";
  }
  const ScratchFile file(text);
  ForEveryParallelRead(Grid{}, [&](const HowRead &how) {
    const Outcome o = Read(file, Sided(Options()), how);
    ASSERT_FALSE(o.m_bFailed) << o.m_message;
    ASSERT_EQ(o.m_levels.size(), 8u);
    // buying, selling, unknown: TradeSide kBuy 1, kSell 2, kUnknown 0.
    const int sideOf[] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(o.m_sides[k].size(), 8u) << "side " << k;
      for (int price = 0; price < 8; ++price) {
        EXPECT_TRUE(
            SameBits(o.m_sides[k][static_cast<std::size_t>(price)].m_dVolume,
                     static_cast<double>(units[sideOf[k]][price]) / 1000.0))
            << "side " << k << ", price " << price;
      }
    }
    for (int price = 0; price < 8; ++price) {
      const long long sum = units[0][price] + units[1][price] + units[2][price];
      EXPECT_TRUE(
          SameBits(o.m_levels[static_cast<std::size_t>(price)].m_dVolume,
                   static_cast<double>(sum) / 1000.0));
    }
  });
}

} // namespace
} // namespace cli
} // namespace volprofile
