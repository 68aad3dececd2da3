// Ticks to a merged profile: CLevelAccumulator, which merges as it reads,
// against fnAddTick for every tick followed by fnSortAndMerge, on a random
// walk and on distinct prices. Both give the same levels (the digests agree).
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

namespace bench {
namespace {

void Accumulate(const Options &options, Shape shape, int n) {
  const auto &ticks = Ticks(shape, n);
  Register(options, "accumulate", ShapeName(shape), "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] { AccumulateTicks(ticks, profile); });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(options, "accumulate", ShapeName(shape), "add_tick+sort_and_merge",
           n, [&ticks](benchmark::State &state) {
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
    Accumulate(options, Shape::kWalk, n);
  }
  // Every price distinct and anywhere in the 32-bit range: the window does
  // not hold them, the hash table behind it does.
  for (int n : Sizes(options, 1000, 1000000)) {
    Accumulate(options, Shape::kDistinct, n);
  }
}

} // namespace bench
