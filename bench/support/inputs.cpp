/*
 * Makes the benchmarks' input levels and digests their results. Ticks builds the sequence for a
 * shape and size on first request and keeps it until exit, so benchmarks that share one get the
 * same data. The seeds are fixed, so the data repeats from run to run, and Digest turns a result
 * into one number that equal results share.
 */
#include "inputs.h"

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>

namespace bench {
namespace {

constexpr int kBasePrice = 100000;
// The walk stays within kBasePrice +- kWalkHalfRange (about 4,000 prices).
constexpr int kWalkHalfRange = 2000;
constexpr int kFewPrices = 16;

// A bijection on 32-bit values (the finaliser of MurmurHash3): distinct
// inputs give distinct, well-mixed outputs.
std::uint32_t Mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85ebca6bu;
  x ^= x >> 13;
  x *= 0xc2b2ae35u;
  x ^= x >> 16;
  return x;
}

Level Tick(int price, double volume) {
  return Level{price, price, price, volume};
}

// Fractional volumes in [0.01, 1000): sums of them depend on the order of
// addition, which is what a merge must preserve.
double FractionalVolume(std::mt19937_64 &rng) {
  return 0.01 + std::uniform_real_distribution<double>(0.0, 999.99)(rng);
}

std::vector<Level> MakeTicks(Shape shape, int n) {
  std::vector<Level> ticks;
  ticks.reserve(static_cast<std::size_t>(n));
  // The seed depends on the shape but not on n.
  std::mt19937_64 rng(0x766f6c70726f66ull + static_cast<unsigned>(shape));
  switch (shape) {
  case Shape::kWalk: {
    int price = kBasePrice;
    for (int i = 0; i < n; ++i) {
      const int step = static_cast<int>(rng() % 3) - 1;
      price += step;
      // Turns the step back at the edge: at 102000 a step of +1 gives 102001, and taking off 2
      // leaves 101999.
      if (price > kBasePrice + kWalkHalfRange ||
          price < kBasePrice - kWalkHalfRange) {
        price -= 2 * step;
      }
      // Whole lots, as exchanges report them.
      ticks.push_back(Tick(price, static_cast<double>(1 + rng() % 500)));
    }
    break;
  }
  case Shape::kDistinct: {
    const auto seed = static_cast<std::uint32_t>(rng());
    for (int i = 0; i < n; ++i) {
      // Xor with a fixed seed and Mix32 both keep distinct values distinct, so no price repeats.
      // The prices spread over the whole int range, negative ones included.
      const auto bits = Mix32(static_cast<std::uint32_t>(i) ^ seed);
      int price;
      std::memcpy(&price, &bits, sizeof price);
      ticks.push_back(Tick(price, FractionalVolume(rng)));
    }
    break;
  }
  case Shape::kMerged:
    for (int i = 0; i < n; ++i) {
      ticks.push_back(Tick(kBasePrice + 2 * i, FractionalVolume(rng)));
    }
    break;
  case Shape::kDescending:
    for (int i = 0; i < n; ++i) {
      // Runs from kBasePrice + 2n down to kBasePrice + 2.
      ticks.push_back(Tick(kBasePrice + 2 * (n - i), FractionalVolume(rng)));
    }
    break;
  case Shape::kFew:
    for (int i = 0; i < n; ++i) {
      const int price = kBasePrice + 5 * static_cast<int>(rng() % kFewPrices);
      ticks.push_back(Tick(price, static_cast<double>(1 + rng() % 100)));
    }
    break;
  }
  return ticks;
}

} // namespace

const char *ShapeName(Shape shape) {
  switch (shape) {
  case Shape::kWalk:
    return "walk";
  case Shape::kDistinct:
    return "distinct";
  case Shape::kMerged:
    return "merged";
  case Shape::kDescending:
    return "descending";
  case Shape::kFew:
    return "few";
  }
  return "?";
}

const std::vector<Level> &Ticks(Shape shape, int n) {
  static std::map<std::pair<Shape, int>, std::unique_ptr<std::vector<Level>>>
      cache;
  // A filled slot is never replaced, so references captured by registered benchmarks stay valid.
  auto &slot = cache[{shape, n}];
  if (!slot) {
    slot = std::make_unique<std::vector<Level>>(MakeTicks(shape, n));
  }
  return *slot;
}

double Digest(const Level *levels, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull ^ n;
  const auto add = [&h](std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  };
  for (std::size_t i = 0; i < n; ++i) {
    add(static_cast<std::uint32_t>(levels[i].price));
    add(static_cast<std::uint32_t>(levels[i].high));
    add(static_cast<std::uint32_t>(levels[i].low));
    std::uint64_t bits;
    // Takes the exact bits, so a sum that differs only in its last place, through another order of
    // addition, changes the digest.
    std::memcpy(&bits, &levels[i].volume, sizeof bits);
    add(bits);
  }
  // Leaves 52 bits, which a double holds exactly.
  return static_cast<double>(h >> 12);
}

} // namespace bench
