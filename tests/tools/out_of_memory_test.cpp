// A run whose memory runs out, on whichever thread it runs out, ends with
// "volprofile: out of memory" and exit status 1, never an abort. The library's
// raw storage is made to fail from some request on (its test seam): early,
// while the ranges are parsed, or while they are merged.
#include "options.h"
#include "parallel_read_support.h"
#include "run.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <random>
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

} // namespace
} // namespace cli
} // namespace volprofile
