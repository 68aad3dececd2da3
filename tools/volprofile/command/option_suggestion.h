#ifndef VOLPROFILE_TOOLS_COMMAND_OPTION_SUGGESTION_H
#define VOLPROFILE_TOOLS_COMMAND_OPTION_SUGGESTION_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// The options of `app` nearest to a mistyped one (`--sesion`, or
// `--sesion=day`): those fewest edits away (a letter added, dropped,
// changed, or two neighbours swapped), when that is few enough for a typing
// slip: a third of the name, at least 1 and at most 3. Empty when none is near.
std::vector<std::string> NearestOptions(const CLI::App &app,
                                        const std::string &typed);

// CLI11's message for a parse error, with "did you mean --session?" after an
// argument that is not an option of `app` but near one.
std::string ParseFailureMessage(const CLI::App *app, const CLI::Error &error);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_OPTION_SUGGESTION_H
