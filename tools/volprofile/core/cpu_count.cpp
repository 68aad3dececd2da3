// The default thread count, from the CPUs a process may really use: an
// affinity mask (taskset, a container's cpuset) or a cgroup quota leaves
// fewer of them than the machine has, and a thread beyond them only waits.
#include "cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace volprofile {
namespace cli {

namespace {

// A whole number of at most 18 digits, nothing else.
std::optional<long long> WholeNumber(const std::string &text) {
  // The digits-only test also turns away the "max" and "-1" that stand for no quota, so both end
  // as no limit.
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Cannot throw: 18 digits stay below 10^18, which fits a long long.
  return std::stoll(text);
}

// A limit needs both numbers above zero, which also rules out dividing by zero. The result keeps
// its fraction: 150000 over 100000 gives 1.5.
std::optional<double> Quota(const std::optional<long long> &quota,
                            const std::optional<long long> &period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) {
    return std::nullopt;
  }
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

// A file that cannot be opened gives an empty string, which WholeNumber rejects, so a directory
// without a quota file sets no limit.
std::string FirstLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::optional<int> MaskCpus() {
  // Masks of more CPUs than a cpu_set_t holds need a larger set.
  for (int nCpus = CPU_SETSIZE; nCpus <= (1 << 16); nCpus *= 2) {
    cpu_set_t *set = CPU_ALLOC(nCpus);
    if (set == nullptr) {
      return std::nullopt;
    }
    // The size in bytes, rounded up to whole mask words; the _S macros and the system call must
    // all be given this same size.
    const std::size_t nSize = CPU_ALLOC_SIZE(nCpus);
    CPU_ZERO_S(nSize, set);
    const int nResult = sched_getaffinity(0, nSize, set);
    const int nCount = nResult == 0 ? CPU_COUNT_S(nSize, set) : 0;
    // Saved before CPU_FREE, which could change errno.
    const int nError = errno;
    CPU_FREE(set);
    if (nResult == 0) {
      return nCount > 0 ? std::optional<int>(nCount) : std::nullopt;
    }
    // EINVAL here means the set is smaller than the kernel's mask, so the loop doubles it, up to
    // 65536 CPUs; another error would not go away with a larger set.
    if (nError != EINVAL) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The cgroup paths that hold quotas for this process, from its own
// cgroup up to the root: v2's unified hierarchy, or v1's cpu controller.
struct CgroupPaths {
  std::vector<std::string> m_v2;
  std::vector<std::string> m_v1;
};

// Lists the directory itself first, then each parent: "/a/b" gives root/a/b, root/a and root. A
// path of "/" gives one entry.
std::vector<std::string> UpToRoot(const std::string &root,
                                  std::string path) {
  std::vector<std::string> dirs;
  while (true) {
    dirs.push_back(root + path);
    if (path.empty() || path == "/") {
      break;
    }
    const std::size_t nSlash = path.rfind('/');
    path = nSlash == std::string::npos ? std::string() : path.substr(0, nSlash);
  }
  return dirs;
}

CgroupPaths ProcessCgroups() {
  CgroupPaths paths;
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    // "hierarchy:controllers:path"
    const std::size_t nFirst = line.find(':');
    const std::size_t nSecond =
        nFirst == std::string::npos ? nFirst : line.find(':', nFirst + 1);
    if (nSecond == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(nFirst + 1, nSecond - nFirst - 1);
    const std::string path = line.substr(nSecond + 1);
    // The v2 entry has hierarchy 0 and an empty controller list, as in "0::/a/b".
    if (line.compare(0, nFirst, "0") == 0 && controllers.empty()) {
      paths.m_v2 = UpToRoot("/sys/fs/cgroup", path);
      continue;
    }
    std::stringstream names(controllers);
    std::string name;
    // Names are compared whole, so "cpu,cpuacct" matches while "cpuset" does not.
    while (std::getline(names, name, ',')) {
      if (name == "cpu") {
        // The controller may be mounted under either name; paths that do not exist drop out later
        // as empty reads.
        for (const char *mount :
             {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
          for (std::string &dir : UpToRoot(mount, path)) {
            paths.m_v1.push_back(std::move(dir));
          }
        }
      }
    }
  }
  return paths;
}

// An absent value means unlimited, not zero, so the other one wins; with both, the smaller.
std::optional<double> Tighter(std::optional<double> a,
                              std::optional<double> b) {
  if (!a) {
    return b;
  }
  return b ? std::min(*a, *b) : a;
}

} // namespace

std::optional<double> QuotaOfCpuMax(const std::string &text) {
  std::stringstream in(text);
  std::string quota;
  std::string period;
  in >> quota >> period;
  return Quota(WholeNumber(quota), WholeNumber(period));
}

std::optional<double> QuotaOfCfs(const std::string &quota,
                                 const std::string &period) {
  return Quota(WholeNumber(quota), WholeNumber(period));
}

CpuLimits ProcessCpuLimits() {
  CpuLimits limits;
  limits.m_nHardware = std::thread::hardware_concurrency();
  limits.m_nMask = MaskCpus();
  const CgroupPaths cgroups = ProcessCgroups();
  // A parent's quota also binds its children, so every level is read and the smallest kept.
  for (const std::string &dir : cgroups.m_v2) {
    limits.m_quota =
        Tighter(limits.m_quota, QuotaOfCpuMax(FirstLine(dir + "/cpu.max")));
  }
  for (const std::string &dir : cgroups.m_v1) {
    limits.m_quota = Tighter(
        limits.m_quota, QuotaOfCfs(FirstLine(dir + "/cpu.cfs_quota_us"),
                                   FirstLine(dir + "/cpu.cfs_period_us")));
  }
  return limits;
}

int DefaultThreads(const CpuLimits &limits) {
  // An unknown hardware count starts at 1, and the limits below can only lower the number, so the
  // result is then 1.
  long long nThreads = limits.m_nHardware > 0 ? limits.m_nHardware : 1;
  if (limits.m_nMask && *limits.m_nMask > 0) {
    nThreads = std::min<long long>(nThreads, *limits.m_nMask);
  }
  if (limits.m_quota && *limits.m_quota > 0) {
    // Rounded up so that a part of a CPU still counts: with 8 hardware threads, a mask of 4 and a
    // quota of 2.5, the result is 3.
    nThreads = std::min<long long>(
        nThreads, static_cast<long long>(std::ceil(*limits.m_quota)));
  }
  return static_cast<int>(std::max<long long>(1, nThreads));
}

int DefaultThreads() { return DefaultThreads(ProcessCpuLimits()); }

} // namespace cli
} // namespace volprofile
