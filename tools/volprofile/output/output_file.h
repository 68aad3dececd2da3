#ifndef VOLPROFILE_TOOLS_OUTPUT_OUTPUT_FILE_H
#define VOLPROFILE_TOOLS_OUTPUT_OUTPUT_FILE_H

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// One output of a run, rendered whole before anything is written.
struct RenderedOutput {
  std::string path; // empty: standard output
  std::string content;
};

// Writes the outputs of a run that has succeeded, so that a failure (of the
// run, or of one output) leaves no output file changed:
// 1. every plain file is written to a temporary file beside it (written
//    whole, synced and closed);
// 2. standard output, descriptors and devices are written, in order, and
//    the descriptors (but standard error) closed, which checks them too;
// 3. the temporary files are renamed over their files, in order.
// Throws Failure (cannot write) when any byte is not written; the temporary
// files are then removed. What each kind of path means:
// - A symbolic link keeps pointing at the new file.
// - A replaced file's permissions (and owner, where allowed) are kept. A file
//   with more than one hard link is refused, since renaming over one name
//   would split it from the others.
// - A device or pipe (/dev/null, a FIFO) is written directly, since it
//   cannot hold a partial file.
// - A path that names a standard stream or a descriptor (/dev/stdout,
//   /dev/fd/3, /proc/self/fd/3) is written through that descriptor, in place,
//   as the shell opened it (appending after >>).
void WriteOutputs(const std::vector<RenderedOutput> &outputs);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_OUTPUT_FILE_H
