#ifndef VOLPROFILE_TOOLS_OUTPUT_TEXT_ESCAPE_H
#define VOLPROFILE_TOOLS_OUTPUT_TEXT_ESCAPE_H

#include <string>

namespace volprofile {
namespace cli {

// Text from outside (file names in the title) made safe for the documents
// the tool writes. Bytes that are not valid UTF-8 become U+FFFD.

// A JSON string, quotes included, written by nlohmann-json: quotes,
// backslashes and control characters escaped.
std::string JsonQuoted(const std::string &text);

// Text for an XML element or attribute: & < > " ' as entities, and the
// control characters XML 1.0 does not allow (all below 0x20 but tab, line
// feed and carriage return) as U+FFFD.
std::string XmlEscaped(const std::string &text);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_TEXT_ESCAPE_H
