#ifndef VOLPROFILE_TOOLS_OUTPUT_HTML_OUTPUT_H
#define VOLPROFILE_TOOLS_OUTPUT_HTML_OUTPUT_H

#include <string>

namespace volprofile {
namespace cli {

// The report page (--html): one self-contained HTML file, its style and
// script inline, that draws the JSON document `json` (what --format json
// writes) in the browser. `title` names the page; both may hold any text
// from the inputs.
std::string RenderHtml(const std::string &json, const std::string &title);

// `json` made safe inside a <script type="application/json"> element: every
// < > & and the line separators U+2028 and U+2029 as \u escapes, so that no
// text in it can end the element or open a comment, whatever its strings
// hold. JSON allows those characters only inside strings, where the escapes
// read back as the same characters.
std::string JsonForScriptElement(const std::string &json);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_HTML_OUTPUT_H
