#ifndef VOLPROFILE_TOOLS_OUTPUT_INTERRUPT_CLEANUP_H
#define VOLPROFILE_TOOLS_OUTPUT_INTERRUPT_CLEANUP_H

#include <string>

namespace volprofile {
namespace cli {

// Temporary files that SIGINT, SIGTERM, SIGHUP or SIGPIPE remove before the
// tool dies of the signal (by its default action, so that the parent sees it).
// The paths are kept in a fixed table that the handler reads and unlinks
// without allocating; a signal the tool was started with ignored stays
// ignored. Each call blocks those signals while it changes the table.

// Creates a new file from `pattern` (ending in XXXXXX) with mkstemp and
// registers it. Returns its descriptor and sets `slot` and `name`, or -1
// with errno set (ENAMETOOLONG for a pattern the table cannot hold).
int CreateRegisteredTemporary(const std::string &pattern, int &slot,
                              std::string &name);

// Renames the registered file over `target` and forgets it; false with
// errno set when the rename fails (the file is still registered).
bool RenameRegisteredTemporary(int slot, const std::string &target);

// Removes the registered file and forgets it.
void RemoveRegisteredTemporary(int slot);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_INTERRUPT_CLEANUP_H
