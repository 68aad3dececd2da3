#ifndef VOLPROFILE_TOOLS_CORE_FAILURE_H
#define VOLPROFILE_TOOLS_CORE_FAILURE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace volprofile {
namespace cli {

// The exit statuses of the volprofile host.
enum ExitStatus : int {
  kExitOk = 0,
  kExitInternal = 1,   // out of memory or an unexpected library failure
  kExitUsage = 2,      // bad options
  kExitCannotOpen = 3, // an input file cannot be opened or read
  kExitBadInput = 4,   // bad CSV: column, row, empty input
  kExitBadArchive = 5, // a damaged or foreign saved profile
  kExitCannotWrite = 6 // an output file cannot be written
};

// A failure that ends the run with a message for standard error.
class Failure : public std::runtime_error {
public:
  Failure(ExitStatus status, const std::string &message)
      : std::runtime_error(message), m_status(status) {}
  ExitStatus Status() const { return m_status; }

private:
  ExitStatus m_status;
};

// "file:line:column: message"; a column of 0 is left out.
std::string AtLocation(std::string_view file, std::int64_t nLine, int nColumn,
                       std::string_view message);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_FAILURE_H
