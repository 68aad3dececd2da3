// The volume index: building it from the levels and searching it, beside a
// std::sort of (volume, index) pairs and a std::lower_bound over them.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace bench {
namespace {

// Registers two benchmark groups, volindex_build and volindex_search, each with a library variant
// and a standard-library variant over the same ticks. Both variants load the ticks into an
// OpenSessionArray, so they read the levels from the same kind of storage. The build pair
// publishes a digest counter of its (volume, position) entries, brought to one common layout so
// that equal indexes give equal digests. The search pair does its building, sorting and drawing of
// queries before RunTimed is called, then sums the positions found.
constexpr int kSearches = 1000000;

using VolumePair = std::pair<double, int>;

// The position goes into the price field and high and low stay zero. PairDigestInput must use the
// same layout, or the two digests could not be compared.
std::vector<Level> IndexDigestInput(const CVolIndexArray &index) {
  std::vector<Level> entries;
  entries.reserve(static_cast<std::size_t>(index.GetSize()));
  for (int i = 0; i < index.GetSize(); ++i) {
    entries.push_back(
        Level{index.GetAt(i).m_nIndex, 0, 0, index.GetAt(i).m_dVolume});
  }
  return entries;
}

std::vector<Level> PairDigestInput(const std::vector<VolumePair> &pairs) {
  std::vector<Level> entries;
  entries.reserve(pairs.size());
  for (const auto &p : pairs) {
    entries.push_back(Level{p.second, 0, 0, p.first});
  }
  return entries;
}

// Volume comes first so that the pair's own operator< orders by volume and then by position: (5.0,
// 2) < (5.0, 7) < (6.0, 0). Positions are distinct, so ties have one order even though std::sort
// is not stable.
void FillPairs(const CArray<CSession, CSession &> &levels,
               std::vector<VolumePair> &pairs) {
  const int n = levels.GetSize();
  pairs.resize(static_cast<std::size_t>(n));
  const CSession *data = levels.GetData();
  for (int i = 0; i < n; ++i) {
    pairs[static_cast<std::size_t>(i)] = VolumePair(data[i].m_dVolume, i);
  }
}

// Searches for levels drawn at random: (volume, position) of existing levels.
std::vector<VolumePair> Queries(const std::vector<Level> &ticks) {
  // The fixed seed gives both search variants the same sequence of queries.
  std::mt19937_64 rng(42);
  std::vector<VolumePair> queries(kSearches);
  for (auto &q : queries) {
    // Needs at least one tick, since the modulus is the tick count. Load adds the ticks in order,
    // so a tick's index serves as its level's position.
    const auto i = static_cast<int>(rng() % ticks.size());
    q = VolumePair(ticks[static_cast<std::size_t>(i)].volume, i);
  }
  return queries;
}

void Build(const Options &options, Shape shape, int n) {
  // The lambdas below capture this reference, not a copy, so they rely on the cache keeping the
  // vector in place.
  const auto &ticks = Ticks(shape, n);
  const char *name = ShapeName(shape);
  Register(options, "volindex_build", name, "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             profile.Load(ticks);
             RunTimed(
                 state, [] {}, [&] { profile.DoBuildVolumeIndexArray(); });
             state.counters["digest"] =
                 Digest(IndexDigestInput(profile.m_arrVolIndex));
           });
  Register(options, "volindex_build", name, "std::sort", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             profile.Load(ticks);
             std::vector<VolumePair> pairs;
             // Swapping with a temporary gives up the capacity, which clear() would keep, so the
             // next FillPairs has to allocate again.
             RunTimed(
                 state, [&] { std::vector<VolumePair>().swap(pairs); },
                 [&] {
                   FillPairs(profile.m_arrSession, pairs);
                   std::sort(pairs.begin(), pairs.end());
                 });
             state.counters["digest"] = Digest(PairDigestInput(pairs));
           });
}

void Search(const Options &options, Shape shape, int n) {
  const auto &ticks = Ticks(shape, n);
  const char *name = ShapeName(shape);
  Register(options, "volindex_search", name, "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             profile.Load(ticks);
             profile.DoBuildVolumeIndexArray();
             const auto queries = Queries(ticks);
             // Needs 64 bits: over ten million levels, one pass of a million searches can add up
             // to nearly 10^13.
             long long found = 0;
             RunTimed(
                 state, [] {},
                 [&] {
                   for (const auto &q : queries) {
                     found += profile.m_arrVolIndex.FindIndexArrayIndex(
                         q.first, q.second);
                   }
                 });
             benchmark::DoNotOptimize(found);
             // One iteration is a whole pass over the queries, so the rate counts single searches.
             state.SetItemsProcessed(state.iterations() * kSearches);
           });
  Register(options, "volindex_search", name, "lower_bound", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             profile.Load(ticks);
             std::vector<VolumePair> pairs;
             FillPairs(profile.m_arrSession, pairs);
             std::sort(pairs.begin(), pairs.end());
             const auto queries = Queries(ticks);
             long long found = 0;
             RunTimed(
                 state, [] {},
                 [&] {
                   for (const auto &q : queries) {
                     found += std::lower_bound(pairs.begin(), pairs.end(), q) -
                              pairs.begin();
                   }
                 });
             benchmark::DoNotOptimize(found);
             state.SetItemsProcessed(state.iterations() * kSearches);
           });
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (Shape shape : {Shape::kWalk, Shape::kDistinct}) {
    for (int n : Sizes(options, 1000, 10000000)) {
      Build(options, shape, n);
    }
  }
  for (Shape shape : {Shape::kWalk, Shape::kDistinct}) {
    for (int n : Sizes(options, 1000, 10000000)) {
      Search(options, shape, n);
    }
  }
}

} // namespace bench
