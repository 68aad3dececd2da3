// Writes the manual page and the shell completions of volprofile, made from
// its option table, into a folder: volprofile.1, volprofile.bash and
// _volprofile. The build runs it, so that none of them can drift from the
// options.
#include "command_line.h"
#include "manual_page.h"
#include "shell_completion.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <string>

namespace {

bool WriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "volprofile_manual: " << path << ": cannot write\n";
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: volprofile_manual FOLDER VERSION\n";
    return 2;
  }
  const std::string folder = argv[1];
  volprofile::cli::Options options;
  const auto table = volprofile::cli::MakeOptionTable(options);
  const bool bWritten =
      WriteFile(folder + "/volprofile.1",
                volprofile::cli::ManualPage(*table, argv[2])) &&
      WriteFile(folder + "/volprofile.bash",
                volprofile::cli::BashCompletion(*table)) &&
      WriteFile(folder + "/_volprofile",
                volprofile::cli::ZshCompletion(*table));
  return bWritten ? 0 : 1;
}
