#ifndef VOLPROFILE_PYTHON_EXTENSION_DENSE_TICKS_H
#define VOLPROFILE_PYTHON_EXTENSION_DENSE_TICKS_H

// Summing ticks of a plain profile by price in a dense window of consecutive
// prices, like numpy's bincount: one addition per tick, no search for the
// level. A level accumulator fed the same ticks in the same order gets the
// same levels bit for bit:
// - every slot starts at -0.0, and -0.0 + v is v for every v (+0.0 included),
//   so a slot's sum is the accumulator's sum of its price's volumes in input
//   order; a -0.0 volume itself is refused, so that a slot still at -0.0 is a
//   price without ticks;
// - while the volumes are whole numbers below 2^52 / (the input's length),
//   every sum of them is exact, so ticks go round-robin into four lanes per
//   price, which breaks the chain of additions to one slot when neighbouring
//   ticks share a price; the first fractional volume folds the lanes
//   together (exactly), and from then on one lane takes the ticks in order.

#include <volprofile/volprofile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace volprofile {
namespace python {

class DenseTickSums {
public:
  // For a part of nInputCount ticks: the window never holds more than
  // max(1024, 4 * nInputCount) prices rounded up to a power of two, nor more
  // than 262,144 (32 bytes a price, as the accumulator's own window).
  explicit DenseTickSums(std::size_t nInputCount);

  // Adds ticks pTicks[i] with volumes pVolumes[i] (checked: finite and not
  // negative), in order. bExact: every volume is a whole number below
  // 2^52 / (the input's length). Returns false, with nothing of these ticks
  // added, when a price lies beyond the largest window, a volume is -0.0,
  // or the window cannot grow; the caller then moves the sums so far into an
  // accumulator and adds the rest there.
  bool Add(const std::int32_t *pTicks, const double *pVolumes, std::size_t n,
           bool bExact);

  // Adds the sums as levels to target, in ascending order of price; target
  // must have no levels. Returns false when it cannot grow (its levels are
  // then incomplete).
  bool MoveTo(CLevelAccumulator &target) const;

private:
  static constexpr int kLanes = 4;
  bool Cover(std::int64_t nLow, std::int64_t nHigh);
  void FoldLanes();

  std::size_t m_nMostPrices;
  std::int64_t m_nBase = 0;
  std::size_t m_nPrices = 0;
  std::vector<double> m_sums; // m_nPrices * kLanes, lane-major per price
  bool m_bLanes = true;
};

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_DENSE_TICKS_H
