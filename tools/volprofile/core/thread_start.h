#ifndef VOLPROFILE_TOOLS_CORE_THREAD_START_H
#define VOLPROFILE_TOOLS_CORE_THREAD_START_H

// Starting the tool's worker threads where the system may refuse one (a
// memory limit, a limit on processes, a large -j): a refusal is an answer
// the caller acts on (fewer threads, or a clear failure), never an
// exception that leaves started threads unjoined.
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

namespace internal {
// Whether the next start is refused by the test seam (counting it down).
bool ThreadStartRefused();
} // namespace internal

// Starts f on a thread of its own at the end of `threads`; false, with
// `threads` as it was, when the system cannot start one.
template <typename F>
bool TryStartThread(std::vector<std::thread> &threads, F &&f) {
  try {
    if (internal::ThreadStartRefused()) {
      // What the system's refusal raises.
      throw std::system_error(
          std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    threads.reserve(threads.size() + 1);
    threads.emplace_back(std::forward<F>(f));
    return true;
  } catch (const std::system_error &) {
    return false;
  }
}

// Test seam: the thread starts after the next nAllowed succeed are refused
// (a negative count: none is).
void RefuseThreadStartsAfter(int nAllowed);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_THREAD_START_H
