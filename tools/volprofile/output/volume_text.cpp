// The two ways the renderers write a volume.
#include "render.h"

#include <fmt/format.h>

#include <cmath>

namespace volprofile {
namespace cli {

std::string ExactVolume(double dVolume) { return fmt::format("{}", dVolume); }

std::string ReadableVolume(double dVolume, int nDecimals) {
  if (!std::isfinite(dVolume) || std::fabs(dVolume) >= 1e18) {
    return fmt::format("{}", dVolume);
  }
  std::string digits = fmt::format("{:.{}f}", dVolume, nDecimals);
  if (digits == fmt::format("-{:.{}f}", 0.0, nDecimals)) {
    digits.erase(0, 1); // a volume rounded to zero is not negative
  }
  const std::size_t nFirst = digits[0] == '-' ? 1 : 0;
  const std::size_t nPoint = digits.find('.');
  for (std::size_t i = nPoint == std::string::npos ? digits.size() : nPoint;
       i > nFirst + 3; i -= 3) {
    digits.insert(i - 3, 1, ',');
  }
  return digits;
}

} // namespace cli
} // namespace volprofile
