#ifndef VOLPROFILE_TOOLS_OUTPUT_PRICE_AXIS_SVG_H
#define VOLPROFILE_TOOLS_OUTPUT_PRICE_AXIS_SVG_H

#include "decimal.h"

#include <cstdint>
#include <string>

namespace volprofile {
namespace cli {

// The parts that the pictures of sessions side by side (volume and TPO)
// share: the document's start and the price axis they draw on.

// A linear price axis, the highest price on top: ticks [m_nBottom, m_nTop)
// over m_dHeight pixels from y m_dTop down.
struct PriceAxis {
  std::int64_t m_nBottom = 0; // the lowest tick drawn
  std::int64_t m_nTop = 1;    // one past the highest
  double m_dTop = 0;          // the y of m_nTop
  double m_dHeight = 1;

  // The y of a tick's lower edge.
  double Y(std::int64_t nTick) const {
    return m_dTop + static_cast<double>(m_nTop - nTick) /
                        static_cast<double>(m_nTop - m_nBottom) * m_dHeight;
  }
};

// The <svg> element of a picture dWidth by dHeight pixels (sans-serif, 11
// pixels) and its white background.
std::string SvgStart(double dWidth, double dHeight);

// The price labels and their grid lines from x dFrom to dTo, the labels
// right-aligned before dFrom: every 1, 2 or 5 times a power of ten ticks,
// about ten of them over the axis.
std::string PriceGrid(const PriceAxis &axis, double dFrom, double dTo,
                      const Decimal &unit);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_PRICE_AXIS_SVG_H
