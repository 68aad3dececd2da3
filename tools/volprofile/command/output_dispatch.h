#ifndef VOLPROFILE_TOOLS_COMMAND_OUTPUT_DISPATCH_H
#define VOLPROFILE_TOOLS_COMMAND_OUTPUT_DISPATCH_H

#include "options.h"
#include "output_file.h"
#include "report_settings.h"

#include <functional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// How one report (of one profile, of sessions, or TPO) is rendered in each
// form an output can take.
struct ReportRenderers {
  std::function<std::string()> m_csv;
  std::function<std::string()> m_json; // also what the page draws
  std::function<std::string(int nWidth, bool bColours)> m_table;
  std::function<std::string()> m_svg;
};

// Appends every output the options ask for, in the order they are written:
// --save (pSaved: the saved profile's bytes, nullptr when there is none),
// --svg, --html (the page of the JSON, titled `title`), then -o (or standard
// output) in `format`; the table is as wide as --width or the terminal, in
// colours only on a terminal.
void AddOutputs(const Options &options, OutputFormat format,
                const std::string &title, const ReportRenderers &renderers,
                const std::string *pSaved,
                std::vector<RenderedOutput> &outputs);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_OUTPUT_DISPATCH_H
