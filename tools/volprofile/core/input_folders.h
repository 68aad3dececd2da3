#ifndef VOLPROFILE_TOOLS_CORE_INPUT_FOLDERS_H
#define VOLPROFILE_TOOLS_CORE_INPUT_FOLDERS_H

#include <string>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

// The inputs with each folder among them replaced by the files of its tree,
// in the order of their paths (byte by byte), as a partitioned store is laid
// out (date=2026-01-05/part-0.parquet); names starting with '.' or '_' (a
// writer's metadata and marks such as _SUCCESS) are left out, files and
// folders alike. Other inputs stay as they are. Throws Failure (cannot open)
// for a folder that cannot be listed or holds no file.
std::vector<std::string> ExpandFolders(const std::vector<std::string> &inputs);

// The partition columns of a file's path: each folder of it named
// `key=value`, from the outermost, with %XX escapes of the value decoded.
std::vector<std::pair<std::string, std::string>>
PartitionColumns(const std::string &path);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_INPUT_FOLDERS_H
