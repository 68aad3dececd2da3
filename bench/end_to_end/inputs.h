#ifndef VOLPROFILE_BENCH_END_TO_END_INPUTS_H
#define VOLPROFILE_BENCH_END_TO_END_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {
namespace e2e {

// The generated CSV files the end-to-end suite times whole commands on.
// kTicks: time,price,size on a 0.25 grid around 4500 (data/generate.py's
// random walk with its pull back to the open and bursts of heavy trading);
// kForex: time,price,size with 5 decimals, prices drawn uniformly from the
// 10,001 levels 1.05000 to 1.15000; kBars: time,open,high,low,close,volume,
// each bar twenty steps of the ticks' walk; kTicksGzip: the kTicks file of
// the same size through `gzip -6`; the Parquet shapes: the kTicks or kForex
// file of the same size as Parquet (zstd or snappy, DuckDB's row groups),
// written by DuckDB (SetParquetWriter) with the types its CSV reader gives
// the columns (a DOUBLE price, a BIGINT size).
enum class InputShape {
  kTicks,
  kForex,
  kBars,
  kTicksGzip,
  kTicksParquetZstd,
  kTicksParquetSnappy,
  kForexParquetZstd,
  kForexParquetSnappy
};

// The CSV shape a Parquet shape holds the rows of (the shape itself for
// the others).
InputShape CsvShapeOf(InputShape shape);
bool IsParquet(InputShape shape);

// The command that writes a Parquet input: its argv, to which the CSV file,
// the Parquet file and the codec are appended. Without one, EnsureInput
// throws for the Parquet shapes.
void SetParquetWriter(std::vector<std::string> argv);

struct Input {
  InputShape shape;
  std::int64_t rows = 0; // data rows, not counting the header
  std::string path;
  std::string tickSize; // as the tool's --tick-size takes it
  double tick = 0;
  std::uint64_t bytes = 0;     // the file's size on disk
  std::uint64_t textBytes = 0; // the CSV text's size (unpacked, for a .gz
                               // and the CSV a Parquet file was made from)
};

// The folder that holds the generated files: $VOLPROFILE_E2E_DATA when set,
// else the build folder's bench/e2e-data.
std::string DataFolder();

// The file of this shape and size, made on first use and kept for later runs
// (written under a temporary name and renamed, so that an interrupted run
// leaves no half file behind). The same shape and size give the same bytes.
// Throws std::runtime_error when the file cannot be written.
Input EnsureInput(InputShape shape, std::int64_t rows);

// The shape's name in benchmark names: ticks, forex, bars_spread, ticks_gz,
// ticks_parquet_zstd, ticks_parquet_snappy, forex_parquet_zstd,
// forex_parquet_snappy.
const char *ShapeName(InputShape shape);

} // namespace e2e
} // namespace bench

#endif // VOLPROFILE_BENCH_END_TO_END_INPUTS_H
