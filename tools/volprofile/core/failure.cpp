// Messages that name where in the input a problem lies.
#include "failure.h"

#include <volprofile/volprofile.h>

#include <fmt/format.h>

namespace volprofile {
namespace cli {

namespace {

// The archive exception's cause in the words of a damaged saved profile.
std::string ArchiveCause(int nCause) {
  switch (nCause) {
  case CArchiveException::endOfFile:
    return "it ends too early";
  case CArchiveException::badIndex:
    return "a count does not fit 32 bits";
  case CArchiveException::badClass:
    return "it holds elements of a kind that cannot be loaded";
  case CArchiveException::genericException:
    return "the stream holding it failed";
  default:
    return fmt::format("the archive failed (cause {})", nCause);
  }
}

// Builds the Failure; the caller disposes of the exception.
Failure Translate(CException *pException, LibraryStep step,
                  const std::string &name) {
  if (dynamic_cast<CMemoryException *>(pException) != nullptr) {
    return Failure(kExitInternal, "out of memory");
  }
  if (step == LibraryStep::kLoadProfile) {
    const std::string prefix = name + ": damaged saved profile: ";
    if (auto *pArchive = dynamic_cast<CArchiveException *>(pException)) {
      return Failure(kExitBadArchive, prefix + ArchiveCause(pArchive->m_cause));
    }
    if (dynamic_cast<CInvalidArgException *>(pException) != nullptr) {
      // The only argument a load checks is the level count.
      return Failure(kExitBadArchive,
                     prefix + "its level count is more than an array holds");
    }
  }
  if (step == LibraryStep::kValueArea &&
      dynamic_cast<CInvalidArgException *>(pException) != nullptr) {
    // The tool checks the share, and keeps the levels merged, not empty and
    // of finite, non-negative volumes read: what the library can still
    // refuse is a sum beyond the largest double.
    return Failure(kExitBadInput,
                   "the profile's total volume is too large to add up");
  }
  if (auto *pArchive = dynamic_cast<CArchiveException *>(pException)) {
    return Failure(kExitInternal,
                   fmt::format("the library's archive failed (cause {})",
                               pArchive->m_cause));
  }
  if (dynamic_cast<CInvalidArgException *>(pException) != nullptr) {
    return Failure(kExitInternal,
                   "the library refused an argument of the profile");
  }
  return Failure(kExitInternal, "the library refused the profile");
}

} // namespace

Failure LibraryFailure(CException *pException, LibraryStep step,
                       const std::string &name) {
  Failure failure = Translate(pException, step, name);
  pException->Delete();
  return failure;
}

std::string AtLocation(std::string_view file, std::int64_t nLine, int nColumn,
                       std::string_view message) {
  if (nColumn > 0) {
    return fmt::format("{}:{}:{}: {}", file, nLine, nColumn, message);
  }
  return fmt::format("{}:{}: {}", file, nLine, message);
}

} // namespace cli
} // namespace volprofile
