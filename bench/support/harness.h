#ifndef VOLPROFILE_BENCH_SUPPORT_HARNESS_H
#define VOLPROFILE_BENCH_SUPPORT_HARNESS_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// What the command line asks of a benchmark binary beyond Google Benchmark's
// own flags: --vp_max_size=N registers only sizes up to N; --vp_smoke runs
// every benchmark once at the smallest size (it proves that they run).
struct Options {
  int maxSize = 10000000;
  bool smoke = false;
};

// Defined by each benchmark source: registers its benchmarks.
void RegisterBenchmarks(const Options &options);

// The powers of ten from lo to hi that the options allow.
std::vector<int> Sizes(const Options &options, int lo, int hi);

// Registers a benchmark named "operation/shape/implementation/size", the form
// that bench/compare reads. Its time is the manual time that RunTimed
// reports. `slow` marks the straightforward procedures that run once.
benchmark::internal::Benchmark *
Register(const Options &options, const std::string &operation,
         const std::string &shape, const std::string &implementation, int size,
         std::function<void(benchmark::State &)> body, bool slow = false);

// Runs setup() untimed and op() timed once per iteration.
template <class Setup, class Op>
void RunTimed(benchmark::State &state, Setup &&setup, Op &&op) {
  for (auto _ : state) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    op();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

} // namespace bench

#endif // VOLPROFILE_BENCH_SUPPORT_HARNESS_H
