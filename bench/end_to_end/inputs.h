#ifndef VOLPROFILE_BENCH_END_TO_END_INPUTS_H
#define VOLPROFILE_BENCH_END_TO_END_INPUTS_H

#include <cstdint>
#include <string>

namespace bench {
namespace e2e {

// The generated CSV files the end-to-end suite times whole commands on.
// kTicks: time,price,size on a 0.25 grid around 4500 (data/generate.py's
// random walk with its pull back to the open and bursts of heavy trading);
// kForex: time,price,size with 5 decimals, prices drawn uniformly from the
// 10,001 levels 1.05000 to 1.15000; kBars: time,open,high,low,close,volume,
// each bar twenty steps of the ticks' walk; kTicksGzip: the kTicks file of
// the same size through `gzip -6`.
enum class InputShape { kTicks, kForex, kBars, kTicksGzip };

struct Input {
  InputShape shape;
  std::int64_t rows = 0; // data rows, not counting the header
  std::string path;
  std::string tickSize; // as the tool's --tick-size takes it
  double tick = 0;
  std::uint64_t bytes = 0;     // the file's size on disk
  std::uint64_t textBytes = 0; // the CSV text's size (unpacked, for a .gz)
};

// The folder that holds the generated files: $VOLPROFILE_E2E_DATA when set,
// else the build folder's bench/e2e-data.
std::string DataFolder();

// The file of this shape and size, made on first use and kept for later runs
// (written under a temporary name and renamed, so that an interrupted run
// leaves no half file behind). The same shape and size give the same bytes.
// Throws std::runtime_error when the file cannot be written.
Input EnsureInput(InputShape shape, std::int64_t rows);

// The shape's name in benchmark names: ticks, forex, bars_spread, ticks_gz.
const char *ShapeName(InputShape shape);

} // namespace e2e
} // namespace bench

#endif // VOLPROFILE_BENCH_END_TO_END_INPUTS_H
