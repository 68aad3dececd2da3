// The document's start and the price axis of the pictures of sessions.
#include "price_axis_svg.h"

#include <fmt/format.h>

#include <climits>
#include <iterator>

namespace volprofile {
namespace cli {

namespace {

// Price labels every 1, 2 or 5 times a power of ten ticks, about ten of
// them over the range.
std::int64_t LabelStep(std::int64_t nRange) {
  std::int64_t nPower = 1;
  for (;;) {
    for (std::int64_t n : {1, 2, 5}) {
      if (n * nPower * 10 >= nRange || nPower > INT64_MAX / 100) {
        return n * nPower;
      }
    }
    nPower *= 10;
  }
}

} // namespace

std::string SvgStart(double dWidth, double dHeight) {
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.0f}\" "
      "height=\"{:.0f}\" viewBox=\"0 0 {:.0f} {:.0f}\" "
      "font-family=\"sans-serif\" font-size=\"11\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n",
      dWidth, dHeight, dWidth, dHeight);
}

std::string PriceGrid(const PriceAxis &axis, double dFrom, double dTo,
                      const Decimal &unit) {
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  const std::int64_t nStep = LabelStep(axis.m_nTop - axis.m_nBottom);
  std::int64_t nLabel = axis.m_nBottom - axis.m_nBottom % nStep;
  if (nLabel < axis.m_nBottom) {
    nLabel += nStep;
  }
  for (; nLabel <= axis.m_nTop; nLabel += nStep) {
    const double dY = axis.Y(nLabel);
    fmt::format_to(to,
                   "<line x1=\"{:.0f}\" y1=\"{:.1f}\" x2=\"{:.0f}\" "
                   "y2=\"{:.1f}\" stroke=\"#eeeeee\"/>\n"
                   "<text x=\"{:.0f}\" y=\"{:.1f}\" text-anchor=\"end\">{}"
                   "</text>\n",
                   dFrom, dY, dTo, dY, dFrom - 6, dY + 4,
                   FormatTicks(static_cast<int>(nLabel), unit));
  }
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
