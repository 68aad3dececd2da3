#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_EXCHANGE_PASSES_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_EXCHANGE_PASSES_H

namespace volprofile {
namespace internal {

// Runs the passes of an adjacent-exchange sort over n positions: pass i
// (1 to n - 1) applies pairStep(k) to k = 0 .. n - 1 - i in ascending order.
// pairStep returns whether it changed anything. A pass that changes nothing
// ends the sort: every later pass would look at a subset of the same pairs in
// the same state, and change nothing either.
template <class PairStep> void RunExchangePasses(int n, PairStep pairStep) {
  for (int pass = 1; pass < n; ++pass) {
    bool changed = false;
    const int last = n - 1 - pass;
    for (int k = 0; k <= last; ++k) {
      if (pairStep(k)) {
        changed = true;
      }
    }
    if (!changed) {
      return;
    }
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_EXCHANGE_PASSES_H
