// Folders of inputs, as partitioned stores lay them out.
#include "input_folders.h"

#include "failure.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace volprofile {
namespace cli {

namespace {

namespace fs = std::filesystem;

// Tests only the last component of a path. AddFiles calls it on entries below the folder, so a
// folder named as an input is read even if its own name starts with '_'.
bool Hidden(const fs::path &path) {
  const std::string name = path.filename().string();
  return !name.empty() && (name[0] == '.' || name[0] == '_');
}

void AddFiles(const fs::path &folder, std::vector<std::string> &files) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  const fs::recursive_directory_iterator end;
  std::vector<std::string> found;
  for (; !error && it != end; it.increment(error)) {
    if (Hidden(it->path())) {
      if (it->is_directory(error)) {
        // Must come before the increment, or the walk would go down into the folder and list files
        // whose own names are not hidden.
        it.disable_recursion_pending();
      }
      continue;
    }
    if (it->is_regular_file(error)) {
      found.push_back(it->path().string());
    }
  }
  // A failed increment also ends the loop, so without this check a partial list would pass for the
  // whole tree.
  if (error) {
    throw Failure(kExitCannotOpen,
                  fmt::format("{}: cannot read the folder: {}",
                              folder.string(), error.message()));
  }
  if (found.empty()) {
    throw Failure(kExitCannotOpen,
                  fmt::format("{}: the folder holds no file to read",
                              folder.string()));
  }
  // Directory order is unspecified. Only this folder's files are sorted, so the inputs keep their
  // given order.
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string Unescaped(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape stays as text. "%3D" gives 3 * 16 + 13 = 61, '='; decoded
    // characters are not scanned again, so "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() &&
        HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace

std::vector<std::string> ExpandFolders(const std::vector<std::string> &inputs) {
  std::vector<std::string> files;
  for (const std::string &input : inputs) {
    std::error_code error;
    // A path that is missing or cannot be examined counts as no folder and is passed on unchanged.
    if (input != "-" && fs::is_directory(input, error)) {
      AddFiles(input, files);
    } else {
      files.push_back(input);
    }
  }
  return files;
}

std::vector<std::pair<std::string, std::string>>
PartitionColumns(const std::string &path) {
  std::vector<std::pair<std::string, std::string>> columns;
  // The file's own name is dropped, so "a=b.csv" gives no column.
  const fs::path folder = fs::path(path).parent_path();
  for (const fs::path &part : folder) {
    const std::string name = part.string();
    const std::size_t nEquals = name.find('=');
    if (nEquals == std::string::npos || nEquals == 0) {
      continue;
    }
    // Splitting at the first '=' before decoding keeps an escaped %3D inside the key; "k=a=b"
    // gives the value "a=b", and "k=" an empty one.
    columns.emplace_back(Unescaped(name.substr(0, nEquals)),
                         Unescaped(name.substr(nEquals + 1)));
  }
  return columns;
}

} // namespace cli
} // namespace volprofile
