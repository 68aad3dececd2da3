#ifndef VOLPROFILE_TOOLS_CORE_DECIMAL_H
#define VOLPROFILE_TOOLS_CORE_DECIMAL_H

#include <cstdint>
#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// An exact decimal number, m_nMantissa * 10^-m_nScale, kept with the fewest
// decimals that show its value (4500.50 has mantissa 45005 and scale 1).
struct Decimal {
  std::int64_t m_nMantissa = 0;
  int m_nScale = 0;
};

// The most digits a Decimal keeps, leading and trailing zeros aside.
constexpr int kMaxDecimalDigits = 18;

enum class DecimalText {
  kRead,         // a decimal number, now in `value`
  kMalformed,    // not plain decimal text
  kTooManyDigits // a number, with more significant digits than a Decimal keeps
};

// Reads plain decimal text: an optional sign, digits, an optional point and
// more digits ("-12", "4500.25", ".5", "3."), no exponent, no spaces.
// Returns false, leaving `value` as it was, for anything else and for more
// than kMaxDecimalDigits significant digits.
bool ParseDecimal(std::string_view text, Decimal &value);
// The same, telling a number with too many digits from text that is none.
DecimalText ReadDecimal(std::string_view text, Decimal &value);

// a / b rounded toward negative infinity (b != 0), where C++ division rounds
// toward zero: prices below zero fall into the row or tick beneath them.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

// The unit 10^-scale (0.01 for scale 2).
Decimal PowerOfTenUnit(int nScale);

enum class TickConversion {
  kExact,     // the price lies on the grid
  kRounded,   // it did not, and was rounded to the nearest tick
  kOffGrid,   // it did not, and rounding was not asked for
  kOutOfRange // the tick count does not fit a 32-bit price
};

// The number of ticks of size `unit` in `price`, computed exactly in decimal
// whatever the scales of the two (each step is checked against the range of
// the wide integer it is done in). A price
// off the grid is rounded to the nearest tick (halves away from zero) when
// bRound is set and reported as kOffGrid otherwise; `nTicks` is set only for
// kExact and kRounded. `unit` must be positive.
TickConversion ToTicks(const Decimal &price, const Decimal &unit, bool bRound,
                       std::int32_t &nTicks);

// The decimal text of nTicks * unit with exactly unit.m_nScale decimals
// ("4500.50" for 18002 ticks of 0.25).
std::string FormatTicks(std::int64_t nTicks, const Decimal &unit);

// The decimal text of a Decimal, with its own decimals ("0.25", "-3", "10").
std::string FormatDecimal(const Decimal &value);

// The largest unit that both `a` and `b` are whole multiples of (0.01 for
// 0.25 and 0.1; 0.25 for 0.25 and 0.5), exact for any scales. Both must be
// positive (a zero one gives the other).
Decimal CommonUnit(const Decimal &a, const Decimal &b);

// The whole number of `fine` units in `coarse`. Returns false when `coarse`
// is not a whole multiple of `fine`, the ratio does not fit 63 bits, or
// either unit is not positive.
bool UnitRatio(const Decimal &coarse, const Decimal &fine,
               std::int64_t &nRatio);

// True when `coarse` is a whole number of `fine` units, however many (both
// positive).
bool IsWholeMultiple(const Decimal &coarse, const Decimal &fine);

// 10^0 to 10^18, shared by the exact conversion and the fast row reader.
inline constexpr std::int64_t kPowersOfTen[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000};

// 10^n for n in 0 to 18.
inline std::int64_t PowerOfTen(int n) { return kPowersOfTen[n]; }

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_DECIMAL_H
