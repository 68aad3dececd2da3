#ifndef VOLPROFILE_TOOLS_COMMAND_VERSION_TEXT_H
#define VOLPROFILE_TOOLS_COMMAND_VERSION_TEXT_H

#include <string>

namespace volprofile {
namespace cli {

// What --version prints: the command's version and that of the library it
// runs with, then what it reads compressed input with, the time-zone
// database it uses and the compiler it was built by, a line each.
std::string VersionText();

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_VERSION_TEXT_H
