#ifndef VOLPROFILE_TOOLS_COMMAND_RUN_H
#define VOLPROFILE_TOOLS_COMMAND_RUN_H

#include "options.h"
#include "profile_builder.h"

#include <string>

namespace volprofile {
namespace cli {

// Runs the tool: reads the inputs and saved profiles, builds the profile,
// renders it and writes the outputs. Prints any failure on standard error
// and returns the exit status (ExitStatus).
int Run(const Options &options);

// Reads one CSV input ("-": standard input, which stays open) into builder
// as a run does: by the parallel reader on nThreads threads where it can,
// else row by row (bRouteRows: rows go to sessions, windows or symbols).
// Shared with the Python module, so that both read a file the same way.
// bOnlyInput: no other input or saved profile comes into the profile (then
// bars spread without --tick-size are read in parallel too). Throws
// Failure.
void ReadInput(ProfileBuilder &builder, const BuildOptions &build,
               int nThreads, bool bRouteRows, const std::string &path,
               bool bOnlyInput = false);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_RUN_H
