#ifndef VOLPROFILE_BENCH_SUPPORT_INPUTS_H
#define VOLPROFILE_BENCH_SUPPORT_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A price level as a host would keep it in its own code: plain fields, no
// virtual destructor. The baselines work on these.
struct Level {
  int price;
  int high;
  int low;
  double volume;
};

// The input shapes that hosts produce.
enum class Shape {
  kWalk,       // ticks of a random walk over a few thousand prices
  kDistinct,   // all prices distinct, in random order
  kMerged,     // distinct prices in ascending order (a merged distribution)
  kDescending, // distinct prices in strictly descending order
  kFew,        // sixteen prices, each repeated many times, in random order
};

const char *ShapeName(Shape shape);

// The first n ticks of the shape, always the same for the same arguments:
// every generator has a fixed seed. The result is cached, so asking again for
// the same shape and size costs nothing.
const std::vector<Level> &Ticks(Shape shape, int n);

// A digest of levels (price, high, low and the bits of the volume, in order),
// reduced to 52 bits so that it survives as a benchmark counter. Two results
// with equal digests are, for the purpose of a benchmark, the same result.
double Digest(const Level *levels, std::size_t n);

} // namespace bench

#endif // VOLPROFILE_BENCH_SUPPORT_INPUTS_H
