#ifndef VOLPROFILE_TOOLS_RUN_RUN_PLAN_H
#define VOLPROFILE_TOOLS_RUN_RUN_PLAN_H

#include "profile_builder.h"
#include "time_router.h"

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// How one run reads its inputs, decided once from its settings: every front
// end (the command, the Python module) reads by the same plan.
struct RunPlan {
  BuildOptions m_build;
  TimeOptions m_time;
  int m_nThreads = 1; // the parallel reader's threads, at least 1
  std::vector<std::string> m_inputs; // files in order; "-": stdin
  std::vector<std::string> m_loads;  // saved profiles, after the inputs
  // Every row of every input through the row-by-row reader in file order:
  // developing levels at every bar follow each session's rows as they come.
  bool m_bRowByRow = false;
  // One input and nothing saved: bars spread on the tick found from all the
  // prices can be read in parallel (twice: for the tick, then spread on it).
  bool m_bOnlyInput = false;
};

// Which reader reads one input.
enum class InputReader {
  kRowByRow,         // the plain reader, each row in file order
  kParallel,         // the parallel reader, in ranges on the plan's threads
  kParallelTwoPasses // the parallel reader twice: for the tick, then spread
};

// The reader of one input by the plan; bMapped: the input is a mapped file
// (which can be read twice), not a stream.
InputReader ReaderOf(const RunPlan &plan, bool bMapped);

// The plan of a run of these settings; nThreads 0: DefaultThreads(), one
// thread per CPU the process may run on.
// Each folder among the inputs becomes its files (ExpandFolders), which
// throws Failure (cannot open) for one that cannot be listed or is empty.
RunPlan PlanRun(const BuildOptions &build, const TimeOptions &time,
                int nThreads, std::vector<std::string> inputs,
                std::vector<std::string> loads);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_RUN_RUN_PLAN_H
