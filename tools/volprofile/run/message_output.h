#ifndef VOLPROFILE_TOOLS_RUN_MESSAGE_OUTPUT_H
#define VOLPROFILE_TOOLS_RUN_MESSAGE_OUTPUT_H

#include <string_view>

namespace volprofile {
namespace cli {

// Writes `text` to standard error as TerminalText shows it (control
// characters but line feeds escaped), as much of it as the stream takes. A
// closed or full standard error is ignored: a message that cannot be shown
// must never change what the run does or its exit status.
void PrintMessage(std::string_view text);

// Writes `codes` to standard error as they are, as PrintMessage writes: the
// progress bar's own control sequences, around text made TerminalText.
void PrintControlCodes(std::string_view codes);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens later takes a standard stream's number (and receives
// messages or the output meant for that stream). It is opened the wrong way
// round for the stream (read-only for 1 and 2, write-only for 0), so that
// using a closed stream still fails as it would have.
void KeepStandardDescriptorsTaken();

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_RUN_MESSAGE_OUTPUT_H
