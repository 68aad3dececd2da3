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
};

enum class InputProblem {
  kNone,
  kNotANumber,  // a NaN
  kOffGrid,     // a price that is not a whole number of ticks
  kOutOfRange,  // a price beyond 32-bit ticks, a volume beyond 64-bit units
  kNegative,    // a negative volume
  kInfinite,    // an infinite volume
  kNotWhole,    // a volume that is not a whole number of volume units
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

// Prices as ticks of `unit`: integers are ticks already (they must fit 32
// bits); floats must be the double (or float) nearest to a whole number of
// ticks of the decimal unit.
InputError ToTicks(const NumericView &prices, const cli::Decimal &unit,
                   std::vector<std::int32_t> &ticks);

// Volumes as finite, non-negative doubles. Returns the data in place when the
// array holds doubles already, otherwise converts into `converted`.
InputError ToPlainVolumes(const NumericView &volumes,
                          std::vector<double> &converted,
                          const double *&pVolumes);

// Volumes as whole numbers of 10^-nDecimals units.
InputError ToScaledVolumes(const NumericView &volumes, int nDecimals,
                           std::vector<std::int64_t> &units);

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_ARRAY_INPUT_H
