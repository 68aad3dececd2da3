#ifndef VOLPROFILE_TOOLS_CORE_FAILURE_H
#define VOLPROFILE_TOOLS_CORE_FAILURE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class CException;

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

// A failure that ends the run with a message for standard error. It is the
// one exception the tool throws, and only where a run meets the outside
// world: reading an input, loading a saved profile, writing an output, or a
// library call refusing. Parsers and checks return their reason instead.
class Failure : public std::runtime_error {
public:
  Failure(ExitStatus status, const std::string &message)
      : std::runtime_error(message), m_status(status) {}
  ExitStatus Status() const { return m_status; }

private:
  ExitStatus m_status;
};

// What the tool was doing when the library raised an exception: it decides
// the exit status and the words of the message.
enum class LibraryStep {
  kLoadProfile, // reading a saved profile: the file is damaged
  kValueArea,   // the value area of the finished profile: the input is bad
  kBuild        // adding, merging or shrinking levels: an internal failure
};

// The Failure for a library exception raised during `step`, worded by its
// kind and, for the archive exception, its cause. `name` is the file being
// read, for kLoadProfile. Takes the exception and disposes of it.
Failure LibraryFailure(CException *pException, LibraryStep step,
                       const std::string &name);

// "file:line:column: message"; a column of 0 is left out.
std::string AtLocation(std::string_view file, std::int64_t nLine, int nColumn,
                       std::string_view message);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_FAILURE_H
