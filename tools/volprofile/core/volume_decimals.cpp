// How many decimals the input's volumes carry.
#include "volume_decimals.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace volprofile {
namespace cli {

int VolumeTextDecimals(std::string_view text) {
  const std::size_t nExponent = text.find_first_of("eE");
  // Without an exponent nExponent is npos, and substr then takes the whole text.
  const std::string_view mantissa = text.substr(0, nExponent);
  const std::size_t nPoint = mantissa.find('.');
  long nDecimals = nPoint == std::string_view::npos
                       ? 0
                       : static_cast<long>(mantissa.size() - nPoint - 1);
  if (nExponent != std::string_view::npos) {
    std::string_view exponent = text.substr(nExponent + 1);
    // std::from_chars refuses a '+', which would make "e+3" count as no exponent.
    if (!exponent.empty() && exponent.front() == '+') {
      exponent.remove_prefix(1);
    }
    long nPower = 0;
    const auto [pEnd, error] = std::from_chars(
        exponent.data(), exponent.data() + exponent.size(), nPower);
    // An exponent that is malformed or too big for a long counts as 0, leaving the mantissa's
    // decimals.
    if (error != std::errc() || pEnd != exponent.data() + exponent.size()) {
      nPower = 0;
    }
    // Clamped first, so that a huge exponent cannot overflow the difference.
    nDecimals -= std::clamp(nPower, -1000L, 1000L);
  }
  // "1.25e-1" has 2 decimals and power -1, giving 3; "1.5e3" comes to -2 and is raised to 0, and
  // "1e-9" is cut from 9 to 6.
  return static_cast<int>(std::clamp(nDecimals, 0L, long{kMaxVolumeDecimals}));
}

int VolumeValueDecimals(double dVolume) {
  return dVolume == std::floor(dVolume) ? 0 : 2;
}

} // namespace cli
} // namespace volprofile
