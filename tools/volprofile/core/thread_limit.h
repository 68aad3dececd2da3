#ifndef VOLPROFILE_TOOLS_CORE_THREAD_LIMIT_H
#define VOLPROFILE_TOOLS_CORE_THREAD_LIMIT_H

namespace volprofile {
namespace cli {

// The most reading threads anyone may ask for (the command's -j, the Python
// module's threads=): beyond it a machine runs out of threads to start long
// before the work gets faster.
inline constexpr int kMaxThreads = 1024;

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_THREAD_LIMIT_H
