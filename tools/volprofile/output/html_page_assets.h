#ifndef VOLPROFILE_TOOLS_OUTPUT_HTML_PAGE_ASSETS_H
#define VOLPROFILE_TOOLS_OUTPUT_HTML_PAGE_ASSETS_H

#include <cstddef>

namespace volprofile {
namespace cli {

// The report page as built from output/html/ (report.html with report.css
// and report.js inline): defined in a source that the build generates. It
// holds the marks @VOLPROFILE_TITLE@ and @VOLPROFILE_DATA@, once each.
extern const char kHtmlPage[];
extern const std::size_t kHtmlPageSize;

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_HTML_PAGE_ASSETS_H
