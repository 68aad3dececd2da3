// Rows as CSV for programs: each row's label, its high and low edges, its
// volume (the shortest text that reads back as the same double) and marks.
#include "render.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

std::string RenderCsv(const Report &report) {
  fmt::memory_buffer out;
  fmt::format_to(std::back_inserter(out),
                 "price,high,low,volume,point_of_control,value_area\n");
  for (std::size_t i = 0; i < report.m_rows.size(); ++i) {
    const ReportRow &row = report.m_rows[i];
    const int nIndex = static_cast<int>(i);
    fmt::format_to(std::back_inserter(out), "{},{},{},{},{},{}\n",
                   report.Price(row.m_nLabel), report.Price(row.m_nHigh),
                   report.Price(row.m_nLow), ExactVolume(row.m_dVolume),
                   nIndex == report.m_area.m_nPointOfControl ? 1 : 0,
                   report.InArea(nIndex) ? 1 : 0);
  }
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
