// The plan of a run: which reader reads each input, and the threads.
#include "run_plan.h"

#include "cpu_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace volprofile::cli;

namespace {

// Each case starts from default options and sets just what its flags name, so a changed reader can
// be traced to one row. For spreading without a tick size, the two passes need a single mapped
// input and no saved profile; changing any one of these gives kRowByRow.
TEST(RunPlan, ChoosesEachInputsReader) {
  const struct {
    const char *name;
    bool bSpread;
    bool bTickSize;
    bool bDevelopingBar;
    int nInputs;
    bool bLoads;
    // Goes to ReaderOf rather than PlanRun: one plan can answer differently for a mapped input and
    // a stream.
    bool bMapped;
    InputReader reader;
  } cases[] = {
      {"ticks", false, false, false, 1, false, true, InputReader::kParallel},
      {"a stream of ticks", false, false, false, 1, false, false,
       InputReader::kParallel},
      {"spread on a given tick", true, true, false, 2, true, false,
       InputReader::kParallel},
      {"spread, the only mapped input", true, false, false, 1, false, true,
       InputReader::kParallelTwoPasses},
      {"spread, a stream", true, false, false, 1, false, false,
       InputReader::kRowByRow},
      {"spread, one of two inputs", true, false, false, 2, false, true,
       InputReader::kRowByRow},
      {"spread, with a saved profile", true, false, false, 1, true, true,
       InputReader::kRowByRow},
      {"developing at every bar", false, false, true, 1, false, true,
       InputReader::kRowByRow},
  };
  for (const auto &c : cases) {
    BuildOptions build;
    build.m_bSpread = c.bSpread;
    if (c.bTickSize) {
      // Mantissa 25 at scale 2, a tick of 0.25.
      build.m_tickSize = Decimal{25, 2};
    }
    TimeOptions time;
    if (c.bDevelopingBar) {
      DevelopingStep step;
      step.m_bEveryBar = true;
      time.m_developing = step;
    }
    std::vector<std::string> inputs(static_cast<std::size_t>(c.nInputs),
                                    "a.csv");
    std::vector<std::string> loads;
    if (c.bLoads) {
      loads.push_back("saved.vpf");
    }
    // The 3 threads asked for must come back unchanged, even where the reader is kRowByRow.
    const RunPlan plan = PlanRun(build, time, 3, inputs, loads);
    EXPECT_EQ(ReaderOf(plan, c.bMapped), c.reader) << c.name;
    EXPECT_EQ(plan.m_nThreads, 3) << c.name;
  }
}

TEST(RunPlan, ZeroThreadsIsTheDefault) {
  const RunPlan plan = PlanRun({}, {}, 0, {"a.csv"}, {});
  EXPECT_EQ(plan.m_nThreads, DefaultThreads());
  EXPECT_GE(plan.m_nThreads, 1);
  // hardware_concurrency() may return 0 when the count is unknown; the max with 1 then keeps this
  // bound from contradicting the one above.
  EXPECT_LE(plan.m_nThreads,
            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

} // namespace
