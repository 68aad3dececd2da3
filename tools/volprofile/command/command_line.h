#ifndef VOLPROFILE_TOOLS_COMMAND_COMMAND_LINE_H
#define VOLPROFILE_TOOLS_COMMAND_COMMAND_LINE_H

#include "options.h"
#include "time_options.h"

#include <memory>
#include <optional>

namespace CLI {
class App;
}

namespace volprofile {
namespace cli {

// The command's option table, which parses into `options`: every option in
// its group, with --help, --version and the messages for mistyped options.
// The manual page and the shell completions are made from it too.
std::unique_ptr<CLI::App> MakeOptionTable(Options &options);

// Reads the command line into `options`. Returns the exit status when the
// run ends here: 0 after --help or --version, 2 for options the table refuses (the
// message is printed); nothing when the run goes on.
std::optional<int> ParseCommandLine(int argc, const char *const *argv,
                                    Options &options);

// Adds the options of time, sessions, instruments and developing levels to
// the option table.
void DeclareTimeOptions(CLI::App &app, TimeCommandLine &options);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_COMMAND_LINE_H
