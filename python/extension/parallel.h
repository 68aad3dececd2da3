#ifndef VOLPROFILE_PYTHON_EXTENSION_PARALLEL_H
#define VOLPROFILE_PYTHON_EXTENSION_PARALLEL_H

// Splitting a loop over an array into consecutive parts on threads.

#include <cstddef>
#include <thread>
#include <vector>

namespace volprofile {
namespace python {

// The first index of part nPart of nParts consecutive, nearly equal parts.
inline std::size_t PartBegin(std::size_t nCount, int nParts, int nPart) {
  return nCount / static_cast<std::size_t>(nParts) *
             static_cast<std::size_t>(nPart) +
         std::min(nCount % static_cast<std::size_t>(nParts),
                  static_cast<std::size_t>(nPart));
}

// Calls f(part, begin, end) for each part, part 0 on the calling thread and
// the others on threads of their own, and returns when all are done. f must
// not throw.
template <class F> void RunInParts(std::size_t nCount, int nParts, F &&f) {
  std::vector<std::thread> threads;
  try {
    for (int nPart = 1; nPart < nParts; ++nPart) {
      threads.emplace_back([&f, nCount, nParts, nPart] {
        f(nPart, PartBegin(nCount, nParts, nPart),
          PartBegin(nCount, nParts, nPart + 1));
      });
    }
  } catch (...) {
    for (std::thread &thread : threads) {
      thread.join();
    }
    throw;
  }
  f(0, std::size_t{0}, PartBegin(nCount, nParts, 1));
  for (std::thread &thread : threads) {
    thread.join();
  }
}

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_PARALLEL_H
