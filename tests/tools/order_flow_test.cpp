#include "decimal.h"
#include "side_classifier.h"
#include "trade_side.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

const char *Name(TradeSide side) {
  return side == TradeSide::kBuy    ? "buy"
         : side == TradeSide::kSell ? "sell"
                                    : "unknown";
}

// "buy", "sell", "unknown", or "bad: <reason>".
std::string ReadSide(const char *text, SideColumnKind kind) {
  TradeSide side = TradeSide::kBuy;
  if (const char *why = ParseTradeSide(text, kind, side)) {
    return std::string("bad: ") + why;
  }
  return Name(side);
}

Decimal D(const char *text) {
  Decimal value;
  EXPECT_TRUE(ParseDecimal(text, value)) << text;
  return value;
}

} // namespace

TEST(TradeSide, ReadsEverySpellingOfTheSideTableByColumnKind) {
  const SideColumnKind side = SideColumnKind::kSide;
  const SideColumnKind maker = SideColumnKind::kBuyerMaker;
  const struct {
    const char *text;
    SideColumnKind kind;
    const char *expected; // a side, or the start of "bad: ..."
  } cases[] = {
      // A side column: who was aggressive, in any case.
      {"B", side, "buy"},
      {"b", side, "buy"},
      {"S", side, "sell"},
      {"s", side, "sell"},
      {"buy", side, "buy"},
      {"Buy", side, "buy"},
      {"BUY", side, "buy"},
      {"sell", side, "sell"},
      {"SeLL", side, "sell"},
      {"ask", side, "buy"}, // a trade at the ask lifted it: a buyer
      {"ASK", side, "buy"},
      {"bid", side, "sell"}, // a trade at the bid hit it: a seller
      {"Bid", side, "sell"},
      {"1", side, "buy"},
      {"-1", side, "sell"},
      {"N", side, "unknown"},
      {"n", side, "unknown"},
      {"", side, "unknown"},
      {"true", side, "bad: is a flag"},
      {"FALSE", side, "bad: is a flag"},
      {"0", side, "bad: is not a side"},
      {"+1", side, "bad: is not a side"},
      {"2", side, "bad: is not a side"},
      {"buyer", side, "bad: is not a side"},
      {"x", side, "bad: is not a side"},
      {" b", side, "bad: is not a side"},
      // A buyer-maker flag: true means the buyer rested, the seller took.
      {"true", maker, "sell"},
      {"True", maker, "sell"},
      {"TRUE", maker, "sell"},
      {"false", maker, "buy"},
      {"False", maker, "buy"},
      {"1", maker, "sell"},
      {"0", maker, "buy"},
      {"N", maker, "unknown"},
      {"", maker, "unknown"},
      {"-1", maker, "bad: is not a buyer-maker flag"},
      {"B", maker, "bad: is not a buyer-maker flag"},
      {"yes", maker, "bad: is not a buyer-maker flag"},
  };
  for (const auto &c : cases) {
    const std::string got = ReadSide(c.text, c.kind);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected)
        << "\"" << c.text << "\" in a "
        << (c.kind == side ? "side" : "buyer-maker") << " column: " << got;
  }
  // Every spelling of the tables is among the cases, with its side: a
  // spelling added to a table without a case here fails.
  const auto covered = [&](const SideSpelling &spelling, SideColumnKind kind) {
    for (const auto &c : cases) {
      std::string lower = c.text;
      for (char &ch : lower) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      if (c.kind == kind && lower == spelling.m_text &&
          std::string(c.expected) == Name(spelling.m_side)) {
        return true;
      }
    }
    return false;
  };
  for (const SideSpelling &spelling : kSideSpellings) {
    EXPECT_TRUE(covered(spelling, side)) << spelling.m_text;
  }
  for (const SideSpelling &spelling : kBuyerMakerSpellings) {
    EXPECT_TRUE(covered(spelling, maker)) << spelling.m_text;
  }
}

TEST(TradeSide, FindsTheSideColumnByHeaderWithItsKind) {
  const struct {
    const char *header;
    std::optional<SideColumnKind> kind;
  } cases[] = {
      {"side", SideColumnKind::kSide},
      {"Side", SideColumnKind::kSide},
      {"AGGRESSOR", SideColumnKind::kSide},
      {"aggressor_side", SideColumnKind::kSide},
      {"taker_side", SideColumnKind::kSide},
      {"is_buyer_maker", SideColumnKind::kBuyerMaker},
      {"buyer_maker", SideColumnKind::kBuyerMaker},
      {"isBuyerMaker", SideColumnKind::kBuyerMaker},
      {"price", std::nullopt},
      {"sides", std::nullopt},
      {"maker", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SideColumnKindOf(c.header), c.kind) << c.header;
  }
}

TEST(TradeSide, ReadsASignedSize) {
  const struct {
    const char *text;
    const char *expected; // side, or the reason
    double volume;
  } cases[] = {
      {"5", "buy", 5},
      {"+5", "buy", 5},
      {"-5", "sell", 5},
      {"-2.5e3", "sell", 2500},
      {"0.25", "buy", 0.25},
      {"0", "unknown", 0},
      {"-0", "unknown", 0},
      {"-", "is empty", 0},
      {"", "is empty", 0},
      {"--5", "is not a number", 0},
      {"-+5", "is not a number", 0},
      {"5-", "is not a number", 0},
      {"abc", "is not a number", 0},
      {"-inf", "is not finite", 0},
      {"-1e999", "is out of range", 0},
  };
  for (const auto &c : cases) {
    double volume = -1;
    TradeSide side = TradeSide::kBuy;
    const char *why = ParseSignedSize(c.text, volume, side);
    EXPECT_EQ(std::string(why ? why : Name(side)), c.expected) << c.text;
    if (!why) {
      EXPECT_EQ(volume, c.volume) << c.text;
    }
  }
}

TEST(SideClassifier, ComparesDecimalsByValueAcrossScales) {
  const struct {
    const char *a;
    const char *b;
    int expected;
  } cases[] = {
      {"100", "100.00", 0},
      {"100.5", "100.25", 1},
      {"99.99", "100", -1},
      {"-1.5", "-1.25", -1},
      {"-0.001", "0", -1},
      {"0", "0.000", 0},
      {"0.0000000000000000000001", "0", 1},
      {"0.0000000000000000000001", "0.00000000000000000000011", -1},
      // A shift that would leave 63 bits: the larger number in size wins.
      {"999999999999999999", "0.000000000000000001", 1},
      {"-999999999999999999", "0.1", -1},
      {"12345678901234567", "12345678901234567.5", -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CompareDecimals(D(c.a), D(c.b)), c.expected)
        << c.a << " vs " << c.b;
    EXPECT_EQ(CompareDecimals(D(c.b), D(c.a)), -c.expected)
        << c.b << " vs " << c.a;
  }
}

// Up-ticks buy, down-ticks sell, zero ticks take the side before; the zero
// ticks before the first change, at the start and after a reset, are unknown.
TEST(SideClassifier, TickRuleOnAHandMadeSequenceWithAReset) {
  const struct {
    const char *price; // nullptr: Reset
    const char *side;
  } steps[] = {
      {"100", "unknown"},   // the first trade: nothing before it
      {"100.0", "unknown"}, // a zero tick with no side before it
      {"100.25", "buy"},    {"100.25", "buy"},  {"100.25", "buy"},
      {"100", "sell"},      {"100", "sell"},    {"99.75", "sell"},
      {"100", "buy"},       {nullptr, ""}, // a new file or session
      {"100", "unknown"},   {"100", "unknown"}, {"99.5", "sell"},
      {"99.5", "sell"},     {"99.75", "buy"},
  };
  TickRule rule;
  int step = 0;
  for (const auto &s : steps) {
    ++step;
    if (s.price == nullptr) {
      rule.Reset();
      continue;
    }
    EXPECT_STREQ(Name(rule.Classify(D(s.price))), s.side)
        << "step " << step << " at " << s.price;
  }
}

TEST(SideClassifier, ClassifiesBarsByCloseAgainstOpen) {
  const struct {
    const char *open;
    const char *close;
    const char *side;
  } cases[] = {
      {"100", "101", "buy"},        {"101", "100", "sell"},
      {"100", "100.00", "unknown"}, {"-2.5", "-2.25", "buy"},
      {"0.01", "0.009", "sell"},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(Name(ClassifyBar(D(c.open), D(c.close))), c.side)
        << c.open << " -> " << c.close;
  }
}
