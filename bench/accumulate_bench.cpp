// Ticks to a merged profile: CLevelAccumulator, which merges as it reads,
// against fnAddTick for every tick followed by fnSortAndMerge. Both give the
// same levels (the digests agree).
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

namespace bench {
namespace {

void Accumulate(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "accumulate", "walk", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] {
                   CLevelAccumulator accumulator;
                   for (const Level &tick : ticks) {
                     accumulator.fnAddTick(tick.price, tick.volume);
                   }
                   accumulator.fnAppendTo(profile);
                 });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(options, "accumulate", "walk", "add_tick+sort_and_merge", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] {
                   for (const Level &tick : ticks) {
                     profile.fnAddTick(tick.price, tick.volume);
                   }
                   profile.fnSortAndMerge();
                 });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (int n : Sizes(options, 1000, 10000000)) {
    Accumulate(options, n);
  }
}

} // namespace bench
