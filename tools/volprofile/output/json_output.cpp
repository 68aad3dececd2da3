// The profile and its analysis as one JSON document. Prices are written as
// JSON numbers in their exact decimal text.
#include "render.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

namespace {

std::string JsonString(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      quoted += fmt::format("\\u{:04x}", u);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

} // namespace

std::string RenderJson(const Report &report) {
  const CValueArea &area = report.m_area;
  const CSession &poc =
      report.m_levels[static_cast<std::size_t>(area.m_nPointOfControl)];
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "{{\n  \"title\": {},\n  \"tick_size\": {},\n",
                 JsonString(report.m_title), FormatDecimal(report.m_unit));
  fmt::format_to(to, "  \"total_volume\": {},\n",
                 ExactVolume(area.m_dTotalVolume));
  fmt::format_to(to,
                 "  \"point_of_control\": {{\"index\": {}, \"price\": {}, "
                 "\"volume\": {}}},\n",
                 area.m_nPointOfControl, report.Price(poc.m_nPrice),
                 ExactVolume(poc.m_dVolume));
  fmt::format_to(
      to,
      "  \"value_area\": {{\"share\": {}, \"low\": {}, \"high\": {}, "
      "\"first_index\": {}, \"last_index\": {}, \"levels\": {}, "
      "\"volume\": {}}},\n",
      ExactVolume(report.m_dShare), report.Price(area.m_nLowPrice),
      report.Price(area.m_nHighPrice), area.m_nFirst, area.m_nLast,
      area.GetLevelCount(), ExactVolume(area.m_dVolume));
  fmt::format_to(to, "  \"levels\": [\n");
  for (std::size_t i = 0; i < report.m_levels.size(); ++i) {
    const CSession &level = report.m_levels[i];
    fmt::format_to(to,
                   "    {{\"price\": {}, \"high\": {}, \"low\": {}, "
                   "\"volume\": {}}}{}\n",
                   report.Price(level.m_nPrice), report.Price(level.m_nHigh),
                   report.Price(level.m_nLow), ExactVolume(level.m_dVolume),
                   i + 1 < report.m_levels.size() ? "," : "");
  }
  fmt::format_to(to, "  ]\n}}\n");
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
