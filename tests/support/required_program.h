#ifndef VOLPROFILE_TESTS_SUPPORT_REQUIRED_PROGRAM_H
#define VOLPROFILE_TESTS_SUPPORT_REQUIRED_PROGRAM_H

// A case that needs a program from outside (a compressor, rsvg-convert,
// script, xmllint) skips where it is missing, or fails there where
// VOLPROFILE_NO_SKIPS is set, as .ci/run sets it: on CI a case that did not
// run is a failure, never a pass. Used at the start of the one case that
// needs the program, so that no other case is skipped with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace volprofile {
namespace testing {

inline bool HaveProgram(const std::string &program) {
  return std::system(
             ("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

inline bool SkipsFail() {
  const char *value = std::getenv("VOLPROFILE_NO_SKIPS");
  return value != nullptr && *value != '\0';
}

} // namespace testing
} // namespace volprofile

#define VOLPROFILE_SKIP_WITHOUT_PROGRAM(program)                               \
  do {                                                                         \
    if (!::volprofile::testing::HaveProgram(program)) {                        \
      if (::volprofile::testing::SkipsFail()) {                                \
        FAIL() << (program) << " is not installed (VOLPROFILE_NO_SKIPS is "    \
               << "set: scripts/setup installs it)";                           \
      }                                                                        \
      GTEST_SKIP() << (program) << " is not installed";                        \
    }                                                                          \
  } while (false)

#endif // VOLPROFILE_TESTS_SUPPORT_REQUIRED_PROGRAM_H
