#ifndef VOLPROFILE_TOOLS_TIME_DEVELOPING_STEPS_H
#define VOLPROFILE_TOOLS_TIME_DEVELOPING_STEPS_H

#include "instant.h"

#include <cstdint>
#include <iterator>
#include <map>

namespace volprofile {
namespace cli {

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

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_DEVELOPING_STEPS_H
