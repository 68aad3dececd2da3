// Adding levels one by one and appending a whole distribution, beside the
// std::vector a host would otherwise fill.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include <vector>

namespace bench {
namespace {

// The two benchmarks share one set of ticks and differ only in the container. The first callable
// empties it and the second fills it, so a repetition does not add to the levels of the one
// before.
void AddTicks(const Options &options, int n) {
  // The lambdas capture this by reference and run after the function has returned, so Ticks must
  // hand out storage that outlives the call.
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "add_tick", "walk", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] {
                   for (const Level &tick : ticks) {
                     profile.fnAddTick(tick.price, tick.volume);
                   }
                 });
             // Taken after the runs, from the levels the last repetition left behind.
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(
      options, "add_tick", "walk", "vector::push_back", n,
      [&ticks](benchmark::State &state) {
        std::vector<CSession> levels;
        // Swapping with a temporary gives up the capacity too. clear() would keep it, and later
        // repetitions would then skip the regrowth that push_back pays for on a fresh vector.
        RunTimed(
            state, [&] { std::vector<CSession>().swap(levels); },
            [&] {
              for (const Level &tick : ticks) {
                levels.push_back(CSession(tick.price, tick.volume));
              }
            });
        // The levels are copied field by field into Level, outside the timed callable, so that
        // this digest can be compared with the profile's.
        std::vector<Level> plain;
        for (const CSession &s : levels) {
          plain.push_back(Level{s.m_nPrice, s.m_nHigh, s.m_nLow, s.m_dVolume});
        }
        state.counters["digest"] = Digest(plain);
      });
}

void AddRanges(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "add_range", "walk", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] {
                   for (const Level &t : ticks) {
                     // The range is widened by one on both sides: a level with high 101 and low 99
                     // goes in as 102 and 98.
                     profile.fnAddRange(t.price, t.high + 1, t.low - 1,
                                        t.volume);
                   }
                 });
             // This pair reports no digest; handing over the size keeps the result in use, so the
             // compiler cannot drop the work.
             benchmark::DoNotOptimize(profile.fnGetSize());
           });
  Register(options, "add_range", "walk", "vector::push_back", n,
           [&ticks](benchmark::State &state) {
             std::vector<CSession> levels;
             RunTimed(
                 state, [&] { std::vector<CSession>().swap(levels); },
                 [&] {
                   for (const Level &t : ticks) {
                     levels.push_back(
                         CSession(t.price, t.high + 1, t.low - 1, t.volume));
                   }
                 });
             benchmark::DoNotOptimize(levels.size());
           });
}

void AppendArrays(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "append", "walk", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray source;
             // Loaded once before the runs, so that the second callable holds the append alone.
             source.Load(ticks);
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] { profile.fnAppendArray(source); });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(
      options, "append", "walk", "vector::insert", n,
      [&ticks](benchmark::State &state) {
        std::vector<CSession> source;
        for (const Level &t : ticks) {
          source.push_back(CSession(t.price, t.high, t.low, t.volume));
        }
        std::vector<CSession> levels;
        // The vector is empty and insert can compute the distance between the iterators, so it
        // allocates once instead of growing in steps as push_back does.
        RunTimed(
            state, [&] { std::vector<CSession>().swap(levels); },
            [&] { levels.insert(levels.end(), source.begin(), source.end()); });
        benchmark::DoNotOptimize(levels.data());
      });
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  // The loops are separate so that the sizes of one operation are registered together.
  for (int n : Sizes(options, 1000, 10000000)) {
    AddTicks(options, n);
  }
  for (int n : Sizes(options, 1000, 10000000)) {
    AddRanges(options, n);
  }
  for (int n : Sizes(options, 1000, 10000000)) {
    AppendArrays(options, n);
  }
}

} // namespace bench
