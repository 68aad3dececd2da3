/*
 * Makes market-data files for benchmarks and keeps them on disk for reuse. EnsureInput drives it:
 * it builds a path from generator version, shape and row count, and generates when no such file
 * exists. Random then feeds Session, a writer function per CSV shape takes the session forward row
 * by row, and Writer turns the numbers into text. The gzip and Parquet shapes first ensure their
 * CSV through a recursive call, then run an outside command over it. SetParquetWriter has to come
 * before a request for a Parquet file that is not yet on disk.
 */
#include "inputs.h"

#include "commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {
namespace e2e {
namespace {

// Bumped whenever the generator's output changes, so that a file kept by an
// earlier build is not taken for this one's.
constexpr int kGeneratorVersion = 1;
// The forex and bar files add 1 and 2 to this, so each CSV shape has its own stream. A new value
// changes the output, so kGeneratorVersion must then change too.
constexpr std::uint64_t kSeed = 20240517;
constexpr int kOpenSeconds = 9 * 3600 + 30 * 60;
constexpr int kSessionSeconds = 6 * 3600 + 30 * 60;
constexpr int kStepsPerBar = 20;

// xoshiro256**, seeded through splitmix64: fast, and the same numbers on
// every machine (std::mt19937 would do, but its distributions are not
// portable across standard libraries).
class Random {
public:
  // The state must not be all zero, or Next would return zero for ever. The mixing is one-to-one
  // and the four inputs differ, so at most one word can be zero.
  explicit Random(std::uint64_t seed) {
    for (std::uint64_t &word : m_state) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }
  // The result and t both come from the old m_state[1], so they are taken before the updates. The
  // order of the XORs matters: each uses words already changed above it.
  std::uint64_t Next() {
    const std::uint64_t result = Rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = Rotl(m_state[3], 45);
    return result;
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
  // k must lie in 1 to 63, since a shift by 64 is undefined; the callers pass 7 and 45.
  static std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }
  std::uint64_t m_state[4];
};

// data/generate.py's session: a walk of -2..+2 ticks (weights 1, 12, 30, 12,
// 1) leaning back toward the open, Pareto(1.6) sizes, three times heavier in
// the first and last 3% of the session and five times in five flurries.
class Session {
public:
  // The flurries take ten numbers from the stream before the first step, so changing their count
  // or order changes every row that follows.
  Session(std::int64_t steps, std::uint64_t seed)
      : m_random(seed), m_steps(steps) {
    for (Flurry &flurry : m_flurries) {
      flurry.centre = m_random.Uniform(0.1, 0.9);
      flurry.width = m_random.Uniform(0.004, 0.012);
    }
  }
  // Takes step i of the session: moves the price, returns the trade's size.
  std::int64_t Step(std::int64_t i) {
    const double t = static_cast<double>(i) / static_cast<double>(m_steps);
    double burst = (t < 0.03 || t > 0.97) ? 3.0 : 1.0;
    for (const Flurry &flurry : m_flurries) {
      // The width is a half-width: 0.01 covers 2% of the session. Overlapping flurries still give
      // 5, as the factor is set and not multiplied.
      if (std::fabs(t - flurry.centre) < flurry.width) {
        burst = 5.0;
      }
    }
    // 56 is the sum of the weights, and the limits below are their running totals 1, 13, 43 and
    // 55.
    const std::uint64_t pick = m_random.Next() % 56;
    int step = pick < 1    ? -2
               : pick < 13 ? -1
               : pick < 43 ? 0
               : pick < 55 ? 1
                           : 2;
    // The distance from the start gives the chance of one extra tick back. At 100 ticks above it,
    // drift is -0.04, so 4% of steps go one lower; from 2,500 ticks away the pull is certain.
    const double drift = static_cast<double>(kStart - m_ticks) * 0.0004;
    if (m_random.Uniform() < std::fabs(drift)) {
      step += drift > 0 ? 1 : -1;
    }
    m_ticks += step;
    return Size(burst);
  }
  std::int64_t Size(double burst) {
    // Inverts the Pareto distribution with minimum 1. Uniform stays below 1, so the base is never
    // zero and the power is finite. A draw of 0.5 gives about 1.54, which is size 1 normally and 7
    // in a flurry (7.71 cut down).
    const double pareto = std::pow(1.0 - m_random.Uniform(), -1.0 / 1.6);
    const auto size = static_cast<std::int64_t>(pareto * burst);
    return size < 1 ? 1 : size;
  }
  std::int64_t Ticks() const { return m_ticks; }
  Random &Numbers() { return m_random; }

  static constexpr std::int64_t kStart = 18000; // 4500.00 in ticks of 0.25

private:
  struct Flurry {
    double centre, width;
  };
  Random m_random;
  std::int64_t m_steps;
  std::int64_t m_ticks = kStart;
  Flurry m_flurries[5];
};

// A buffered writer of decimal text: the files run to gigabytes, so each
// field is formatted by hand into one large buffer.
class Writer {
public:
  explicit Writer(const std::string &path)
      : m_path(path), m_file(std::fopen(path.c_str(), "wb")) {
    if (m_file == nullptr) {
      throw std::runtime_error("cannot write " + path + ": " +
                               std::strerror(errno));
    }
    m_buffer.resize(kBufferSize);
  }
  // Closes without flushing, for when an exception cuts the writing short. Rows still in the
  // buffer are lost unless Close has run.
  ~Writer() {
    if (m_file != nullptr) {
      std::fclose(m_file);
    }
  }
  // Like the other field methods, this does not check for room. EndRow leaves at least kRowRoom
  // bytes free, so one row with its newline must fit in 256.
  void Text(const char *text) {
    while (*text != 0) {
      m_buffer[m_used++] = *text++;
    }
  }
  void Char(char c) { m_buffer[m_used++] = c; }
  // Digits come out lowest first, so they are collected and then copied backwards; 5 with
  // minDigits 2 becomes 05. The do loop gives zero its one digit. The array holds the 20 digits of
  // the largest value, and minDigits must not exceed 24.
  void Unsigned(std::uint64_t value, int minDigits = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n < minDigits) {
      digits[n++] = '0';
    }
    while (n > 0) {
      m_buffer[m_used++] = digits[--n];
    }
  }
  void Time(std::int64_t seconds) {
    Unsigned(static_cast<std::uint64_t>(seconds / 3600), 2);
    Char(':');
    Unsigned(static_cast<std::uint64_t>(seconds / 60 % 60), 2);
    Char(':');
    Unsigned(static_cast<std::uint64_t>(seconds % 60), 2);
  }
  // A price in ticks of 0.25 as exact decimal text: 18001 is 4500.25.
  void QuarterPrice(std::int64_t ticks) {
    // Whole cents keep floating point out of it: 18002 ticks are 450050 cents, written as 4500, a
    // point and 50. The ticks must not be negative, because the cast would wrap.
    const auto cents = static_cast<std::uint64_t>(ticks * 25);
    Unsigned(cents / 100);
    Char('.');
    Unsigned(cents % 100, 2);
  }
  // Ends a row; writes the buffer out when it is nearly full.
  void EndRow() {
    Char('\n');
    if (m_used > kBufferSize - kRowRoom) {
      Flush();
    }
  }
  void Close() {
    Flush();
    const int closed = std::fclose(m_file);
    // Cleared before the check, so that the destructor does not close the stream again when this
    // throws.
    m_file = nullptr;
    if (closed != 0) {
      throw std::runtime_error("cannot write " + m_path + ": " +
                               std::strerror(errno));
    }
  }

private:
  static constexpr std::size_t kBufferSize = 8 << 20;
  static constexpr std::size_t kRowRoom = 256;
  void Flush() {
    if (std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used) {
      throw std::runtime_error("cannot write " + m_path + ": " +
                               std::strerror(errno));
    }
    m_used = 0;
  }
  std::string m_path;
  std::FILE *m_file;
  std::vector<char> m_buffer;
  std::size_t m_used = 0;
};

// Spreads the rows evenly over the session. With i below count the offset is at most 23399, so
// times stay within 09:30:00 to 15:59:59. Row 1 of 1,000 falls at 23 seconds, 09:30:23. Above
// 23,400 rows, neighbours share a second.
std::int64_t SessionSecond(std::int64_t i, std::int64_t count) {
  return kOpenSeconds + i * kSessionSeconds / count;
}

void WriteTicks(const std::string &path, std::int64_t rows) {
  Writer out(path);
  out.Text("time,price,size\n");
  Session session(rows, kSeed);
  for (std::int64_t i = 0; i < rows; ++i) {
    const std::int64_t size = session.Step(i);
    out.Time(SessionSecond(i, rows));
    out.Char(',');
    out.QuarterPrice(session.Ticks());
    out.Char(',');
    out.Unsigned(static_cast<std::uint64_t>(size));
    out.EndRow();
  }
  out.Close();
}

void WriteForex(const std::string &path, std::int64_t rows) {
  Writer out(path);
  out.Text("time,price,size\n");
  Session session(rows, kSeed + 1);
  for (std::int64_t i = 0; i < rows; ++i) {
    // 1.05000 + k * 0.00001 for k in 0..10000.
    const std::uint64_t level = session.Numbers().Next() % 10001;
    out.Time(SessionSecond(i, rows));
    out.Text(",1.");
    // The five digits run from 05000 to 15000, so the text before them supplies the 1 and the
    // point.
    out.Unsigned(5000 + level, 5);
    out.Char(',');
    out.Unsigned(static_cast<std::uint64_t>(session.Size(1.0)));
    out.EndRow();
  }
  out.Close();
}

void WriteBars(const std::string &path, std::int64_t rows) {
  Writer out(path);
  out.Text("time,open,high,low,close,volume\n");
  // The session is told the total steps, not the bars, so that its bursts are placed over the
  // whole file.
  const std::int64_t steps = rows * kStepsPerBar;
  Session session(steps, kSeed + 2);
  for (std::int64_t bar = 0; bar < rows; ++bar) {
    // Read before the bar's first step, so each bar opens at the previous close and the first at
    // 4500.00.
    const std::int64_t open = session.Ticks();
    std::int64_t high = open, low = open, volume = 0;
    for (int k = 0; k < kStepsPerBar; ++k) {
      volume += session.Step(bar * kStepsPerBar + k);
      high = std::max(high, session.Ticks());
      low = std::min(low, session.Ticks());
    }
    out.Time(SessionSecond(bar, rows));
    for (std::int64_t price : {open, high, low, session.Ticks()}) {
      out.Char(',');
      out.QuarterPrice(price);
    }
    out.Char(',');
    out.Unsigned(static_cast<std::uint64_t>(volume));
    out.EndRow();
  }
  out.Close();
}

void MakeFolder(const std::string &path) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    // Starting at index 2 passes the leading slash of an absolute path, which would give an empty
    // prefix. For /tmp/x the passes make /tmp and then, with slash at npos, the whole path.
    slash = path.find('/', slash + 1);
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot make " + prefix + ": " +
                               std::strerror(errno));
    }
  }
}

// Leaves bytes untouched when it returns false, and takes any failure of stat as absence.
bool Exists(const std::string &path, std::uint64_t &bytes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return false;
  }
  bytes = static_cast<std::uint64_t>(info.st_size);
  return true;
}

} // namespace

const char *ShapeName(InputShape shape) {
  switch (shape) {
  case InputShape::kTicks:
    return "ticks";
  case InputShape::kForex:
    return "forex";
  case InputShape::kBars:
    return "bars_spread";
  case InputShape::kTicksGzip:
    return "ticks_gz";
  case InputShape::kTicksParquetZstd:
    return "ticks_parquet_zstd";
  case InputShape::kTicksParquetSnappy:
    return "ticks_parquet_snappy";
  case InputShape::kForexParquetZstd:
    return "forex_parquet_zstd";
  case InputShape::kForexParquetSnappy:
    return "forex_parquet_snappy";
  }
  return "?";
}

InputShape CsvShapeOf(InputShape shape) {
  switch (shape) {
  case InputShape::kTicksParquetZstd:
  case InputShape::kTicksParquetSnappy:
    return InputShape::kTicks;
  case InputShape::kForexParquetZstd:
  case InputShape::kForexParquetSnappy:
    return InputShape::kForex;
  // Gzip stays itself here although it holds the ticks' rows: IsParquet takes any shape that maps
  // to another for Parquet.
  default:
    return shape;
  }
}

bool IsParquet(InputShape shape) { return CsvShapeOf(shape) != shape; }

namespace {
std::vector<std::string> g_parquetWriter;
} // namespace

void SetParquetWriter(std::vector<std::string> argv) {
  g_parquetWriter = std::move(argv);
}

std::string DataFolder() {
  const char *chosen = std::getenv("VOLPROFILE_E2E_DATA");
  // A variable that is set but empty counts as unset.
  return chosen != nullptr && *chosen != 0 ? chosen
                                           : VOLPROFILE_E2E_BUILD_DIR
             "/e2e-data";
}

Input EnsureInput(InputShape shape, std::int64_t rows) {
  Input input;
  input.shape = shape;
  input.rows = rows;
  const bool forex = CsvShapeOf(shape) == InputShape::kForex;
  input.tickSize = forex ? "0.00001" : "0.25";
  input.tick = forex ? 0.00001 : 0.25;
  const char *stem = forex                        ? "forex"
                     : shape == InputShape::kBars ? "bars"
                                                  : "ticks";
  const std::string folder = DataFolder();
  const bool snappy = shape == InputShape::kTicksParquetSnappy ||
                      shape == InputShape::kForexParquetSnappy;
  input.path = folder + "/v" + std::to_string(kGeneratorVersion) + "-" + stem +
               "-" + std::to_string(rows) +
               (shape == InputShape::kTicksGzip ? ".csv.gz"
                : IsParquet(shape)              ? (snappy ? ".snappy.parquet"
                                                          : ".zstd.parquet")
                                                : ".csv");
  // The CSV is ensured even when the packed file already exists, because its size is needed for
  // textBytes.
  if (shape == InputShape::kTicksGzip) {
    input.textBytes = EnsureInput(InputShape::kTicks, rows).bytes;
  } else if (IsParquet(shape)) {
    input.textBytes = EnsureInput(CsvShapeOf(shape), rows).bytes;
  }
  if (Exists(input.path, input.bytes)) {
    // Zero means that no CSV was consulted above, so the file is itself the text.
    if (input.textBytes == 0) {
      input.textBytes = input.bytes;
    }
    return input;
  }
  MakeFolder(folder);
  // The partial file sits in the same folder, so the rename stays within one file system and
  // replaces the name in one step.
  const std::string partial = input.path + ".partial";
  std::fprintf(stderr, "bench_end_to_end: generating %s\n", input.path.c_str());
  switch (shape) {
  case InputShape::kTicks:
    WriteTicks(partial, rows);
    break;
  case InputShape::kForex:
    WriteForex(partial, rows);
    break;
  case InputShape::kBars:
    WriteBars(partial, rows);
    break;
  case InputShape::kTicksGzip: {
    const Input plain = EnsureInput(InputShape::kTicks, rows);
    Command gzip;
    // -n keeps the name and time out of the header, so that equal input gives equal bytes; -c
    // leaves the CSV in place.
    gzip.argv = {"gzip", "-6", "-n", "-c", plain.path};
    gzip.stdoutPath = partial;
    const Outcome outcome = Run(gzip);
    if (outcome.status != 0) {
      throw std::runtime_error(gzip.Text() + " failed: " + outcome.stderrTail);
    }
    break;
  }
  case InputShape::kTicksParquetZstd:
  case InputShape::kTicksParquetSnappy:
  case InputShape::kForexParquetZstd:
  case InputShape::kForexParquetSnappy: {
    if (g_parquetWriter.empty()) {
      throw std::runtime_error("no writer of Parquet files (DuckDB) for " +
                               input.path);
    }
    Command write;
    write.argv = g_parquetWriter;
    write.argv.insert(write.argv.end(),
                      {EnsureInput(CsvShapeOf(shape), rows).path, partial,
                       snappy ? "snappy" : "zstd"});
    const Outcome outcome = Run(write);
    if (outcome.status != 0) {
      throw std::runtime_error(write.Text() + " failed: " + outcome.stderrTail);
    }
    break;
  }
  }
  // Exists also fills in the size of the new file, which textBytes may need below.
  if (std::rename(partial.c_str(), input.path.c_str()) != 0 ||
      !Exists(input.path, input.bytes)) {
    throw std::runtime_error("cannot rename " + partial + ": " +
                             std::strerror(errno));
  }
  if (input.textBytes == 0) {
    input.textBytes = input.bytes;
  }
  return input;
}

} // namespace e2e
} // namespace bench
