// The default thread count: the affinity mask and the cgroup quota bound the
// machine's CPUs, and the run plan takes it when no thread count is given.
#include "cpu_count.h"
#include "run_plan.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <optional>
#include <string>

using namespace volprofile::cli;

namespace {

TEST(CpuCount, DefaultThreadsTakesTheTightestLimit) {
  const struct {
    const char *name;
    unsigned nHardware;
    std::optional<int> nMask;
    std::optional<double> quota;
    int nThreads;
  } cases[] = {
      {"the machine alone", 15, std::nullopt, std::nullopt, 15},
      {"a mask of 7", 15, 7, std::nullopt, 7},
      {"a quota of 2", 15, std::nullopt, 2.0, 2},
      {"a part of a CPU rounds up", 15, 7, 2.5, 3},
      {"the mask below the quota", 15, 3, 8.0, 3},
      {"a quota below one CPU", 15, 7, 0.1, 1},
      {"never more than the hardware", 4, 64, 16.0, 4},
      {"an unknown machine", 0, std::nullopt, std::nullopt, 1},
      {"an unknown machine, a mask of 3", 0, 3, std::nullopt, 1},
      {"an empty mask", 8, 0, std::nullopt, 8},
  };
  for (const auto &c : cases) {
    CpuLimits limits;
    limits.m_nHardware = c.nHardware;
    limits.m_nMask = c.nMask;
    limits.m_quota = c.quota;
    EXPECT_EQ(DefaultThreads(limits), c.nThreads) << c.name;
  }
}

TEST(CpuCount, ReadsQuotaTexts) {
  EXPECT_EQ(QuotaOfCpuMax("200000 100000"), 2.0);
  EXPECT_EQ(QuotaOfCpuMax("150000 100000\n"), 1.5);
  EXPECT_EQ(QuotaOfCpuMax("max 100000"), std::nullopt);
  EXPECT_EQ(QuotaOfCpuMax(""), std::nullopt);
  EXPECT_EQ(QuotaOfCpuMax("100000 0"), std::nullopt);
  EXPECT_EQ(QuotaOfCpuMax("-5 100000"), std::nullopt);
  EXPECT_EQ(QuotaOfCfs("50000", "100000"), 0.5);
  EXPECT_EQ(QuotaOfCfs("-1", "100000"), std::nullopt);
  EXPECT_EQ(QuotaOfCfs("", ""), std::nullopt);
}

// The process's own mask, narrowed to two of its CPUs (as taskset -c does):
// the plan of a run without -j takes two threads, or fewer under a quota.
TEST(CpuCount, PlanFollowsTheAffinityMask) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  if (CPU_COUNT(&before) < 3) {
    GTEST_SKIP() << "fewer than three CPUs to narrow the mask from";
  }
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int nCpu = 0, nTaken = 0; nCpu < CPU_SETSIZE && nTaken < 2; ++nCpu) {
    if (CPU_ISSET(nCpu, &before)) {
      CPU_SET(nCpu, &two);
      ++nTaken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
  const CpuLimits limits = ProcessCpuLimits();
  const RunPlan plan = PlanRun({}, {}, 0, {"a.csv"}, {});
  const RunPlan asked = PlanRun({}, {}, 5, {"a.csv"}, {});
  ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);

  EXPECT_EQ(limits.m_nMask, 2);
  const int nExpected =
      limits.m_quota && *limits.m_quota < 2.0 ? DefaultThreads(limits) : 2;
  EXPECT_EQ(plan.m_nThreads, nExpected);
  EXPECT_EQ(asked.m_nThreads, 5);
}

} // namespace
