#ifndef VOLPROFILE_TOOLS_CORE_SIDE_CLASSIFIER_H
#define VOLPROFILE_TOOLS_CORE_SIDE_CLASSIFIER_H

#include "decimal.h"
#include "trade_side.h"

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
      // Prices of one step, the common case, compare by their mantissas.
      const int nChange =
          price.m_nScale == m_previous.m_nScale
              ? (price.m_nMantissa > m_previous.m_nMantissa) -
                    (price.m_nMantissa < m_previous.m_nMantissa)
              : CompareDecimals(price, m_previous);
      if (nChange > 0) {
        m_side = TradeSide::kBuy;
      } else if (nChange < 0) {
        m_side = TradeSide::kSell;
      }
      // At the same price the previous side stays.
    } else {
      m_first = price;
      m_bHasPrevious = true;
    }
    m_previous = price;
    return m_side;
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
