/*
 * Holds one process-wide count of thread starts still allowed: a negative count sets no limit, 0
 * refuses.
 */
#include "thread_start.h"

#include <atomic>

namespace volprofile {
namespace cli {

namespace {
std::atomic<int> g_nStartsAllowed{-1};
} // namespace

namespace internal {
bool ThreadStartRefused() {
  int n = g_nStartsAllowed.load(std::memory_order_relaxed);
  // A failed exchange reloads n, so racing callers cannot share one start.
  while (n > 0 && !g_nStartsAllowed.compare_exchange_weak(
                      n, n - 1, std::memory_order_relaxed)) {
  }
  return n == 0;
}
} // namespace internal

void RefuseThreadStartsAfter(int nAllowed) {
  g_nStartsAllowed.store(nAllowed < 0 ? -1 : nAllowed,
                         std::memory_order_relaxed);
}

} // namespace cli
} // namespace volprofile
