#ifndef VOLPROFILE_TOOLS_TIME_DEVELOPING_STEPS_H
#define VOLPROFILE_TOOLS_TIME_DEVELOPING_STEPS_H

#include "instant.h"

#include <volprofile/analysis/value_area.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// A session's point of control and value area at the end of a step.
struct DevelopingPoint {
  Instant m_nEnd = 0;        // the step's end (with `bar`: the row's time)
  int m_nPointOfControl = 0; // the POC row's label (its low edge)
  int m_nAreaLow = 0;        // low edge of the value area
  int m_nAreaHigh = 0;       // high edge of the value area
};

// The volume of each price in each step of --developing (steps of a length
// of time) of one session, gathered from rows in any order: a row goes to
// the step its time lies in, whatever came before it. Walking the steps in
// time order and adding each one's prices to a developing profile then
// gives, at each step's end, the levels of the session's rows with a time
// before that end, whatever the order of the rows and however they were
// split into parts read apart.
//
// A step's volume at a price is summed in the order of its rows (parts
// merged in the order they were read), as doubles: the same sums as adding
// the rows one by one whenever the sums are exact in double (whole volumes
// below 2^53, as shares and contracts are), and otherwise equal to the last
// bits.
class DevelopingSteps {
public:
  using Prices = std::map<int, double>; // price in ticks: volume

  // One row of dVolume at nPrice in the step that ends at nStepEnd.
  // Rows mostly trade at or next to the price before them: that price's
  // entry and its neighbours are tried before a search.
  void Add(Instant nStepEnd, int nPrice, double dVolume) {
    if (m_pLast == nullptr || nStepEnd != m_nLastEnd) {
      m_pLast = &m_steps[nStepEnd];
      m_nLastEnd = nStepEnd;
      m_itLast = m_pLast->end();
    }
    Prices &prices = *m_pLast;
    Prices::iterator it = m_itLast;
    if (it != prices.end() && it->first != nPrice) {
      if (it->first < nPrice) {
        ++it;
      } else {
        it = it == prices.begin() ? prices.end() : std::prev(it);
      }
    }
    if (it == prices.end() || it->first != nPrice) {
      it = prices.try_emplace(nPrice, 0.0).first;
    }
    it->second += dVolume;
    m_itLast = it;
  }
  // A bar of dVolume spread from nLow to nHigh into the step: each tick an
  // equal share, as --spread spreads it into the session's profile.
  void AddSpread(Instant nStepEnd, int nLow, int nHigh, double dVolume) {
    const double dShare =
        dVolume / static_cast<double>(std::int64_t{nHigh} - nLow + 1);
    for (std::int64_t p = nLow; p <= nHigh; ++p) {
      Add(nStepEnd, static_cast<int>(p), dShare);
    }
  }
  // Adds the steps of `later`, of the same session in the same price unit,
  // whose rows were read after this one's.
  void Merge(const DevelopingSteps &later);
  // Multiplies every price by nFactor (the unit became finer); the caller
  // has checked that they fit.
  void Scale(std::int64_t nFactor);

  bool Empty() const { return m_steps.empty(); }
  // The steps by their end, in time order.
  const std::map<Instant, Prices> &Steps() const { return m_steps; }
  void Clear();

private:
  std::map<Instant, Prices> m_steps;
  Prices *m_pLast = nullptr; // the step Add added to last
  Instant m_nLastEnd = 0;
  Prices::iterator m_itLast; // of *m_pLast: the price Add added to last
};

// The developing levels of `steps`: their prices added step by step, in
// time order, to a profile of rows of nTicksPerRow ticks laid as the
// session's own rows of that height are, and the point of control and value
// area read at each step's end (none before the rows hold volume). On the
// session's row height the last point is the session's own point of control
// and value area. Throws Failure (bad input) naming `sessionName` when the
// rows would number more than the library lays out.
std::vector<DevelopingPoint> WalkSteps(const DevelopingSteps &steps,
                                       int nTicksPerRow, double dShare,
                                       ValueAreaStep step, ValueAreaTie tie,
                                       const std::string &sessionName);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_DEVELOPING_STEPS_H
