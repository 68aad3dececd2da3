#ifndef VOLPROFILE_TOOLS_CORE_CPU_COUNT_H
#define VOLPROFILE_TOOLS_CORE_CPU_COUNT_H

#include <optional>
#include <string>

namespace volprofile {
namespace cli {

// What bounds the CPUs this process may run on.
struct CpuLimits {
  unsigned m_nHardware = 0;     // std::thread::hardware_concurrency(), 0: unknown
  std::optional<int> m_nMask;   // CPUs in the affinity mask, if it was read
  std::optional<double> m_quota; // CPUs' worth of time the cgroup allows
};

// The threads a run takes when none are asked for (the command's -j, the
// Python module's threads=): the CPUs in the affinity mask, fewer under a
// cgroup quota (rounded up), never more than the hardware's, at least 1.
int DefaultThreads(const CpuLimits &limits);

// DefaultThreads of this process's limits as they are now.
int DefaultThreads();

// The CPUs' worth of a cgroup v2 cpu.max text ("200000 100000": 2; "max
// 100000": none), or of v1's cfs_quota_us and cfs_period_us (quota -1:
// none). Nothing for a text that is not a quota.
std::optional<double> QuotaOfCpuMax(const std::string &text);
std::optional<double> QuotaOfCfs(const std::string &quota,
                                 const std::string &period);

// This process's limits: its affinity mask and its cgroup's quota (v2's
// cpu.max or v1's cpu controller, the tightest along the cgroup's path).
CpuLimits ProcessCpuLimits();

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_CPU_COUNT_H
