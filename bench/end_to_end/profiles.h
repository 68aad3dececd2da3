#ifndef VOLPROFILE_BENCH_END_TO_END_PROFILES_H
#define VOLPROFILE_BENCH_END_TO_END_PROFILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {
namespace e2e {

// One level of a profile as a command printed it: its price in whole ticks
// and its volume.
struct PrintedLevel {
  std::int64_t tick;
  double volume;
};

// Reads the levels of a CSV profile: a header line when the first field is
// not a number, then one level per line with its price and volume in the
// given columns (counted from 0), in any order. Returns the levels by price.
// Throws std::runtime_error naming the line when a price is not a number or
// off the grid of `tick`, a volume is not a number, or a price repeats.
std::vector<PrintedLevel> ReadProfile(const std::string &path, int priceColumn,
                                      int volumeColumn, double tick);

// Empty when the two profiles have the same prices and volumes; volumes may
// differ by `relative` of the larger (0: bit for bit). Otherwise says how
// they differ, naming the first price that differs.
std::string ProfileDifference(const std::vector<PrintedLevel> &expected,
                              const std::vector<PrintedLevel> &actual,
                              double relative, double tick);

} // namespace e2e
} // namespace bench

#endif // VOLPROFILE_BENCH_END_TO_END_PROFILES_H
