// Levels as CSV for programs.
#include "render.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

std::string RenderCsv(const Report &report) {
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out),
                 "price,high,low,volume,point_of_control,value_area\n");
  for (std::size_t i = 0; i < report.m_levels.size(); ++i) {
    const CSession &level = report.m_levels[i];
    const int nIndex = static_cast<int>(i);
    fmt::format_to(std::back_inserter(out), "{},{},{},{},{},{}\n",
                   report.Price(level.m_nPrice), report.Price(level.m_nHigh),
                   report.Price(level.m_nLow), ExactVolume(level.m_dVolume),
                   nIndex == report.m_area.m_nPointOfControl ? 1 : 0,
                   report.InArea(nIndex) ? 1 : 0);
  }
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
