// Telling the side of trades and bars that carry none.
#include "side_classifier.h"

#include <cstdint>
#include <limits>

namespace volprofile {
namespace cli {

namespace {

int SignOf(std::int64_t n) { return n < 0 ? -1 : n > 0 ? 1 : 0; }

// Compares x * 10^nShift (nShift >= 0) with y. Mantissas have at most
// kMaxDecimalDigits digits, so |y| < 10^18: a nonzero x shifted by 19 places
// or more, or one whose product would not fit 63 bits, is larger in size
// than any y, and its sign decides.
int CompareShifted(std::int64_t x, int nShift, std::int64_t y) {
  if (x == 0) {
    return -SignOf(y);
  }
  if (nShift > kMaxDecimalDigits) {
    return SignOf(x);
  }
  const std::int64_t nPower = PowerOfTen(nShift);
  const std::int64_t nMagnitude = x < 0 ? -x : x;
  if (nMagnitude > std::numeric_limits<std::int64_t>::max() / nPower) {
    return SignOf(x);
  }
  const std::int64_t nShifted = x * nPower;
  return nShifted < y ? -1 : nShifted > y ? 1 : 0;
}

} // namespace

int CompareDecimals(const Decimal &a, const Decimal &b) {
  if (a.m_nScale <= b.m_nScale) {
    return CompareShifted(a.m_nMantissa, b.m_nScale - a.m_nScale,
                          b.m_nMantissa);
  }
  return -CompareShifted(b.m_nMantissa, a.m_nScale - b.m_nScale, a.m_nMantissa);
}

void TickRule::Reset() {
  m_bHasPrevious = false;
  m_first = Decimal();
  m_previous = Decimal();
  m_side = TradeSide::kUnknown;
}

TradeSide ClassifyBar(const Decimal &open, const Decimal &close) {
  const int nChange = CompareDecimals(close, open);
  return nChange > 0   ? TradeSide::kBuy
         : nChange < 0 ? TradeSide::kSell
                       : TradeSide::kUnknown;
}

} // namespace cli
} // namespace volprofile
