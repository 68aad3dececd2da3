// Reading volumes, correctly rounded.
#include "volume.h"

#include <charconv>
#include <cmath>

namespace volprofile {
namespace cli {

const char *ParseVolume(std::string_view text, double &dVolume) {
  // std::from_chars accepts no leading '+'. Only one is dropped, so "++5" is still refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return "is empty";
  }
  double dValue = 0;
  const auto [pEnd, error] =
      std::from_chars(text.data(), text.data() + text.size(), dValue);
  if (error == std::errc::result_out_of_range) {
    return "is out of range";
  }
  // Parsing stops at the first character that does not fit: "12abc" reads 12 but ends early, so it
  // is refused.
  if (error != std::errc() || pEnd != text.data() + text.size()) {
    return "is not a number";
  }
  // std::from_chars also reads "inf" and "nan", and a NaN would pass the test for negatives below.
  if (!std::isfinite(dValue)) {
    return "is not finite";
  }
  if (dValue < 0) {
    return "is negative";
  }
  dVolume = dValue;
  return nullptr;
}

} // namespace cli
} // namespace volprofile
