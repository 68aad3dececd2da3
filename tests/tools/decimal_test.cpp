/*
 * Pins down exact decimal arithmetic on a mantissa and a scale, where the value is mantissa /
 * 10^scale, so 0.25 is {25, 2}. Text is parsed to that form, prices are turned into whole ticks of
 * a unit, ticks are formatted back, and two units are reduced to a common one. The cases sit at
 * the edges: 18 digits, the 32-bit tick range, halves, and products beyond 64 bits.
 */
#include "decimal.h"

#include <gtest/gtest.h>

#include <string>

using namespace volprofile::cli;

// Trailing zeros after the point are dropped, so 4500.50 becomes 45005 with scale 1, while 100
// keeps its zeros and scale 0. Zeros dropped this way do not use up digits, as the last row shows.
TEST(Decimal, ParsesPlainDecimalTextExactly) {
  const struct {
    const char *text;
    std::int64_t mantissa;
    int scale;
  } cases[] = {
      {"4500.25", 450025, 2},
      {"4500.50", 45005, 1},
      {"-0.05", -5, 2},
      {"007", 7, 0},
      {".5", 5, 1},
      {"3.", 3, 0},
      {"+1.0", 1, 0},
      {"0.000", 0, 0},
      {"-0", 0, 0},
      {"100", 100, 0},
      {"123456789012345678", 123456789012345678, 0},
      {"0.000000000000000001", 1, 18},
      {"1.00000000000000000000", 1, 0},
  };
  for (const auto &c : cases) {
    Decimal value;
    ASSERT_TRUE(ParseDecimal(c.text, value)) << c.text;
    EXPECT_EQ(value.m_nMantissa, c.mantissa) << c.text;
    EXPECT_EQ(value.m_nScale, c.scale) << c.text;
  }
}

TEST(Decimal, RefusesAnythingButPlainDecimalText) {
  for (const char *text :
       {"", ".", "-", "+", "1.2.3", " 1", "1 ", "1,5", "1e3", "nan", "inf",
        "0x10", "--1", "1-", "1234567890123456789", "0.1234567890123456789"}) {
    // A refused text must leave the output as it was; 42 would show a write to the mantissa.
    // Nineteen significant digits are refused, even where the number would fit 64 bits.
    Decimal value{42, 1};
    EXPECT_FALSE(ParseDecimal(text, value)) << text;
    EXPECT_EQ(value.m_nMantissa, 42) << text;
  }
}

// 4500.30 is 18001.2 quarters, off the grid unless rounding is on; 4500.375 is 18001.5 and goes to
// 18002. One cent beyond 21474836.47 no longer fits a 32-bit tick count.
TEST(Decimal, ConvertsPricesToTicksInDecimal) {
  const Decimal quarter{25, 2};
  const Decimal cent{1, 2};
  const struct {
    const char *price;
    Decimal unit;
    bool round;
    TickConversion result;
    std::int32_t ticks;
  } cases[] = {
      {"4500.25", quarter, false, TickConversion::kExact, 18001},
      {"4500.30", quarter, false, TickConversion::kOffGrid, 0},
      {"4500.30", quarter, true, TickConversion::kRounded, 18001},
      // Halfway rounds away from zero.
      {"4500.375", quarter, true, TickConversion::kRounded, 18002},
      {"-4500.375", quarter, true, TickConversion::kRounded, -18002},
      {"-4500.25", quarter, false, TickConversion::kExact, -18001},
      {"3", Decimal{5, 0}, true, TickConversion::kRounded, 1},
      {"21474836.47", cent, false, TickConversion::kExact, 2147483647},
      {"-21474836.48", cent, false, TickConversion::kExact, -2147483647 - 1},
      {"21474836.48", cent, false, TickConversion::kOutOfRange, 0},
      {"99999999999999999", quarter, true, TickConversion::kOutOfRange, 0},
  };
  for (const auto &c : cases) {
    Decimal price;
    ASSERT_TRUE(ParseDecimal(c.price, price));
    std::int32_t ticks = 0;
    EXPECT_EQ(ToTicks(price, c.unit, c.round, ticks), c.result) << c.price;
    // For the other results the table's tick count is only a filler and is not compared.
    if (c.result == TickConversion::kExact ||
        c.result == TickConversion::kRounded) {
      EXPECT_EQ(ticks, c.ticks) << c.price;
    }
  }
}

// Dividing binary doubles gets a sizeable share of these wrong by one tick.
TEST(Decimal, EveryCentPriceIsOnTheCentGridAndFormatsBack) {
  const Decimal cent{1, 2};
  // Steps of 7 cents from -2000.00 to 20000.00 reach multiples of 5 as well as cents between them,
  // so the five-cent unit gives both outcomes.
  for (std::int32_t k = -200000; k <= 2000000; k += 7) {
    const std::string text = FormatTicks(k, cent);
    Decimal price;
    ASSERT_TRUE(ParseDecimal(text, price)) << text;
    std::int32_t ticks = 0;
    ASSERT_EQ(ToTicks(price, Decimal{5, 2}, false, ticks),
              k % 5 == 0 ? TickConversion::kExact : TickConversion::kOffGrid)
        << text;
    ASSERT_EQ(ToTicks(price, cent, false, ticks), TickConversion::kExact)
        << text;
    ASSERT_EQ(ticks, k) << text;
  }
}

TEST(Decimal, FormatsTicksWithTheDecimalsOfTheUnit) {
  EXPECT_EQ(FormatTicks(18002, Decimal{25, 2}), "4500.50");
  EXPECT_EQ(FormatTicks(-1, Decimal{25, 2}), "-0.25");
  EXPECT_EQ(FormatTicks(5, Decimal{1, 2}), "0.05");
  EXPECT_EQ(FormatTicks(0, Decimal{1, 2}), "0.00");
  EXPECT_EQ(FormatTicks(7, Decimal{5, 0}), "35");
  EXPECT_EQ(FormatTicks(-2147483648LL, Decimal{1, 9}), "-2.147483648");
  EXPECT_EQ(FormatDecimal(Decimal{25, 2}), "0.25");
  EXPECT_EQ(FormatDecimal(Decimal{10, 0}), "10");
  // Ticks times the unit's mantissa beyond 64 bits, and zeros before them.
  EXPECT_EQ(FormatTicks(INT64_MAX, Decimal{999999999999999999, 3}),
            "9223372036854775797776627963145224.193");
  // The product has 37 digits and the scale is 40, so three zeros must be filled in after the
  // point.
  EXPECT_EQ(FormatTicks(INT64_MIN, Decimal{999999999999999999, 40}),
            "-0.0009223372036854775798776627963145224192");
  EXPECT_EQ(FormatTicks(2, Decimal{1LL << 62, 0}), "9223372036854775808");
  EXPECT_EQ(FormatTicks(4, Decimal{1LL << 62, 1}), "1844674407370955161.6");
}

TEST(Decimal, FindsTheCommonUnitOfTwoUnits) {
  const struct {
    Decimal a, b, common;
  } cases[] = {
      {{25, 2}, {1, 1}, {5, 2}},  // 0.25 and 0.1: 0.05
      {{25, 2}, {5, 1}, {25, 2}}, // 0.25 and 0.5: 0.25
      {{25, 2}, {1, 2}, {1, 2}},  // 0.25 and 0.01: 0.01
      {{1, 0}, {1, 18}, {1, 18}}, {{4, 0}, {6, 0}, {2, 0}},
  };
  for (const auto &c : cases) {
    const Decimal common = CommonUnit(c.a, c.b);
    // Mantissa and scale are compared apart, so the form counts too: 0.25 and 0.1 are 25 and 10
    // hundredths, whose greatest common divisor gives {5, 2}, and {50, 3} would fail.
    EXPECT_EQ(common.m_nMantissa, c.common.m_nMantissa);
    EXPECT_EQ(common.m_nScale, c.common.m_nScale);
    std::int64_t ratio = 0;
    EXPECT_TRUE(UnitRatio(c.a, common, ratio));
    EXPECT_TRUE(UnitRatio(c.b, common, ratio));
  }
  std::int64_t ratio = 0;
  EXPECT_TRUE(UnitRatio(Decimal{25, 2}, Decimal{1, 2}, ratio));
  EXPECT_EQ(ratio, 25);
  // 0.25 / 0.1 is 2.5, not a whole number, so there is no ratio.
  EXPECT_FALSE(UnitRatio(Decimal{25, 2}, Decimal{1, 1}, ratio));
}
