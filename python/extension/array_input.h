#ifndef VOLPROFILE_PYTHON_EXTENSION_ARRAY_INPUT_H
#define VOLPROFILE_PYTHON_EXTENSION_ARRAY_INPUT_H

// Turning numeric arrays into the ticks and volumes a profile takes, with
// the first bad element found. Runs without the interpreter: the bindings
// call it with the GIL released and word the error afterwards.

#include "decimal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace volprofile {
namespace python {

// A one-dimensional, contiguous numeric array: kind 'i', 'u' or 'f' as
// numpy names them, and the element size in bytes.
struct NumericView {
  const void *m_pData = nullptr;
  char m_cKind = 0;
  int m_nItemSize = 0;
  std::size_t m_nCount = 0;
  // Integers that are ticks of the unit already, not prices.
  bool m_bTicks = false;
};

enum class InputProblem {
  kNone,
  kNotANumber, // a NaN
  kOffGrid,    // a price that is not a whole number of ticks
  kOutOfRange, // a price beyond 32-bit ticks, a volume beyond 64-bit units
  kNegative,   // a negative volume
  kInfinite,   // an infinite volume
  kNotWhole,   // a volume that is not a whole number of volume units
  kHighBelowLow,
  kPriceOutsideBar,
  kSpreadTooWide
};

// The first problem found, at index m_nIndex.
struct InputError {
  InputProblem m_problem = InputProblem::kNone;
  std::size_t m_nIndex = 0;
  explicit operator bool() const { return m_problem != InputProblem::kNone; }
};

// Each function converts the elements begin to end - 1 (a part of the
// array, so that parts can run on threads) into out[0] to
// out[end - begin - 1], and returns the first problem, with its index in the
// whole array.

// Prices as ticks of `unit` into pTicks. A price is a price whatever its
// type: an integer must be a whole number of ticks exactly, a float the
// double (or float) nearest to one. Integers of a view marked m_bTicks are
// ticks already (they must fit 32 bits).
InputError ToTicks(const NumericView &prices, const cli::Decimal &unit,
                   std::int32_t *pTicks, std::size_t begin, std::size_t end);

// What a scan of plain volumes found besides problems.
struct VolumeSummary {
  // Every volume a whole number below 2^52 / (the array's length), so that
  // any sum of them is exact in a double.
  bool m_bWhole = true;
};

// Checks that volumes are finite and non-negative. Converts them into
// pConverted too, unless it is null or the array holds doubles.
InputError ToPlainVolumes(const NumericView &volumes, double *pConverted,
                          std::size_t begin, std::size_t end,
                          VolumeSummary &summary);

// The sum of all volumes as doubles (NaN when one is NaN): more than half
// the largest double means that sums of them may overflow.
double VolumeSum(const NumericView &volumes);

// Volumes as whole numbers of 10^-nDecimals units into pUnits.
InputError ToScaledVolumes(const NumericView &volumes, int nDecimals,
                           std::int64_t *pUnits, std::size_t begin,
                           std::size_t end);

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_ARRAY_INPUT_H
