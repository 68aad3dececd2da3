// Every output of a run written by one dispatch, whatever its report.
#include "output_dispatch.h"

#include "html_output.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace volprofile {
namespace cli {

namespace {

// The table's width: the terminal's, else COLUMNS, else 100; bounded as
// --width is, so that a wild COLUMNS cannot make a table of megabytes.
int TerminalWidth() {
  constexpr long kNarrowest = 20;
  constexpr long kWidest = 1000;
  long nWidth = 100;
  winsize size{};
  if (::isatty(STDOUT_FILENO) == 1 &&
      ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    nWidth = size.ws_col;
  } else if (const char *columns = std::getenv("COLUMNS")) {
    // strtol, unlike atoi, saturates a huge value instead of overflowing.
    char *end = nullptr;
    const long n = std::strtol(columns, &end, 10);
    if (end != columns && n > 0) {
      nWidth = n;
    }
  }
  return static_cast<int>(std::clamp(nWidth, kNarrowest, kWidest));
}

// Whether the table may colour buying and selling: only on a terminal, and
// not when NO_COLOR asks for none.
bool UseColours() {
  const char *noColour = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 &&
         (noColour == nullptr || noColour[0] == '\0');
}

} // namespace

void AddOutputs(const Options &options, OutputFormat format,
                const std::string &title, const ReportRenderers &renderers,
                const std::string *pSaved,
                std::vector<RenderedOutput> &outputs) {
  if (!options.m_save.empty() && pSaved != nullptr) {
    outputs.push_back({options.m_save, *pSaved});
  }
  if (!options.m_svg.empty()) {
    outputs.push_back({options.m_svg, renderers.m_svg()});
  }
  if (!options.m_html.empty()) {
    // The page draws the same document --format json writes.
    outputs.push_back({options.m_html, RenderHtml(renderers.m_json(), title)});
  }
  // "-" is standard output, as is no -o at all.
  const std::string output = options.m_output == "-" ? "" : options.m_output;
  if (format == OutputFormat::kCsv) {
    outputs.push_back({output, renderers.m_csv()});
  } else if (format == OutputFormat::kJson) {
    outputs.push_back({output, renderers.m_json()});
  } else {
    outputs.push_back(
        {output, renderers.m_table(options.m_nWidth > 0 ? options.m_nWidth
                                                        : TerminalWidth(),
                                   output.empty() && UseColours())});
  }
}

} // namespace cli
} // namespace volprofile
