#ifndef VOLPROFILE_TOOLS_MANUAL_SHELL_COMPLETION_H
#define VOLPROFILE_TOOLS_MANUAL_SHELL_COMPLETION_H

#include <CLI/CLI.hpp>

#include <string>

namespace volprofile {
namespace cli {

// Completion scripts made from the option table: after a dash every option
// name, after an option with choices its choices, after one that takes a
// file (and where no option waits for a value) file names, and nothing after
// one that takes another value.

// For bash: defines _volprofile and binds it to volprofile with complete.
std::string BashCompletion(const CLI::App &app);

// For zsh: a #compdef file of _arguments entries (install as
// _volprofile on the fpath).
std::string ZshCompletion(const CLI::App &app);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_MANUAL_SHELL_COMPLETION_H
