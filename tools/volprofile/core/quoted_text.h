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

// Text as it may reach a terminal whole (a message, a heading): escaped as
// Printable escapes, but for line feeds, which end its lines, and of any
// length. Whatever the tool prints on standard error goes through it, so
// that no option value, file name or field can send the terminal a control
// sequence.
std::string TerminalText(std::string_view text);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_QUOTED_TEXT_H
