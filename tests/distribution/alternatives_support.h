#ifndef VOLPROFILE_TESTS_DISTRIBUTION_ALTERNATIVES_SUPPORT_H
#define VOLPROFILE_TESTS_DISTRIBUTION_ALTERNATIVES_SUPPORT_H

// Shared pieces of the tests of the alternative sort-and-merge procedures: a
// derived class that reaches them, a plain level value compared bit for bit,
// and random inputs of several shapes.
#include "support/levels.h"
#include "support/session_array_probe.h"

#include <volprofile/volprofile.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace alternatives_test {

// A level as plain data, for tables of cases. Two levels are equal as
// SameLevel has it: their prices are, and their volumes have the same bits
// (so -0.0 differs from 0.0 and NaN equals NaN).
struct Level {
  int price;
  int high;
  int low;
  double volume;
};

inline bool operator==(const Level &a, const Level &b) {
  return SameLevel(CSession(a.price, a.high, a.low, a.volume),
                   CSession(b.price, b.high, b.low, b.volume));
}

inline void PrintTo(const Level &level, std::ostream *os) {
  *os << "(" << level.price << ", " << level.high << ", " << level.low << ", "
      << level.volume << " [0x" << std::hex << Bits(level.volume) << std::dec
      << "])";
}

inline Level Tick(int price, double volume) {
  return Level{price, price, price, volume};
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Levels = std::vector<Level>;

// A distribution whose protected procedures and levels the tests can reach.
class Host : public SessionArrayProbe {
public:

  explicit Host(const Levels &levels) {
    for (const Level &level : levels) {
      fnAddRange(level.price, level.high, level.low, level.volume);
    }
  }

  CArray<CSession, CSession &> &Sessions() { return m_arrSession; }

  Levels Read() {
    Levels levels;
    for (int i = 0; i < fnGetSize(); ++i) {
      const CSession &s = fnGetSession(i);
      levels.push_back(Level{s.m_nPrice, s.m_nHigh, s.m_nLow, s.m_dVolume});
    }
    return levels;
  }
};

// The shapes of random input: each stresses a different part of the pair
// rule and of the merges.
enum class Shape {
  Ticks,    // ticks on few prices: many equal prices
  Ranges,   // wide random ranges, partial overlaps mostly
  Nested,   // ranges inside ranges: within and containing
  Touching, // ranges on a grid that share their end prices
  Extremes, // prices at the ends of the 32-bit range, inverted ranges
};

constexpr Shape kAllShapes[] = {Shape::Ticks, Shape::Ranges, Shape::Nested,
                                Shape::Touching, Shape::Extremes};

// A volume drawn from a mix that makes empty levels, exact zero sums,
// negative volumes and NaN common; with positiveOnly, only volumes above 0.
inline double RandomVolume(std::mt19937 &random, bool positiveOnly) {
  static const double kPositive[] = {1.0, 2.0, 3.0, 0.5, 0.1, 1e-300, 1e300};
  static const double kAny[] = {0.0, -0.0, 1.0, 2.0, -1.0, -2.0, 3.0, kNaN};
  std::uniform_int_distribution<int> pick(0, 9);
  const int choice = pick(random);
  if (positiveOnly) {
    if (choice < 7) {
      return kPositive[choice];
    }
    return std::uniform_real_distribution<double>(0.001, 10.0)(random);
  }
  if (choice < 8) {
    return kAny[choice];
  }
  return std::uniform_real_distribution<double>(-5.0, 5.0)(random);
}

inline Level RandomLevel(std::mt19937 &random, Shape shape, bool positiveOnly) {
  auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const double volume = RandomVolume(random, positiveOnly);
  switch (shape) {
  case Shape::Ticks:
    return Tick(between(0, 7), volume);
  case Shape::Ranges: {
    const int low = between(-500, 500);
    const int high = low + between(0, 400);
    return Level{between(low, high), high, low, volume};
  }
  case Shape::Nested: {
    // Ranges centred on a few points: any two of one centre nest.
    const int centre = 100 * between(0, 2);
    const int half = between(0, 6) * 5;
    return Level{centre + between(-half, half), centre + half, centre - half,
                 volume};
  }
  case Shape::Touching: {
    const int low = 10 * between(0, 6);
    const int high = low + 10 * between(0, 2);
    return Level{low, high, low, volume};
  }
  case Shape::Extremes: {
    static const int kPrices[] = {std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::min() + 1,
                                  -1,
                                  0,
                                  1,
                                  std::numeric_limits<int>::max() - 1,
                                  std::numeric_limits<int>::max()};
    std::uniform_int_distribution<int> pick(0, 6);
    // The two ends are drawn independently: some ranges come out inverted.
    return Level{kPrices[pick(random)], kPrices[pick(random)],
                 kPrices[pick(random)], volume};
  }
  }
  return Tick(0, volume);
}

inline Levels RandomLevels(std::mt19937 &random, Shape shape, int count,
                           bool positiveOnly = false) {
  Levels levels;
  for (int i = 0; i < count; ++i) {
    levels.push_back(RandomLevel(random, shape, positiveOnly));
  }
  return levels;
}

} // namespace alternatives_test

#endif // VOLPROFILE_TESTS_DISTRIBUTION_ALTERNATIVES_SUPPORT_H
