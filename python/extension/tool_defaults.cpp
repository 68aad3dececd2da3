/*
 * Builds the command's settings from an empty set of options once, on the first call, and returns
 * that same constant object afterwards.
 */
#include "tool_defaults.h"

#include <stdexcept>

namespace volprofile {
namespace python {

const cli::ReportSettings &ToolReportDefaults() {
  static const cli::ReportSettings defaults = [] {
    cli::ReportSettings settings;
    if (cli::MakeReportSettings(cli::Options{}, settings)) {
      throw std::logic_error("the command's default settings are refused");
    }
    return settings;
  }();
  return defaults;
}

} // namespace python
} // namespace volprofile
