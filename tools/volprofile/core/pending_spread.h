#ifndef VOLPROFILE_TOOLS_CORE_PENDING_SPREAD_H
#define VOLPROFILE_TOOLS_CORE_PENDING_SPREAD_H

#include "trade_side.h"

#include <cstdint>
#include <vector>

namespace volprofile {
namespace cli {

// Bars waiting to be spread over their ticks until the tick is known. Without
// a given tick size the unit becomes finer as finer prices arrive; a bar
// spread on the coarser grid of its time would put its volume on fewer,
// wider ticks than the final tick gives (a bar of 10.0 to 10.5 over six
// ticks of 0.1 where the final 0.01 has 51). So the bars are kept, rescaled
// with the levels, and spread once the unit is final: the volume per tick is
// what spreading on the final tick gives. They cost 32 bytes a bar until
// then; with --tick-size bars are spread as they are read.
class PendingSpread {
public:
  struct Bar {
    std::int32_t m_nLow;
    std::int32_t m_nHigh;
    double m_dVolume;
    std::int32_t m_nSource; // the input it came from, for messages
    TradeSide m_side;       // whose volume it is, with order flow
    std::int64_t m_nLine;   // its line there
  };

  void Add(const Bar &bar) { m_bars.push_back(bar); }
  // Whether every bar's edges still fit a 32-bit price times nFactor.
  bool CanScale(std::int64_t nFactor) const;
  // Multiplies every bar's edges by nFactor, which CanScale accepted.
  void Scale(std::int64_t nFactor);
  const std::vector<Bar> &Bars() const { return m_bars; }
  void Clear() { std::vector<Bar>().swap(m_bars); }

private:
  std::vector<Bar> m_bars;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_PENDING_SPREAD_H
