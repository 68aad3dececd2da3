// Exact decimal text to integer ticks and back, without binary doubles.
#include "decimal.h"

#include <cstdlib>

namespace volprofile {
namespace cli {

namespace {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

constexpr std::int64_t kPowersOfTen[] = {1,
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

// A value as a wide integer at a finer scale (nScale >= value.m_nScale).
Wide AtScale(const Decimal &value, int nScale) {
  Wide wide = value.m_nMantissa;
  for (int i = value.m_nScale; i < nScale; ++i) {
    wide *= 10;
  }
  return wide;
}

std::string FormatWide(Wide value, int nScale) {
  const bool bNegative = value < 0;
  UnsignedWide magnitude = bNegative ? -static_cast<UnsignedWide>(value)
                                     : static_cast<UnsignedWide>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (nScale > 0) {
    if (static_cast<int>(digits.size()) <= nScale) {
      digits.insert(0, static_cast<std::size_t>(nScale) + 1 - digits.size(),
                    '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(nScale), 1, '.');
  }
  if (bNegative) {
    digits.insert(digits.begin(), '-');
  }
  return digits;
}

} // namespace

std::int64_t PowerOfTen(int n) { return kPowersOfTen[n]; }

bool ParseDecimal(std::string_view text, Decimal &value) {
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
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !bPoint) {
      bPoint = true;
      continue;
    }
    if (c < '0' || c > '9') {
      return false;
    }
    ++nSeen;
    if (bPoint && c == '0') {
      // A trailing zero after the point does not change the value.
      ++nPendingZero;
      continue;
    }
    for (; nPendingZero > 0; --nPendingZero) {
      if (nDigits > 0) {
        if (++nDigits > kMaxDecimalDigits) {
          return false;
        }
      }
      nMantissa *= 10;
      ++nScale;
    }
    if (nMantissa != 0 || c != '0') {
      if (++nDigits > kMaxDecimalDigits) {
        return false;
      }
    }
    nMantissa = nMantissa * 10 + (c - '0');
    if (bPoint) {
      ++nScale;
    }
  }
  if (nSeen == 0) {
    return false;
  }
  value.m_nMantissa = bNegative ? -nMantissa : nMantissa;
  value.m_nScale = nMantissa == 0 ? 0 : nScale;
  return true;
}

Decimal PowerOfTenUnit(int nScale) {
  Decimal unit;
  unit.m_nMantissa = 1;
  unit.m_nScale = nScale;
  return unit;
}

TickConversion ToTicks(const Decimal &price, const Decimal &unit, bool bRound,
                       std::int32_t &nTicks) {
  const int nScale =
      price.m_nScale > unit.m_nScale ? price.m_nScale : unit.m_nScale;
  const Wide wPrice = AtScale(price, nScale);
  const Wide wUnit = AtScale(unit, nScale);
  Wide wTicks = wPrice / wUnit;
  const Wide wRest = wPrice % wUnit;
  TickConversion result = TickConversion::kExact;
  if (wRest != 0) {
    if (!bRound) {
      return TickConversion::kOffGrid;
    }
    const Wide wTwiceRest = 2 * (wRest < 0 ? -wRest : wRest);
    if (wTwiceRest >= wUnit) {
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
  const int nScale = a.m_nScale > b.m_nScale ? a.m_nScale : b.m_nScale;
  Wide x = AtScale(a, nScale);
  Wide y = AtScale(b, nScale);
  while (y != 0) {
    const Wide r = x % y;
    x = y;
    y = r;
  }
  Decimal unit;
  unit.m_nScale = nScale;
  while (unit.m_nScale > 0 && x % 10 == 0) {
    x /= 10;
    --unit.m_nScale;
  }
  // Never more than the mantissa of the finer of the two.
  unit.m_nMantissa = static_cast<std::int64_t>(x);
  return unit;
}

bool UnitRatio(const Decimal &coarse, const Decimal &fine,
               std::int64_t &nRatio) {
  const int nScale =
      coarse.m_nScale > fine.m_nScale ? coarse.m_nScale : fine.m_nScale;
  const Wide wCoarse = AtScale(coarse, nScale);
  const Wide wFine = AtScale(fine, nScale);
  if (wFine == 0 || wCoarse % wFine != 0 || wCoarse / wFine > INT64_MAX) {
    return false;
  }
  nRatio = static_cast<std::int64_t>(wCoarse / wFine);
  return true;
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
