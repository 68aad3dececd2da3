#ifndef VOLPROFILE_PYTHON_EXTENSION_TICK_FEED_H
#define VOLPROFILE_PYTHON_EXTENSION_TICK_FEED_H

// Adding arrays of ticks to a profile: checked, converted in chunks that
// stay in the cache, and, where the sums are exact, in parts on threads.

#include "array_input.h"
#include "profile.h"

namespace volprofile {
namespace python {

// The first problem of the input and whether it lies in the volumes.
struct FeedProblem {
  InputError m_error;
  bool m_bInVolumes = false;
  explicit operator bool() const { return static_cast<bool>(m_error); }
};

// Adds prices[i], volumes[i] for every i, in order, using up to nParts
// threads. Where the sums are exact in any grouping (a scaled profile, or
// whole volumes below 2^52 / count) the input is added in parts and merged
// in order; otherwise one by one. The levels are bit for bit those of
// adding the ticks one by one either way. Returns the first problem, with
// nothing added. Raises MemoryFailure; then only a profile that had levels
// and takes fractional volumes may keep the ticks before the failure.
FeedProblem AddTickArrays(Profile &profile, const NumericView &prices,
                          const NumericView &volumes, int nParts);

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_TICK_FEED_H
