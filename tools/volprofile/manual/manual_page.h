#ifndef VOLPROFILE_TOOLS_MANUAL_MANUAL_PAGE_H
#define VOLPROFILE_TOOLS_MANUAL_MANUAL_PAGE_H

#include <CLI/CLI.hpp>

#include <string>

namespace volprofile {
namespace cli {

// The manual page volprofile(1), in the man macros of roff, made from the
// option table: its groups and options in the order of --help, each option
// with its value, default and help, then the examples and the notes.
std::string ManualPage(const CLI::App &app, const std::string &version);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_MANUAL_MANUAL_PAGE_H
