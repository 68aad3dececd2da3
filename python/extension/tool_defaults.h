#ifndef VOLPROFILE_PYTHON_TOOL_DEFAULTS_H
#define VOLPROFILE_PYTHON_TOOL_DEFAULTS_H

#include "report_settings.h"

namespace volprofile {
namespace python {

// The report settings the command runs with when given no option: the
// module's own analyses (a profile's value area, its developing levels, its
// order-flow rows) take their rules from here, so that a profile gives the
// levels the command gives for the same rows.
const cli::ReportSettings &ToolReportDefaults();

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_TOOL_DEFAULTS_H
