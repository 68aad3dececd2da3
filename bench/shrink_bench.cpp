// fnShrink to 100 levels beside one std::sort of the volumes and the plain
// procedure that scans all levels for each fold.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include "reference/shrink_reference.h"

#include <algorithm>
#include <vector>

namespace bench {
namespace {

// Below the smallest size, 1000, so there are levels to fold in every run.
constexpr int kTarget = 100;

void Shrink(const Options &options, int n) {
  // A merged distribution: distinct prices ascending, volumes above 0.
  const auto &levels = Ticks(Shape::kMerged, n);
  Register(options, "shrink", "merged", "volprofile", n,
           [&levels](benchmark::State &state) {
             OpenSessionArray input;
             input.Load(levels);
             OpenSessionArray profile;
             // fnShrink works in place, so each iteration starts from a fresh, untimed copy of the
             // input; without it, later iterations would get a profile already shrunk.
             RunTimed(
                 state, [&] { profile.CopyLevels(input); },
                 [&] { profile.fnShrink(kTarget); });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(options, "shrink", "merged", "std::sort", n,
           [&levels](benchmark::State &state) {
             std::vector<double> volumes;
             RunTimed(
                 state,
                 [&] {
                   // Refilled each time, because sorting volumes already in order would time a
                   // different case. clear() keeps the capacity, so later refills need no
                   // allocation.
                   volumes.clear();
                   for (const Level &level : levels) {
                     volumes.push_back(level.volume);
                   }
                 },
                 [&] { std::sort(volumes.begin(), volumes.end()); });
             // Keeps the compiler from dropping the sorted result as unused.
             benchmark::DoNotOptimize(volumes.data());
           });
  // A full scan for each fold makes the cost grow much faster than n, so the reference stops at
  // 100000 levels and runs just once at that size.
  if (n <= 100000) {
    Register(
        options, "shrink", "merged", "reference", n,
        [&levels](benchmark::State &state) {
          OpenSessionArray input;
          input.Load(levels);
          OpenSessionArray profile;
          RunTimed(
              state, [&] { profile.CopyLevels(input); },
              [&] { ReferenceShrink(profile.m_arrSession, kTarget); });
          state.counters["digest"] = Digest(profile.m_arrSession);
        },
        /*slow=*/n >= 100000);
  }
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (int n : Sizes(options, 1000, 10000000)) {
    Shrink(options, n);
  }
}

} // namespace bench
