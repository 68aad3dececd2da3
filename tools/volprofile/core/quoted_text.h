#ifndef VOLPROFILE_TOOLS_CORE_QUOTED_TEXT_H
#define VOLPROFILE_TOOLS_CORE_QUOTED_TEXT_H

#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// The most characters of input a message shows.
constexpr int kShownCharacters = 40;

// Input text as a message may show it on a terminal: its first
// kShownCharacters characters, then "..." when there are more; control
// characters (C0, DEL and C1) and bytes that are not valid UTF-8 are shown as
// \xNN, each counting as one character. Valid UTF-8 otherwise passes as it is.
std::string Printable(std::string_view text);

// Printable(text) in double quotes, for a field or name read from the input.
std::string Quoted(std::string_view text);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_QUOTED_TEXT_H
