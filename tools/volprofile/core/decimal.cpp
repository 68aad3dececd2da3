// Exact decimal text to integer ticks and back, without binary doubles.
#include "decimal.h"

#include <cstdint>
#include <cstdlib>

namespace volprofile {
namespace cli {

namespace {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;


constexpr Wide kWideMax = ~static_cast<UnsignedWide>(0) >> 1;

// value * 10^nPower in `scaled`. Returns false when it does not fit the wide
// integer; a value of zero always fits, whatever the power.
bool TimesPowerOfTen(Wide value, int nPower, Wide &scaled) {
  for (int i = 0; i < nPower && value != 0; ++i) {
    if (value > kWideMax / 10 || value < -(kWideMax / 10)) {
      return false;
    }
    value *= 10;
  }
  scaled = value;
  return true;
}

Wide Magnitude(Wide value) { return value < 0 ? -value : value; }

// Every level's price of a table or CSV passes here: the digits are
// written from the last one back into a buffer, with 64-bit divisions once
// the magnitude fits 64 bits (128-bit ones are calls, each dozens of
// cycles).
std::string FormatWide(Wide value, int nScale) {
  const bool bNegative = value < 0;
  UnsignedWide magnitude = bNegative ? -static_cast<UnsignedWide>(value)
                                     : static_cast<UnsignedWide>(value);
  char digits[40]; // 2^128 has 39
  char *const pEnd = digits + sizeof digits;
  char *p = pEnd;
  while (magnitude > UINT64_MAX) {
    *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  auto small = static_cast<std::uint64_t>(magnitude);
  do {
    *--p = static_cast<char>('0' + static_cast<int>(small % 10));
    small /= 10;
  } while (small != 0);
  std::string digitsText(p, pEnd);
  std::string text;
  if (bNegative) {
    text += '-';
  }
  if (nScale <= 0) {
    return text + digitsText;
  }
  const auto nFraction = static_cast<std::size_t>(nScale);
  if (digitsText.size() <= nFraction) {
    // One digit before the '.' at least.
    digitsText.insert(0, nFraction + 1 - digitsText.size(), '0');
  }
  const std::size_t nWhole = digitsText.size() - nFraction;
  text.append(digitsText, 0, nWhole);
  text += '.';
  text.append(digitsText, nWhole, nFraction);
  return text;
}

} // namespace


DecimalText ReadDecimal(std::string_view text, Decimal &value) {
  std::size_t i = 0;
  bool bNegative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    bNegative = text[i] == '-';
    ++i;
  }
  std::int64_t nMantissa = 0;
  int nDigits = 0;      // significant digits taken into the mantissa
  int nScale = 0;       // digits after the point
  int nSeen = 0;        // digits of any kind
  int nPendingZero = 0; // zeros after the point not yet known to matter
  bool bPoint = false;
  // Past the digits a mantissa keeps, the rest is still read, so that text
  // that is not a number at all is told apart from a number too long.
  bool bTooMany = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !bPoint) {
      bPoint = true;
      continue;
    }
    if (c < '0' || c > '9') {
      return DecimalText::kMalformed;
    }
    ++nSeen;
    if (bPoint && c == '0') {
      // A trailing zero after the point does not change the value.
      ++nPendingZero;
      continue;
    }
    for (; nPendingZero > 0 && !bTooMany; --nPendingZero) {
      if (nDigits > 0 && ++nDigits > kMaxDecimalDigits) {
        bTooMany = true;
        break;
      }
      nMantissa *= 10;
      ++nScale;
    }
    if (nMantissa != 0 || c != '0') {
      if (++nDigits > kMaxDecimalDigits) {
        bTooMany = true;
      }
    }
    if (bTooMany) {
      continue;
    }
    nMantissa = nMantissa * 10 + (c - '0');
    if (bPoint) {
      ++nScale;
    }
  }
  if (nSeen == 0) {
    return DecimalText::kMalformed;
  }
  if (bTooMany) {
    return DecimalText::kTooManyDigits;
  }
  value.m_nMantissa = bNegative ? -nMantissa : nMantissa;
  value.m_nScale = nMantissa == 0 ? 0 : nScale;
  return DecimalText::kRead;
}

bool ParseDecimal(std::string_view text, Decimal &value) {
  return ReadDecimal(text, value) == DecimalText::kRead;
}

Decimal PowerOfTenUnit(int nScale) {
  Decimal unit;
  unit.m_nMantissa = 1;
  unit.m_nScale = nScale;
  return unit;
}

TickConversion ToTicks(const Decimal &price, const Decimal &unit, bool bRound,
                       std::int32_t &nTicks) {
  // Both at the scale of the finer one. A price whose digits reach past the
  // widest integer is more than 2^67 ticks (a unit's mantissa is below 2^60);
  // a unit that does so is more than the price, which then lies in tick 0 or
  // between ticks 0 and 1.
  const int nScale =
      price.m_nScale > unit.m_nScale ? price.m_nScale : unit.m_nScale;
  Wide wPrice = 0;
  Wide wUnit = 0;
  if (!TimesPowerOfTen(price.m_nMantissa, nScale - price.m_nScale, wPrice)) {
    return TickConversion::kOutOfRange;
  }
  Wide wTicks = 0;
  Wide wRest = wPrice;
  if (TimesPowerOfTen(unit.m_nMantissa, nScale - unit.m_nScale, wUnit)) {
    wTicks = wPrice / wUnit;
    wRest = wPrice % wUnit;
  } else {
    wUnit = kWideMax;
  }
  TickConversion result = TickConversion::kExact;
  if (wRest != 0) {
    if (!bRound) {
      return TickConversion::kOffGrid;
    }
    // Half a unit or more away from the tick beneath (toward zero): the
    // next one. Compared so, twice the rest cannot overflow.
    if (Magnitude(wRest) >= wUnit - Magnitude(wRest)) {
      wTicks += wPrice < 0 ? -1 : 1;
    }
    result = TickConversion::kRounded;
  }
  if (wTicks < INT32_MIN || wTicks > INT32_MAX) {
    return TickConversion::kOutOfRange;
  }
  nTicks = static_cast<std::int32_t>(wTicks);
  return result;
}

Decimal CommonUnit(const Decimal &a, const Decimal &b) {
  // The one at the coarser scale, brought to the finer: its digits may reach
  // past the widest integer, so only its remainder modulo the other's
  // mantissa is kept (gcd(x, y) = gcd(x mod y, y)), with the power of ten
  // taken modulo y by squaring: steps logarithmic in the scales' difference,
  // which a long price makes large, and products of two remainders below
  // 2^63, which fit.
  const bool bAFiner = a.m_nScale >= b.m_nScale;
  const Decimal &finer = bAFiner ? a : b;
  const Decimal &coarser = bAFiner ? b : a;
  if (finer.m_nMantissa == 0 || coarser.m_nMantissa == 0) {
    return finer.m_nMantissa == 0 ? coarser : finer;
  }
  const Wide y = Magnitude(finer.m_nMantissa);
  Wide x = Magnitude(coarser.m_nMantissa) % y;
  Wide power = 1 % y;
  Wide square = 10 % y;
  for (int n = finer.m_nScale - coarser.m_nScale; n > 0; n >>= 1) {
    if ((n & 1) != 0) {
      power = power * square % y;
    }
    square = square * square % y;
  }
  x = x * power % y;
  Wide gcd = y;
  while (x != 0) {
    const Wide r = gcd % x;
    gcd = x;
    x = r;
  }
  Decimal unit;
  unit.m_nScale = finer.m_nScale;
  while (unit.m_nScale > 0 && gcd % 10 == 0) {
    gcd /= 10;
    --unit.m_nScale;
  }
  // A divisor of the finer one's mantissa: it fits.
  unit.m_nMantissa = static_cast<std::int64_t>(gcd);
  return unit;
}

bool UnitRatio(const Decimal &coarse, const Decimal &fine,
               std::int64_t &nRatio) {
  if (coarse.m_nMantissa <= 0 || fine.m_nMantissa <= 0) {
    return false;
  }
  const int nScale =
      coarse.m_nScale > fine.m_nScale ? coarse.m_nScale : fine.m_nScale;
  Wide wCoarse = 0;
  Wide wFine = 0;
  // Past the widest integer, a coarse unit is more than 2^67 fine ones, and
  // a fine unit is more than the coarse one: neither is a ratio kept here.
  if (!TimesPowerOfTen(coarse.m_nMantissa, nScale - coarse.m_nScale,
                       wCoarse) ||
      !TimesPowerOfTen(fine.m_nMantissa, nScale - fine.m_nScale, wFine)) {
    return false;
  }
  if (wCoarse % wFine != 0 || wCoarse / wFine > INT64_MAX) {
    return false;
  }
  nRatio = static_cast<std::int64_t>(wCoarse / wFine);
  return true;
}

bool IsWholeMultiple(const Decimal &coarse, const Decimal &fine) {
  // coarse is a whole multiple of fine exactly when their common unit is
  // fine itself.
  std::int64_t nSame = 0;
  return UnitRatio(fine, CommonUnit(coarse, fine), nSame) && nSame == 1;
}

std::string FormatTicks(std::int64_t nTicks, const Decimal &unit) {
  return FormatWide(static_cast<Wide>(nTicks) * unit.m_nMantissa,
                    unit.m_nScale);
}

std::string FormatDecimal(const Decimal &value) {
  return FormatWide(value.m_nMantissa, value.m_nScale);
}

} // namespace cli
} // namespace volprofile
