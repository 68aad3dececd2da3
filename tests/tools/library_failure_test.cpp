/*
 * Checks how LibraryFailure turns an exception pointer, the step under way and an input name into
 * a Failure with an exit status and a message. One table holds the cases, and a loop makes each
 * exception, passes it on and compares both results. The same kind of exception can end
 * differently by step: a refused argument is a damaged archive while loading, bad input in the
 * value area and an internal failure in a build.
 */
#include "failure.h"

#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace volprofile::cli;

namespace {

// The library raises its exceptions by pointer, as these make them.
CException *ArchiveError(int nCause) { return new CArchiveException(nCause); }
CException *InvalidArgument() { return new CInvalidArgException(); }
// Lets the library throw and hands on the caught pointer. Leaving the handler ends only the
// pointer variable, not the object it points to.
CException *OutOfMemory() {
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException *e) {
    return e;
  }
}

TEST(LibraryFailure, WordsEachExceptionByItsKindCauseAndStep) {
  const struct {
    // A plain function pointer, so the lambdas in the table capture nothing and name their cause
    // inside.
    CException *(*make)();
    LibraryStep step;
    ExitStatus status;
    const char *message;
  } cases[] = {
      {OutOfMemory, LibraryStep::kLoadProfile, kExitInternal, "out of memory"},
      {OutOfMemory, LibraryStep::kValueArea, kExitInternal, "out of memory"},
      {OutOfMemory, LibraryStep::kBuild, kExitInternal, "out of memory"},
      {[] { return ArchiveError(CArchiveException::endOfFile); },
       LibraryStep::kLoadProfile, kExitBadArchive,
       "p.vpf: damaged saved profile: it ends too early"},
      {[] { return ArchiveError(CArchiveException::badIndex); },
       LibraryStep::kLoadProfile, kExitBadArchive,
       "p.vpf: damaged saved profile: a count does not fit 32 bits"},
      {[] { return ArchiveError(CArchiveException::badClass); },
       LibraryStep::kLoadProfile, kExitBadArchive,
       "p.vpf: damaged saved profile: it holds elements of a kind that "
       "cannot be loaded"},
      {[] { return ArchiveError(CArchiveException::genericException); },
       LibraryStep::kLoadProfile, kExitBadArchive,
       "p.vpf: damaged saved profile: the stream holding it failed"},
      {[] { return ArchiveError(CArchiveException::badSchema); },
       LibraryStep::kLoadProfile, kExitBadArchive,
       "p.vpf: damaged saved profile: the archive failed (cause 7)"},
      {InvalidArgument, LibraryStep::kLoadProfile, kExitBadArchive,
       "p.vpf: damaged saved profile: its level count is more than an array "
       "holds"},
      {InvalidArgument, LibraryStep::kValueArea, kExitBadInput,
       "the profile's total volume is too large to add up"},
      {InvalidArgument, LibraryStep::kBuild, kExitInternal,
       "the library refused an argument of the profile"},
      {[] { return ArchiveError(CArchiveException::genericException); },
       LibraryStep::kBuild, kExitInternal,
       "the library's archive failed (cause 1)"},
  };
  for (const auto &c : cases) {
    // The name is passed for every step, but only the load messages, other than out of memory, are
    // expected to start with it.
    const Failure failure = LibraryFailure(c.make(), c.step, "p.vpf");
    EXPECT_EQ(failure.Status(), c.status) << c.message;
    EXPECT_STREQ(failure.what(), c.message);
  }
}

} // namespace
