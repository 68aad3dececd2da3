// The plan of a run: threads, readers and their order, decided once.
#include "run_plan.h"

#include "cpu_count.h"
#include "input_folders.h"

#include <utility>

namespace volprofile {
namespace cli {

RunPlan PlanRun(const BuildOptions &build, const TimeOptions &time,
                int nThreads, std::vector<std::string> inputs,
                std::vector<std::string> loads) {
  RunPlan plan;
  plan.m_build = build;
  plan.m_time = time;
  plan.m_nThreads = nThreads > 0 ? nThreads : DefaultThreads();
  // A folder's files are inputs of their own.
  plan.m_inputs = ExpandFolders(inputs);
  plan.m_bOnlyInput = plan.m_inputs.size() == 1 && loads.empty();
  plan.m_loads = std::move(loads);
  // The parallel reader routes rows by time, session and symbol itself;
  // only developing levels at every bar need each session's rows in order.
  plan.m_bRowByRow =
      time.m_developing.has_value() && time.m_developing->m_bEveryBar;
  return plan;
}

InputReader ReaderOf(const RunPlan &plan, bool bMapped) {
  if (plan.m_bRowByRow) {
    return InputReader::kRowByRow;
  }
  if (!plan.m_build.m_bSpread || plan.m_build.m_tickSize) {
    return InputReader::kParallel;
  }
  // Bars spread on the tick found from all the prices wait in the builder
  // for the last one; the only input, a mapped file, is read twice instead.
  return plan.m_bOnlyInput && bMapped ? InputReader::kParallelTwoPasses
                                      : InputReader::kRowByRow;
}

} // namespace cli
} // namespace volprofile
