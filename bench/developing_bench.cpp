// The developing levels of one session: the point of control and value area
// at the end of each of 390 steps (a day of one-minute steps) over a random
// walk of ticks. CDevelopingProfile, which adds each tick to its row and
// walks the rows at each step's end, against one profile of the whole
// session (what the levels cost beyond it), a level accumulator turned into
// a grid at every step's end, and the profile rebuilt from the first tick at
// every step's end. The last levels' digest is the same for all four.
#include "support/harness.h"
#include "support/inputs.h"

#include <volprofile/volprofile.h>

namespace bench {
namespace {

constexpr int kSteps = 390;

using volprofile::BuildRowGrid;
using volprofile::CDevelopingProfile;
using volprofile::CGridValueArea;
using volprofile::FindGridValueArea;

double LevelsDigest(const CGridValueArea &levels) {
  return levels.m_nPointOfControlLow * 1e6 + levels.m_nLowEdge * 1e3 +
         levels.m_nHighEdge;
}

// The levels of ticks [0, end) from a fresh accumulator, or from acc.
CGridValueArea Levels(CLevelAccumulator &accumulator) {
  CSessionArray profile;
  CSessionArray grid;
  accumulator.fnAppendTo(profile);
  BuildRowGrid(profile, 1, grid);
  return FindGridValueArea(grid, 1);
}

// The tick that ends step s of n ticks.
int StepEnd(int n, int step) {
  return static_cast<int>(static_cast<long long>(n) * (step + 1) / kSteps);
}

void Developing(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  const std::string shape = "walk_390_steps";
  Register(options, "developing", shape, "volprofile", n,
           [&ticks, n](benchmark::State &state) {
             CGridValueArea last;
             RunTimed(
                 state, [] {},
                 [&] {
                   CDevelopingProfile developing(1);
                   int next = 0;
                   for (int step = 0; step < kSteps; ++step) {
                     const int end = StepEnd(n, step);
                     for (; next < end; ++next) {
                       developing.fnAddTick(ticks[next].price,
                                            ticks[next].volume);
                     }
                     last = developing.fnFindLevels();
                   }
                 });
             state.counters["digest"] = LevelsDigest(last);
           });
  Register(options, "developing", shape, "one_profile", n,
           [&ticks](benchmark::State &state) {
             CGridValueArea last;
             RunTimed(
                 state, [] {},
                 [&] {
                   CLevelAccumulator accumulator;
                   for (const Level &tick : ticks) {
                     accumulator.fnAddTick(tick.price, tick.volume);
                   }
                   last = Levels(accumulator);
                 });
             state.counters["digest"] = LevelsDigest(last);
           });
  Register(options, "developing", shape, "accumulator_grid_each_step", n,
           [&ticks, n](benchmark::State &state) {
             CGridValueArea last;
             RunTimed(
                 state, [] {},
                 [&] {
                   CLevelAccumulator accumulator;
                   int next = 0;
                   for (int step = 0; step < kSteps; ++step) {
                     const int end = StepEnd(n, step);
                     for (; next < end; ++next) {
                       accumulator.fnAddTick(ticks[next].price,
                                             ticks[next].volume);
                     }
                     last = Levels(accumulator);
                   }
                 });
             state.counters["digest"] = LevelsDigest(last);
           });
  Register(
      options, "developing", shape, "rebuilt_each_step", n,
      [&ticks, n](benchmark::State &state) {
        CGridValueArea last;
        RunTimed(
            state, [] {},
            [&] {
              for (int step = 0; step < kSteps; ++step) {
                CLevelAccumulator accumulator;
                const int end = StepEnd(n, step);
                for (int i = 0; i < end; ++i) {
                  accumulator.fnAddTick(ticks[i].price, ticks[i].volume);
                }
                last = Levels(accumulator);
              }
            });
        state.counters["digest"] = LevelsDigest(last);
      },
      true);
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (int n : Sizes(options, 10000, 1000000)) {
    Developing(options, n);
  }
}

} // namespace bench
