#ifndef VOLPROFILE_TOOLS_COMMAND_RUN_H
#define VOLPROFILE_TOOLS_COMMAND_RUN_H

#include "options.h"

namespace volprofile {
namespace cli {

// Runs the tool: reads the inputs and saved profiles, builds the profile,
// renders it and writes the outputs. Prints any failure on standard error
// and returns the exit status (ExitStatus).
int Run(const Options &options);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_RUN_H
