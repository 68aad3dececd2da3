#ifndef VOLPROFILE_ANALYSIS_INTERNAL_ROW_ALIGNMENT_H
#define VOLPROFILE_ANALYSIS_INTERNAL_ROW_ALIGNMENT_H

#include <cstdint>
#include <limits>

namespace volprofile {
namespace internal {

// The range a price or a row edge must stay in, widened so that the sums and
// products near its ends are computed without wrapping.
constexpr std::int64_t kLowestPrice = std::numeric_limits<int>::min();
constexpr std::int64_t kHighestPrice = std::numeric_limits<int>::max();

// a / b rounded toward negative infinity (b > 0), where C++ division rounds
// toward zero: a price below zero belongs to the row beneath it.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && a < 0) {
    --q;
  }
  return q;
}

// The low edge of the row of nTicksPerRow ticks that holds nPrice: rows start
// at the multiples of the row height.
inline std::int64_t RowStart(std::int64_t nPrice, std::int64_t nTicksPerRow) {
  return FloorDiv(nPrice, nTicksPerRow) * nTicksPerRow;
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_INTERNAL_ROW_ALIGNMENT_H
