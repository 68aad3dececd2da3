// The profile and its analysis as one JSON document. Prices are written as
// JSON numbers in their exact decimal text, volumes as the shortest text
// that reads back as the same double, strings by nlohmann-json.
#include "render.h"
#include "text_escape.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

std::string RenderJson(const Report &report) {
  const CValueArea &area = report.m_area;
  const ReportRow &poc = report.PointOfControl();
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{{\n  \"title\": {},\n  \"tick_size\": {},\n",
                 JsonQuoted(report.m_title), FormatDecimal(report.m_unit));
  fmt::format_to(to, "  \"total_volume\": {},\n",
                 ExactVolume(report.m_dTotalVolume));
  // Rows of equal height name their height; folded ones do not have one.
  const std::string height = report.m_nTicksPerRow > 0
                                 ? std::to_string(report.m_nTicksPerRow)
                                 : std::string("null");
  fmt::format_to(to,
                 "  \"rows\": {{\"count\": {}, \"ticks_per_row\": {}, "
                 "\"folded\": {}}},\n",
                 report.m_rows.size(), height,
                 report.m_nTicksPerRow > 0 ? "false" : "true");
  fmt::format_to(to,
                 "  \"point_of_control\": {{\"index\": {}, \"price\": {}, "
                 "\"low\": {}, \"high\": {}, \"volume\": {}}},\n",
                 area.m_nPointOfControl, report.Price(poc.m_nLabel),
                 report.Price(poc.m_nLow), report.Price(poc.m_nHigh),
                 ExactVolume(poc.m_dVolume));
  const ReportRow &first =
      report.m_rows[static_cast<std::size_t>(area.m_nFirst)];
  const ReportRow &last = report.m_rows[static_cast<std::size_t>(area.m_nLast)];
  fmt::format_to(
      to,
      "  \"value_area\": {{\"share\": {}, \"low\": {}, \"high\": {}, "
      "\"low_label\": {}, \"high_label\": {}, "
      "\"first_index\": {}, \"last_index\": {}, \"levels\": {}, "
      "\"volume\": {}}},\n",
      ExactVolume(report.m_dShare), report.Price(report.m_nAreaLow),
      report.Price(report.m_nAreaHigh), report.Price(first.m_nLabel),
      report.Price(last.m_nLabel), area.m_nFirst, area.m_nLast,
      area.GetLevelCount(), ExactVolume(area.m_dVolume));
  fmt::format_to(to, "  \"levels\": [\n");
  for (std::size_t i = 0; i < report.m_rows.size(); ++i) {
    const ReportRow &row = report.m_rows[i];
    fmt::format_to(to,
                   "    {{\"price\": {}, \"high\": {}, \"low\": {}, "
                   "\"volume\": {}}}{}\n",
                   report.Price(row.m_nLabel), report.Price(row.m_nHigh),
                   report.Price(row.m_nLow), ExactVolume(row.m_dVolume),
                   i + 1 < report.m_rows.size() ? "," : "");
  }
  fmt::format_to(to, "  ]\n}}\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
