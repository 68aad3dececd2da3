#ifndef VOLPROFILE_TOOLS_CORE_SIDE_CLASSIFIER_H
#define VOLPROFILE_TOOLS_CORE_SIDE_CLASSIFIER_H

#include "decimal.h"
#include "trade_side.h"

#include <algorithm>

namespace volprofile {
namespace cli {

// Compares two decimals by value, exactly, whatever their scales: -1 when a
// is below b, 0 when equal, 1 when above. Prices are compared as read, not
// as ticks, so that a tick size refined during a read does not change what
// "above the previous trade" means.
int CompareDecimals(const Decimal &a, const Decimal &b);

// The tick rule, for trades with no side: a trade above the previous trade's
// price is a buy, below it a sell, and at the same price it takes the
// previous trade's side. The trades before the first change of price have
// no previous side and are unknown.
//
// The rule reads one run of trades in arrival order. A gap ends the run:
// the host calls Reset at the start of each input file and of each session,
// so that the first trade of a file is not compared with the last of the
// file before it, nor the open of a session with the close of the one
// before. A pause in time within a file is not a gap (the trades carry no
// time the tool reads), nor is a row skipped as bad: the next good trade is
// compared with the last good one.
class TickRule {
public:
  // The side of the next trade, at `price`.
  TradeSide Classify(const Decimal &price) {
    if (m_bHasPrevious) {
      m_side = static_cast<TradeSide>(
          SideAfter(Compare(price, m_previous), static_cast<int>(m_side)));
    } else {
      m_first = price;
      m_bHasPrevious = true;
    }
    m_previous = price;
    return m_side;
  }

  // The side of a trade whose price compares as nChange (-1, 0 or 1) with
  // the previous trade's, which took nSide: up a buy (1), down a sell (2),
  // at the same price the side before; without branches, since the price's
  // moves do not follow a pattern.
  static int SideAfter(int nChange, int nSide) {
    const int nMoved = -static_cast<int>(nChange != 0);
    const int nNewSide = 1 + static_cast<int>(nChange < 0);
    return (nNewSide & nMoved) | (nSide & ~nMoved);
  }

  // Goes on from a run of trades that a reader classified itself after
  // this rule's last one (with ticks of one grid, whose order is the
  // prices' order): the last of them at `previous`, which took `side`.
  void Continue(const Decimal &previous, TradeSide side) {
    m_previous = previous;
    m_side = side;
  }

  // Starts a new run: the next trade has no previous one.
  void Reset();

  // The run so far, for a reader that reads a run in parts and joins them:
  // whether it has a trade, the prices of its first and its last trade, and
  // the side the last one took (unknown while the price has not changed).
  bool HasPrevious() const { return m_bHasPrevious; }
  const Decimal &First() const { return m_first; }
  const Decimal &Previous() const { return m_previous; }
  TradeSide Side() const { return m_side; }

private:
  // CompareDecimals, inline for scales at most 18 apart: the mantissa of
  // the fewer decimals, times a power of ten, fits 128 bits.
  static int Compare(const Decimal &a, const Decimal &b) {
    const int nShift = a.m_nScale - b.m_nScale;
    if (nShift < -kMaxDecimalDigits || nShift > kMaxDecimalDigits) {
      return CompareDecimals(a, b);
    }
    __extension__ typedef __int128 Wide;
    // Both scaled, whichever needs it, so that no branch depends on the
    // prices' steps (which vary from trade to trade).
    const int nUpA = std::max(-nShift, 0);
    const int nUpB = std::max(nShift, 0);
    const Wide x = static_cast<Wide>(a.m_nMantissa) * kPowersOfTen[nUpA];
    const Wide y = static_cast<Wide>(b.m_nMantissa) * kPowersOfTen[nUpB];
    return (x > y) - (x < y);
  }

  bool m_bHasPrevious = false;
  Decimal m_first;
  Decimal m_previous;
  TradeSide m_side = TradeSide::kUnknown;
};

// The side of a bar's volume, as charts colour up and down volume: a bar
// closing above its open counts as buying, below it as selling, and one
// closing at its open as unknown.
TradeSide ClassifyBar(const Decimal &open, const Decimal &close);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_SIDE_CLASSIFIER_H
