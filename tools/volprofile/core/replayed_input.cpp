// A stream's taken start given back in front of its rest.
#include "replayed_input.h"

#include <algorithm>
#include <cstring>
#include <sys/types.h>

namespace volprofile {
namespace cli {

std::FILE *ReplayedInput::AsFile() {
  cookie_io_functions_t functions{};
  functions.read = [](void *pCookie, char *pOut, std::size_t nMax) -> ssize_t {
    auto *pInput = static_cast<ReplayedInput *>(pCookie);
    if (pInput->m_nPrefixUsed < pInput->m_prefix.size()) {
      const std::size_t n =
          std::min(nMax, pInput->m_prefix.size() - pInput->m_nPrefixUsed);
      std::memcpy(pOut, pInput->m_prefix.data() + pInput->m_nPrefixUsed, n);
      pInput->m_nPrefixUsed += n;
      return static_cast<ssize_t>(n);
    }
    try {
      return static_cast<ssize_t>(pInput->m_rest.Read(pOut, nMax));
    } catch (...) {
      // No exception may cross the C library.
      pInput->m_failure = std::current_exception();
      return -1;
    }
  };
  return ::fopencookie(this, "r", functions);
}

} // namespace cli
} // namespace volprofile
