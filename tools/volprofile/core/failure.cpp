// Messages that name where in the input a problem lies.
#include "failure.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

std::string AtLocation(std::string_view file, std::int64_t nLine, int nColumn,
                       std::string_view message) {
  if (nColumn > 0) {
    return fmt::format("{}:{}:{}: {}", file, nLine, nColumn, message);
  }
  return fmt::format("{}:{}: {}", file, nLine, message);
}

} // namespace cli
} // namespace volprofile
