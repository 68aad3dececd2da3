#ifndef VOLPROFILE_TOOLS_OUTPUT_OUTPUT_FILE_H
#define VOLPROFILE_TOOLS_OUTPUT_OUTPUT_FILE_H

#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// Writes `content` to `path` through a temporary file in the same folder
// that is renamed over `path` once complete, so that a failed run never
// leaves a partial file where a good one was. Throws Failure (cannot write)
// and removes the temporary file when any step fails.
// - A symbolic link keeps pointing at the new file.
// - The new file takes the replaced one's permissions (and owner, where
//   allowed). A file with more than one hard link is refused, since renaming
//   over one name would split it from the others.
// - A device or pipe (/dev/null, a FIFO) is written directly, since it
//   cannot hold a partial file.
// - A path that names a standard stream or a descriptor (/dev/stdout,
//   /dev/fd/3, /proc/self/fd/3) is written through that descriptor, in place,
//   as the shell opened it.
void WriteFileAtomically(const std::string &path, std::string_view content);

// Writes all of `content` to standard output, unbuffered; throws Failure
// (cannot write) when any byte is not written.
void WriteStandardOutput(std::string_view content);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_OUTPUT_FILE_H
