#ifndef VOLPROFILE_TOOLS_RUN_PROGRESS_H
#define VOLPROFILE_TOOLS_RUN_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace volprofile {
namespace cli {

// A progress bar on standard error while one input is read. It draws only
// when standard error is a terminal, and at most ten times a second.
class Progress {
public:
  // nTotal: the input's size in bytes, or -1 when unknown (a pipe).
  Progress(std::string name, std::int64_t nTotal);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void Update(std::int64_t nBytes);

private:
  std::string m_name;
  std::int64_t m_nTotal;
  bool m_bEnabled;
  bool m_bDrawn = false;
  std::chrono::steady_clock::time_point m_last;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_RUN_PROGRESS_H
