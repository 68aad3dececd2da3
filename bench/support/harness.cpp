/*
 * Names, sizes and runs the benchmarks of one binary. main first takes the harness's own options
 * out of argv, since Google Benchmark would report them as unrecognised and main would return 1.
 * The benchmarks are then registered with those options, which has to happen before
 * RunSpecifiedBenchmarks looks for them.
 */
#include "harness.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace bench {

// Steps by tens: lo 1000 with maxSize 50000 gives 1000 and 10000. The result is empty if maxSize
// is below lo, and a smoke run stops after lo.
std::vector<int> Sizes(const Options &options, int lo, int hi) {
  std::vector<int> sizes;
  for (long long n = lo; n <= hi && n <= options.maxSize; n *= 10) {
    sizes.push_back(static_cast<int>(n));
    if (options.smoke) {
      break;
    }
  }
  return sizes;
}

benchmark::internal::Benchmark *
Register(const Options &options, const std::string &operation,
         const std::string &shape, const std::string &implementation, int size,
         std::function<void(benchmark::State &)> body, bool slow) {
  const std::string name = operation + "/" + shape + "/" + implementation +
                           "/" + std::to_string(size);
  auto *b = benchmark::RegisterBenchmark(name.c_str(), std::move(body));
  b->UseManualTime();
  b->Unit(size >= 1000000 ? benchmark::kMillisecond : benchmark::kMicrosecond);
  if (options.smoke || slow) {
    b->Iterations(1)->Repetitions(1);
  }
  return b;
}

} // namespace bench

namespace {

// Takes the options of this harness out of argv, leaving Google Benchmark's.
bench::Options ParseOptions(int &argc, char **argv) {
  bench::Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (std::strncmp(arg, "--vp_max_size=", 14) == 0) {
      // Text that is not a number gives 0, so no size is registered.
      options.maxSize = std::atoi(arg + 14);
    } else if (std::strcmp(arg, "--vp_smoke") == 0) {
      options.smoke = true;
    } else {
      // kept never passes i, so moving arguments down in place overwrites none still to be read.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

} // namespace

int main(int argc, char **argv) {
  const bench::Options options = ParseOptions(argc, argv);
  bench::RegisterBenchmarks(options);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
