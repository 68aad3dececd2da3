#ifndef VOLPROFILE_TOOLS_CORE_INPUT_KIND_H
#define VOLPROFILE_TOOLS_CORE_INPUT_KIND_H

#include <string_view>

namespace volprofile {
namespace cli {

// What an input that is not CSV text is, told from its first bytes: "gzip-
// compressed", "zstd-compressed", "xz-compressed", "bzip2-compressed", "a zip
// archive", a Parquet file (from a pipe or cut short), or "binary (it
// holds NUL bytes)"; nullptr for anything else.
// `start` is the input's beginning (its first line will do: every signature
// checked lies within it, and a NUL byte in it is enough).
const char *NonTextInputKind(std::string_view start);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_INPUT_KIND_H
