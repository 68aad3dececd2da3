// A run that the system refuses memory or threads: memory running out, on
// whichever thread it runs out, ends with "volprofile: out of memory" and
// exit status 1, never an abort; threads refused leave the run to fewer
// threads, with the same output, or end it with a clear message.
#include "command_line.h"
#include "parallel_read_support.h"
#include "run.h"
#include "thread_start.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {
namespace {

int RunCommand(std::vector<const char *> args) {
  args.insert(args.begin(), "volprofile");
  Options options;
  if (const auto status = ParseCommandLine(static_cast<int>(args.size()),
                                           args.data(), options)) {
    return *status;
  }
  return Run(options);
}

// The library's raw storage is made to fail from some request on (its test
// seam): early, while the ranges are parsed, or while they are merged.
TEST(OutOfMemory, EveryThreadSaysSoAndExitsOne) {
  // Prices far apart, so that every range's levels keep asking for memory.
  std::mt19937 random(5);
  std::string ticks = "time,symbol,price,volume\n";
  // Three ranges of the parallel reader, parsed on threads of their own.
  for (int i = 0; i < 400000; ++i) {
    ticks += std::to_string(1767225600 + i * 7) + (i % 3 == 0 ? ",A," : ",B,") +
             std::to_string(random() % 2000000) + "," +
             std::to_string(1 + random() % 9) + "\n";
  }
  const ScratchFile file(ticks);
  struct Case {
    const char *name;
    std::vector<const char *> args;
  };
  const Case cases[] = {
      {"one profile, 4 threads", {"-j", "4", "--format", "csv"}},
      {"sessions and symbols, 4 threads",
       {"-j", "4", "--session", "day", "--format", "csv"}},
      {"one thread", {"-j", "1", "--format", "csv"}},
  };
  for (const Case &c : cases) {
    std::vector<const char *> args = c.args;
    args.push_back(file.Path().c_str());
    args.push_back("-o");
    args.push_back("/dev/null");
    // The requests a whole run makes; the failures fall among them.
    const long long nBefore = GetAllocationCounters().requests;
    ASSERT_EQ(RunCommand(args), 0) << c.name;
    const long long nRequests = GetAllocationCounters().requests - nBefore;
    for (long long nFailFrom : {0LL, nRequests / 8, nRequests / 3,
                                nRequests / 2, nRequests - nRequests / 5}) {
      SCOPED_TRACE(::testing::Message()
                   << c.name << ", failing from request " << nFailFrom
                   << " of " << nRequests);
      ::testing::internal::CaptureStderr();
      FailAllocationAfter(nFailFrom, true);
      const int status = RunCommand(args);
      ClearAllocationFailure();
      const std::string error = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1) << error;
      EXPECT_EQ(error.rfind("volprofile: out of memory", 0), 0u) << error;
    }
  }
}

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Threads refused from some start on (the seam of TryStartThread): the
// parallel reader needs its reading thread and one parsing thread, and
// parses on those it has.
TEST(ThreadStart, RefusedThreadsLeaveFewerOrAClearFailure) {
  std::string ticks = "time,symbol,price,volume\n";
  for (int i = 0; i < 300000; ++i) {
    ticks += std::to_string(1767225600 + i * 3) + (i % 3 == 0 ? ",A," : ",B,") +
             std::to_string(4000 + i % 600 * 7919 % 600) + "," +
             std::to_string(1 + i % 9) + "\n";
  }
  const ScratchFile file(ticks);
  const ScratchFile expected("");
  const ScratchFile output("");
  const std::vector<const char *> args = {
      "--session", "day", "--developing", "1h", "--format", "csv",
      file.Path().c_str(), "-o"};
  std::vector<const char *> one = args;
  one.insert(one.begin(), {"-j", "1"});
  one.push_back(expected.Path().c_str());
  ASSERT_EQ(RunCommand(one), 0);
  const std::string expectedText = FileText(expected.Path());
  ASSERT_FALSE(expectedText.empty());
  struct Case {
    int nAllowed;   // thread starts that succeed
    bool bFailure;  // no parsing thread: the run fails
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false},
                       Case{3, false}, Case{6, false}}) {
    SCOPED_TRACE(::testing::Message() << c.nAllowed << " threads start");
    std::vector<const char *> eight = args;
    eight.insert(eight.begin(), {"-j", "8"});
    eight.push_back(output.Path().c_str());
    ::testing::internal::CaptureStderr();
    RefuseThreadStartsAfter(c.nAllowed);
    const int status = RunCommand(eight);
    RefuseThreadStartsAfter(-1);
    const std::string error = ::testing::internal::GetCapturedStderr();
    if (c.bFailure) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(error.rfind("volprofile: cannot start a thread", 0), 0u)
          << error;
    } else {
      EXPECT_EQ(status, 0) << error;
      EXPECT_EQ(FileText(output.Path()), expectedText);
    }
  }
}

} // namespace
} // namespace cli
} // namespace volprofile
