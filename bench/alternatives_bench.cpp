// The four alternative sort-and-merge procedures beside the plain procedures
// that run every pass and every scan.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include "reference/alternatives_reference.h"

#include <string>

namespace bench {
namespace {

using Procedure = int (OpenSessionArray::*)();
using ReferenceProcedure = void (*)(CArray<CSession, CSession &> &);

struct Alternative {
  const char *name;
  Procedure procedure;
  ReferenceProcedure reference;
};

const Alternative kAlternatives[] = {
    {"do_sort", &OpenSessionArray::DoSort, &reference::Sort},
    {"do_merge", &OpenSessionArray::DoMerge, &reference::Merge},
    {"do_indexed_sort", &OpenSessionArray::DoIndexedSort,
     &reference::IndexedSort},
    {"do_indexed_merge", &OpenSessionArray::DoIndexedMerge,
     &reference::IndexedMerge},
};

void Register(const Options &options, const Alternative &alternative,
              Shape shape, int n) {
  const auto &ticks = Ticks(shape, n);
  Register(
      options, alternative.name, ShapeName(shape), "volprofile", n,
      [&ticks, alternative](benchmark::State &state) {
        OpenSessionArray input;
        input.Load(ticks);
        OpenSessionArray profile;
        RunTimed(
            state, [&] { profile.CopyLevels(input); },
            [&] { (profile.*alternative.procedure)(); });
        state.counters["digest"] = Digest(profile.m_arrSession);
      },
      /*slow=*/n >= 100000);
  // Every pass of the plain sorts over 100,000 distinct prices takes a minute
  // or more; at that size the reference runs only on the other shapes.
  if (n >= 100000 &&
      (shape == Shape::kDistinct || shape == Shape::kDescending)) {
    return;
  }
  Register(
      options, alternative.name, ShapeName(shape), "reference", n,
      [&ticks, alternative](benchmark::State &state) {
        OpenSessionArray input;
        input.Load(ticks);
        OpenSessionArray profile;
        RunTimed(
            state, [&] { profile.CopyLevels(input); },
            [&] { alternative.reference(profile.m_arrSession); });
        state.counters["digest"] = Digest(profile.m_arrSession);
      },
      /*slow=*/n >= 100000);
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (const Alternative &alternative : kAlternatives) {
    for (Shape shape : {Shape::kWalk, Shape::kDistinct, Shape::kMerged,
                        Shape::kDescending, Shape::kFew}) {
      for (int n : Sizes(options, 1000, 100000)) {
        Register(options, alternative, shape, n);
      }
    }
  }
}

} // namespace bench
