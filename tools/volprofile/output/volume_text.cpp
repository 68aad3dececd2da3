// The two ways the renderers write a volume.
#include "render.h"

#include <fmt/format.h>

#include <cmath>

namespace volprofile {
namespace cli {

std::string ExactVolume(double dVolume) { return fmt::format("{}", dVolume); }

std::string ReadableVolume(double dVolume) {
  if (dVolume == std::floor(dVolume) && std::fabs(dVolume) < 1e15) {
    std::string digits = fmt::format("{:.0f}", dVolume);
    const std::size_t nFirst = digits[0] == '-' ? 1 : 0;
    for (std::size_t i = digits.size(); i > nFirst + 3; i -= 3) {
      digits.insert(i - 3, 1, ',');
    }
    return digits;
  }
  return fmt::format("{:.2f}", dVolume);
}

} // namespace cli
} // namespace volprofile
