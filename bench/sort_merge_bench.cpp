// fnSortAndMerge beside what a host would write itself (std::map,
// std::unordered_map plus a sort, a radix sort plus a merge), the plain
// procedure that places every level from the root of the price tree, and one
// memcpy of the level array.
#include "support/baselines.h"
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include "reference/price_tree_reference.h"

#include <volprofile/testing/allocation_seam.h>

#include <cstring>
#include <vector>

namespace bench {
namespace {

// The largest sizes at which placing every level from the root finishes in
// reasonable time: it costs the tree's height per level, which is the number
// of distinct prices for ordered input.
int ReferenceMaxSize(Shape shape) {
  switch (shape) {
  case Shape::kWalk:
  case Shape::kFew:
    return 10000000;
  case Shape::kDistinct:
    return 1000000;
  case Shape::kMerged:
  case Shape::kDescending:
    return 10000;
  }
  return 0;
}

void Volprofile(const Options &options, Shape shape, int n) {
  const auto &ticks = Ticks(shape, n);
  Register(
      options, "sort_merge", ShapeName(shape), "volprofile", n,
      [&ticks](benchmark::State &state) {
        OpenSessionArray input;
        input.Load(ticks);
        OpenSessionArray profile;
        std::size_t peakExtra = 0;
        RunTimed(
            state, [&] { profile.CopyLevels(input); },
            [&] {
              const auto before = volprofile::GetAllocationCounters();
              volprofile::ResetAllocationPeak();
              profile.fnSortAndMerge();
              const auto after = volprofile::GetAllocationCounters();
              peakExtra = after.peakBytes - before.liveBytes;
            });
        state.counters["digest"] = Digest(profile.m_arrSession);
        state.counters["peak_extra_bytes"] = static_cast<double>(peakExtra);
        state.counters["bound_bytes"] = static_cast<double>(
            ticks.size() * sizeof(CNode) +
            static_cast<std::size_t>(profile.fnGetSize()) * sizeof(CSession));
      });
}

template <class Aggregate>
void Baseline(const Options &options, Shape shape, int n, const char *name,
              Aggregate aggregate) {
  const auto &ticks = Ticks(shape, n);
  Register(options, "sort_merge", ShapeName(shape), name, n,
           [&ticks, aggregate](benchmark::State &state) {
             std::vector<Level> levels;
             RunTimed(
                 state, [&] { levels = ticks; }, [&] { aggregate(levels); });
             state.counters["digest"] = Digest(levels);
           });
}

void Reference(const Options &options, Shape shape, int n) {
  const auto &ticks = Ticks(shape, n);
  Register(
      options, "sort_merge", ShapeName(shape), "reference", n,
      [&ticks](benchmark::State &state) {
        OpenSessionArray input;
        input.Load(ticks);
        SessionArrayProbe profile;
        RunTimed(
            state, [&] { profile.m_arrSession.Copy(input.m_arrSession); },
            [&] { ReferenceSortAndMerge(profile); });
        state.counters["digest"] = Digest(profile.m_arrSession);
      },
      /*slow=*/n >= 100000);
}

void Memcpy(const Options &options, Shape shape, int n) {
  const auto &ticks = Ticks(shape, n);
  Register(options, "sort_merge", ShapeName(shape), "memcpy", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray input;
             input.Load(ticks);
             const std::size_t bytes = ticks.size() * sizeof(CSession);
             // A destination already touched: the floor is the copy alone.
             std::vector<unsigned char> target(bytes, 1);
             RunTimed(
                 state, [] {},
                 [&] {
                   std::memcpy(
                       target.data(),
                       static_cast<const void *>(input.m_arrSession.GetData()),
                       bytes);
                   benchmark::ClobberMemory();
                 });
           });
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (Shape shape : {Shape::kWalk, Shape::kDistinct, Shape::kMerged,
                      Shape::kDescending, Shape::kFew}) {
    for (int n : Sizes(options, 1000, 10000000)) {
      Volprofile(options, shape, n);
      Baseline(options, shape, n, "std::map", MapAggregate);
      Baseline(options, shape, n, "unordered_map", UnorderedAggregate);
      Baseline(options, shape, n, "radix", RadixAggregate);
      if (shape == Shape::kMerged) {
        Memcpy(options, shape, n);
      }
      if (n <= ReferenceMaxSize(shape)) {
        Reference(options, shape, n);
      }
    }
  }
}

} // namespace bench
