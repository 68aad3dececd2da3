// What the parallel reader holds for a file of many small profiles: the
// library's buffers (levels of every range and of the merge) must follow
// what the profiles hold, not a fixed table per (symbol, session).
#include "parallel_read_support.h"
#include "parallel_reader.h"
#include "profile_builder.h"
#include "session_profiles.h"
#include "time_router.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace volprofile {
namespace cli {
namespace {

TEST(ParallelReaderMemory, FollowsTheLevelsOfManySmallProfiles) {
  constexpr int kProfiles = 3000;
  struct Case {
    const char *name;
    SessionKind kind;
    bool bSymbols;
  };
  const Case cases[] = {
      {"a symbol per row, no sessions", SessionKind::kNone, true},
      {"a day session per row, no symbol", SessionKind::kDay, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.bSymbols ? "time,symbol,price,volume\n"
                                  : "time,price,volume\n";
    for (int i = 0; i < kProfiles; ++i) {
      // One row a day, a few prices apart: one or two levels a profile.
      text += std::to_string(std::int64_t{86400} * i + 43200);
      if (c.bSymbols) {
        text += ",S" + std::to_string(i);
      }
      text += "," + std::to_string(100 + i % 7) + ",1\n";
    }
    const ScratchFile scratch(text);
    TimeOptions time;
    time.m_sessions.m_kind = c.kind;
    time.m_sessions.m_zone = "UTC";
    SessionProfiles profiles;
    TimeRouter router(profiles);
    ASSERT_FALSE(router.Configure(time).has_value());
    BuildOptions options;
    ProfileBuilder builder(options, router.Whole().m_profile);
    builder.SetRouter(&router);
    std::FILE *file = std::fopen(scratch.Path().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const std::size_t before = GetAllocationCounters().liveBytes;
    ResetAllocationPeak();
    const bool bReadAgain =
        ReadThroughParallel(builder, options, file, HowRead{true, 2});
    std::fclose(file);
    const std::size_t peak = GetAllocationCounters().peakBytes - before;
    EXPECT_FALSE(bReadAgain);
    EXPECT_GE(profiles.InOrder().size(), static_cast<std::size_t>(kProfiles));
    // A profile of one level is 32 bytes in the library's buffers; allow a
    // few small buffers each, in the range read, the merge and the result.
    EXPECT_LE(peak / kProfiles, std::size_t{4096}) << peak << " bytes";
  }
}

} // namespace
} // namespace cli
} // namespace volprofile
