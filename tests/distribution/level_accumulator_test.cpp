// CLevelAccumulator against the plain path (fnAddTick / fnAddRange, then
// fnSortAndMerge) on the same input, bit for bit; merged partials; scaled
// volumes; allocation failures; the memory that a wide span of prices takes.
#include "support/allocation_failure_guard.h"
#include "support/levels.h"
#include "support/raises.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// One input: a tick (high and low equal to the price, added by fnAddTick) or
// a range.
struct Input {
  // Decides how the level is fed in: when true only price and volume reach fnAddTick, and the high
  // and low of level are not read; when false all four values go to fnAddRange.
  bool tick;
  CSession level;
};

// Builds a quiet NaN by its bits, so that tests can tell which of several NaN values survived a
// merge. The exponent and quiet bits are set whatever the payload, so payload 0 also gives a NaN;
// only the low 20 bits of payload are kept. Payload 2 with negative gives 0xFFF8000000000002.
double NaNWithPayload(std::uint64_t payload, bool negative) {
  std::uint64_t bits = 0x7FF8000000000000ull | (payload & 0xFFFFFull);
  if (negative) {
    bits |= 0x8000000000000000ull;
  }
  double value;
  // Copying the bytes keeps the payload and sign exactly; a cast would convert the integer's value
  // instead.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Volumes of every kind: NaN with payloads and signs, infinities, zeros of
// both signs, negative, fractional (inexact sums), whole numbers.
double AnyVolume(std::mt19937_64 &random) {
  // Cases 0 to 5 take one draw in sixteen each, and the default the other ten.
  switch (random() % 16) {
  case 0:
    return NaNWithPayload(random(), random() % 2 == 0);
  case 1:
    return -0.0;
  case 2:
    return 0.0;
  case 3:
    return -static_cast<double>(random() % 1000) / 7;
  case 4:
    // An infinity comes up once in 1,024 draws (1/16 times 1/64), so most sums stay finite;
    // otherwise a multiple of 0.1, which binary mostly cannot hold exactly, making the sum depend
    // on the order of adding.
    return random() % 64 == 0 ? std::numeric_limits<double>::infinity()
                              : 0.1 * static_cast<double>(random() % 50);
  case 5:
    return random() % 64 == 0 ? -std::numeric_limits<double>::infinity()
                              : 1e-3;
  default:
    // A whole number below 100,000 scaled by a power of two from 2^-10 to 2^9, so the value itself
    // is exact.
    return std::ldexp(static_cast<double>(random() % 100000),
                      static_cast<int>(random() % 20) - 10);
  }
}

// Whole numbers (exact sums), negative and zero ones, and now and then NaN.
double WholeVolume(std::mt19937_64 &random, bool withNaN) {
  // With withNaN false the test short-circuits and draws nothing here, so the same seed then
  // yields a different sequence, not the same one without its NaN values.
  if (withNaN && random() % 50 == 0) {
    return NaNWithPayload(random(), random() % 2 == 0);
  }
  if (random() % 20 == 0) {
    return -0.0;
  }
  // Runs from -500,000 to 1,499,999. Even 400,000 of these add up to less than 6e11, far below
  // 2^53, so their sums are exact however they are grouped.
  return static_cast<double>(static_cast<long long>(random() % 2000000) -
                             500000);
}

enum class Prices {
  kWalk,       // a random walk of ticks
  kFew,        // eight prices, heavy duplicates
  kBothEnds,   // near INT_MIN, near INT_MAX and near 0
  kAnywhere,   // any 32-bit value
  kSparseThenDense, // spread prices first, the gaps filled later
  kDenseWide,  // 700,000 neighbouring prices: more than the window holds
};

// Only kWalk changes walk, which the caller must keep between calls; only kSparseThenDense reads i
// and n, to know which phase the input is in.
int NextPrice(Prices kind, std::mt19937_64 &random, long long &walk, int i,
              int n) {
  switch (kind) {
  case Prices::kWalk:
    walk += static_cast<long long>(random() % 7) - 3;
    return static_cast<int>(walk);
  case Prices::kFew:
    return 1000 + static_cast<int>(random() % 8) * 5;
  case Prices::kBothEnds: {
    const long long offset = static_cast<long long>(random() % 3000);
    switch (random() % 3) {
    case 0:
      // The sum is done in long long, because offset is one, and the offsets up to 2,999 keep the
      // result within int; the third branch gives -1500 to 1499.
      return static_cast<int>(INT_MIN + offset);
    case 1:
      return static_cast<int>(INT_MAX - offset);
    default:
      return static_cast<int>(offset - 1500);
    }
  }
  case Prices::kAnywhere:
    // Keeps the low 32 bits of the draw, so negative prices are as likely as the others.
    return static_cast<int>(static_cast<std::uint32_t>(random()));
  case Prices::kSparseThenDense:
    // The first quarter of the inputs falls on multiples of 997 up to 996,003. The rest come from
    // 0 to 996,999, so they land between prices that are already held.
    if (i < n / 4) {
      return static_cast<int>(random() % 1000) * 997;
    }
    return static_cast<int>(random() % 997000);
  case Prices::kDenseWide:
    return static_cast<int>(random() % 700000) - 350000;
  }
  // Each enumerator returns above; this only gives the function a value on the path after the
  // switch.
  return 0;
}

// Builds the whole input up front from one seeded generator. Callers hand the same vector to both
// paths, so a comparison does not depend on drawing the numbers twice.
std::vector<Input> MakeInputs(Prices kind, int n, std::uint64_t seed,
                              bool wholeVolumes, bool withNaN = true) {
  std::mt19937_64 random(seed);
  std::vector<Input> inputs;
  long long walk = 50000;
  for (int i = 0; i < n; ++i) {
    const int price = NextPrice(kind, random, walk, i, n);
    const double volume =
        wholeVolumes ? WholeVolume(random, withNaN) : AnyVolume(random);
    if (random() % 3 == 0) {
      // The offset for the high runs from -3 to 5 and that for the low from -5 to 3, so some
      // ranges get a high offset below their low offset, and some do not enclose their own price.
      const int high = PriceNear(price, static_cast<long long>(random() % 9) - 3);
      const int low = PriceNear(price, static_cast<long long>(random() % 9) - 5);
      inputs.push_back(Input{false, CSession(price, high, low, volume)});
    } else {
      inputs.push_back(Input{true, CSession(price, volume)});
    }
  }
  return inputs;
}

// The helpers that assert return void because ASSERT_EQ leaves its function with a plain return.
// That ends only this call: the caller's loop goes on, with the failure recorded.
void AddPlain(SessionArrayProbe &plain, const Input &in) {
  if (in.tick) {
    ASSERT_EQ(plain.fnAddTick(in.level.m_nPrice, in.level.m_dVolume), 1);
  } else {
    ASSERT_EQ(plain.fnAddRange(in.level.m_nPrice, in.level.m_nHigh,
                               in.level.m_nLow, in.level.m_dVolume),
              1);
  }
}

// Returns the result instead of asserting it, since the allocation test expects some adds to be
// refused and has to tell which.
int Accumulate(CLevelAccumulator &accumulator, const Input &in) {
  return in.tick ? accumulator.fnAddTick(in.level.m_nPrice, in.level.m_dVolume)
                 : accumulator.fnAddRange(in.level.m_nPrice, in.level.m_nHigh,
                                          in.level.m_nLow, in.level.m_dVolume);
}

// The reference result: all inputs are stored first, in order, and merged in one go at the end.
// Pass an empty object, or its old levels would be merged in as well.
void PlainPath(const std::vector<Input> &inputs, SessionArrayProbe &plain) {
  for (const Input &in : inputs) {
    AddPlain(plain, in);
  }
  ASSERT_EQ(plain.fnSortAndMerge(), 1);
}

// Levels are added one at a time and written out once. The result must come in empty: the append
// goes behind what is there, and the size check at the end would then not hold.
void AccumulatedPath(const std::vector<Input> &inputs,
                     SessionArrayProbe &result) {
  CLevelAccumulator accumulator;
  for (const Input &in : inputs) {
    ASSERT_EQ(Accumulate(accumulator, in), 1);
  }
  ASSERT_EQ(accumulator.fnAppendTo(result), 1);
  EXPECT_EQ(accumulator.fnGetSize(), result.fnGetSize());
}

struct Shape {
  const char *name;
  Prices prices;
  int n;
};

// The counts are chosen per shape: dense_wide draws 400,000 times from 700,000 prices, which
// leaves roughly 305,000 distinct ones, while few puts 100,000 inputs on eight prices.
const Shape kShapes[] = {
    {"walk", Prices::kWalk, 200000},
    {"few", Prices::kFew, 100000},
    {"both_ends", Prices::kBothEnds, 60000},
    {"anywhere", Prices::kAnywhere, 30000},
    {"sparse_then_dense", Prices::kSparseThenDense, 120000},
    {"dense_wide", Prices::kDenseWide, 400000},
};

// The volumes include fractions, so equality to the bit also demands that both paths add the
// volumes of one price in input order; another order could differ in the last bits.
TEST(LevelAccumulator, EqualsThePlainPathBitForBit) {
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::vector<Input> inputs = MakeInputs(shape.prices, shape.n, 7, false);
    SessionArrayProbe plain;
    SessionArrayProbe accumulated;
    PlainPath(inputs, plain);
    AccumulatedPath(inputs, accumulated);
    EXPECT_TRUE(SameLevels(accumulated.m_arrSession, plain.m_arrSession));
  }
}

// Cases whose result is known by hand, so that the two paths cannot agree on
// a wrong answer: the merge of highs, lows and volumes, zeros' signs, NaN.
TEST(LevelAccumulator, HandCheckedLevels) {
  // The expected levels are listed by ascending price, as both paths return them, and compared in
  // that order.
  struct Case {
    const char *name;
    std::vector<Input> inputs;
    std::vector<CSession> expected;
  };
  const double nan1 = NaNWithPayload(1, false);
  const double nan2 = NaNWithPayload(2, true);
  // In the worked example price 5 takes the higher high (7 of 6 and 7), the lower low (4 of 4 and
  // 5) and 10 + 30 = 40; price 3 starts as the tick 3/3 and its range pulls the low to 1. In the
  // second case input order gives 0.6000000000000001, where 0.1 + (0.2 + 0.3) would give 0.6.
  const std::vector<Case> cases = {
      {"worked example",
       {{false, CSession(5, 6, 4, 10.0)},
        {true, CSession(3, 20.0)},
        {false, CSession(5, 7, 5, 30.0)},
        {true, CSession(8, 40.0)},
        {false, CSession(3, 3, 1, 50.0)}},
       {CSession(3, 3, 1, 70.0), CSession(5, 7, 4, 40.0),
        CSession(8, 8, 8, 40.0)}},
      {"sum in input order",
       {{false, CSession(5, 5, 5, 0.1)},
        {false, CSession(5, 9, 2, 0.2)},
        {false, CSession(5, 4, 1, 0.3)}},
       {CSession(5, 9, 1, (0.1 + 0.2) + 0.3)}},
      {"a lone -0.0 stays", {{true, CSession(1, -0.0)}}, {CSession(1, -0.0)}},
      {"-0.0 + -0.0", {{true, CSession(1, -0.0)}, {true, CSession(1, -0.0)}},
       {CSession(1, -0.0)}},
      {"0.0 + -0.0", {{true, CSession(1, 0.0)}, {true, CSession(1, -0.0)}},
       {CSession(1, 0.0)}},
      {"two NaN: the later one", {{true, CSession(2, nan1)}, {true, CSession(2, nan2)}},
       {CSession(2, nan2)}},
      {"NaN then a number", {{true, CSession(2, nan1)}, {true, CSession(2, 4.0)}},
       {CSession(2, nan1)}},
      {"high below low kept",
       {{false, CSession(5, 4, 6, 1.0)}},
       {CSession(5, 4, 6, 1.0)}},
      {"ends of the range",
       {{true, CSession(INT_MAX, 1.0)}, {true, CSession(INT_MIN, 2.0)},
        {true, CSession(0, 3.0)}, {true, CSession(INT_MAX, -4.0)}},
       {CSession(INT_MIN, 2.0), CSession(0, 3.0), CSession(INT_MAX, -3.0)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SessionArrayProbe accumulated;
    AccumulatedPath(c.inputs, accumulated);
    SessionArrayProbe expected;
    Fill(expected.m_arrSession, c.expected);
    EXPECT_TRUE(SameLevels(accumulated.m_arrSession, expected.m_arrSession));
    // The plain path is held to the same table, so the reference used by the other tests is itself
    // pinned down on these cases.
    SessionArrayProbe plain;
    PlainPath(c.inputs, plain);
    EXPECT_TRUE(SameLevels(plain.m_arrSession, expected.m_arrSession));
  }
}

// An append neither sorts nor merges the target: the 9 stays in front and the second append
// repeats prices 2 and 4 behind the first. It also leaves the accumulator's levels in place, and
// appending from an empty one succeeds and adds nothing.
TEST(LevelAccumulator, AppendsBehindExistingLevelsAndKeepsItsOwn) {
  CLevelAccumulator accumulator;
  SessionArrayProbe target;
  SessionArrayProbe empty;
  EXPECT_EQ(accumulator.fnAppendTo(empty), 1);
  EXPECT_EQ(empty.fnGetSize(), 0);
  ASSERT_EQ(target.fnAddTick(9, 1.0), 1);
  ASSERT_EQ(accumulator.fnAddTick(4, 2.0), 1);
  ASSERT_EQ(accumulator.fnAddTick(2, 3.0), 1);
  ASSERT_EQ(accumulator.fnAppendTo(target), 1);
  ASSERT_EQ(accumulator.fnAppendTo(target), 1);
  SessionArrayProbe expected;
  Fill(expected.m_arrSession,
       {CSession(9, 1.0), CSession(2, 3.0), CSession(4, 2.0), CSession(2, 3.0),
        CSession(4, 2.0)});
  EXPECT_TRUE(SameLevels(target.m_arrSession, expected.m_arrSession));
  // After removal the accumulator must be usable again, with no trace of prices 2 and 4 in its
  // count.
  accumulator.fnRemoveAll();
  EXPECT_EQ(accumulator.fnGetSize(), 0);
  ASSERT_EQ(accumulator.fnAddTick(7, 1.5), 1);
  EXPECT_EQ(accumulator.fnGetSize(), 1);
}

// Parts [cut k, cut k+1) of the input, each accumulated on its own.
std::vector<std::vector<Input>> Split(const std::vector<Input> &inputs,
                                      const std::vector<std::size_t> &cuts) {
  std::vector<std::vector<Input>> parts;
  std::size_t from = 0;
  // One round more than there are cuts: the last part runs to the end of the input. Cuts {2, 5} of
  // seven inputs give [0, 2), [2, 5) and [5, 7). The cuts must ascend and stay within the input,
  // which is not checked.
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : inputs.size();
    parts.emplace_back(inputs.begin() + static_cast<std::ptrdiff_t>(from),
                       inputs.begin() + static_cast<std::ptrdiff_t>(to));
    from = to;
  }
  return parts;
}

// The parts accumulated on their own and merged, left to right, into the
// first part's accumulator; or as a balanced tree ((p0 + p1) + (p2 + p3)).
void MergedParts(const std::vector<std::vector<Input>> &parts, bool tree,
                 SessionArrayProbe &result) {
  // One accumulator per part. There must be at least one part, since the result is always read
  // from partials[0].
  std::vector<CLevelAccumulator> partials(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (const Input &in : parts[i]) {
      ASSERT_EQ(Accumulate(partials[i], in), 1);
    }
  }
  if (tree) {
    // Each round merges a run into the one directly left of it, so the parts keep their input
    // order. With six parts: 0+1, 2+3, 4+5, then 0+2, then 0+4; at step 2 part 4 has no partner
    // and waits.
    for (std::size_t step = 1; step < partials.size(); step *= 2) {
      for (std::size_t i = 0; i + step < partials.size(); i += 2 * step) {
        ASSERT_EQ(partials[i].fnMerge(partials[i + step]), 1);
      }
    }
  } else {
    for (std::size_t i = 1; i < partials.size(); ++i) {
      ASSERT_EQ(partials[0].fnMerge(partials[i]), 1);
    }
  }
  ASSERT_EQ(partials[0].fnAppendTo(result), 1);
}

// Whole volumes make the sums independent of grouping, so chain and tree must both match the plain
// path. For NaN it is the order that counts: the last one at a price wins, and both ways of
// merging keep the parts in order.
TEST(LevelAccumulator, MergedPartialsWithExactVolumesEqualThePlainPath) {
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::vector<Input> inputs = MakeInputs(shape.prices, shape.n, 11, true);
    const std::size_t n = inputs.size();
    SessionArrayProbe plain;
    PlainPath(inputs, plain);
    for (bool tree : {false, true}) {
      SCOPED_TRACE(tree ? "tree" : "chain");
      SessionArrayProbe merged;
      // The cuts include uneven parts: n / 3 to n / 3 + 1 holds a single input and the last part
      // only five.
      MergedParts(Split(inputs, {n / 7, n / 3, n / 3 + 1, n / 2, n - 5}), tree,
                  merged);
      EXPECT_TRUE(SameLevels(merged.m_arrSession, plain.m_arrSession));
    }
  }
}

// With any volumes the merged result is each part's sum, added part after
// part: the reference merges the parts' plain results in that order.
TEST(LevelAccumulator, MergedPartialsAddThePartsSumsInOrder) {
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::vector<Input> inputs =
        MakeInputs(shape.prices, shape.n, 13, false);
    const std::size_t n = inputs.size();
    const auto parts = Split(inputs, {n / 5, n / 2, 3 * n / 4});
    // Keyed by price, so walking it later yields the reference in ascending order without a sort.
    std::map<int, CSession> expected;
    for (const auto &part : parts) {
      SessionArrayProbe partial;
      PlainPath(part, partial);
      for (int i = 0; i < partial.fnGetSize(); ++i) {
        const CSession &level = partial.fnGetSession(i);
        auto found = expected.find(level.m_nPrice);
        if (found == expected.end()) {
          // The first part that has this price contributes its level unchanged; only later parts
          // are added to it.
          expected.emplace(level.m_nPrice, level);
          continue;
        }
        // A one-level plain merge gives the rule for two levels of a price.
        SessionArrayProbe pair;
        // The level gathered so far goes in first and the new part's level second. Swapping them
        // would change which NaN survives.
        ASSERT_EQ(pair.fnAddRange(level.m_nPrice, found->second.m_nHigh,
                                  found->second.m_nLow,
                                  found->second.m_dVolume),
                  1);
        ASSERT_EQ(pair.fnAddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                                  level.m_dVolume),
                  1);
        ASSERT_EQ(pair.fnSortAndMerge(), 1);
        found->second = pair.fnGetSession(0);
      }
    }
    SessionArrayProbe reference;
    for (const auto &entry : expected) {
      // Add is given a named, modifiable copy, since the map's entries are const in this loop.
      CSession copy(entry.second);
      reference.m_arrSession.Add(copy);
    }
    SessionArrayProbe merged;
    MergedParts(parts, false, merged);
    EXPECT_TRUE(SameLevels(merged.m_arrSession, reference.m_arrSession));
    // And the same again: the result is fixed by the parts and their order.
    SessionArrayProbe again;
    MergedParts(parts, false, again);
    EXPECT_TRUE(SameLevels(again.m_arrSession, merged.m_arrSession));
  }
}

// Partials can be merged only when their volumes are of one kind: plain with plain, or scaled with
// the same number of decimals. Merging an object with itself is refused too.
TEST(LevelAccumulator, MergeRefusesItselfAndOtherVolumeKinds) {
  CLevelAccumulator plain;
  CLevelAccumulator cents(2);
  CLevelAccumulator tenths(1);
  ASSERT_EQ(plain.fnAddTick(1, 1.0), 1);
  ASSERT_EQ(cents.fnAddScaledTick(1, 100), 1);
  ASSERT_EQ(tenths.fnAddScaledTick(1, 10), 1);
  EXPECT_EQ(plain.fnMerge(plain), 0);
  EXPECT_EQ(plain.fnMerge(cents), 0);
  EXPECT_EQ(cents.fnMerge(plain), 0);
  EXPECT_EQ(cents.fnMerge(tenths), 0);
  // Each add takes only its own kind of volume.
  EXPECT_EQ(plain.fnAddScaledTick(1, 5), 0);
  EXPECT_EQ(cents.fnAddTick(1, 5.0), 0);
  EXPECT_EQ(cents.fnAddRange(1, 2, 0, 5.0), 0);
  EXPECT_EQ(plain.fnGetVolumeDecimals(), -1);
  EXPECT_EQ(cents.fnGetVolumeDecimals(), 2);
  SessionArrayProbe out;
  ASSERT_EQ(cents.fnAppendTo(out), 1);
  ASSERT_EQ(out.fnGetSize(), 1);
  // 100 units at two decimals are 1.0, so none of the refused merges and adds above left anything
  // behind.
  EXPECT_EQ(out.fnGetSession(0).m_dVolume, 1.0);
  // Decimals from 0 to 18 are accepted. The -1 that a plain accumulator reports cannot be passed
  // to the constructor to ask for one.
  EXPECT_TRUE(Raises<CInvalidArgException>([] { CLevelAccumulator bad(-1); }));
  EXPECT_TRUE(Raises<CInvalidArgException>([] { CLevelAccumulator bad(19); }));
}

// The 128-bit integer is a compiler extension; __extension__ keeps pedantic builds from warning
// about it.
__extension__ typedef __int128 Int128;

// Scaled volumes: exact sums, so every order and every split into merged
// parts gives the same levels, each the exact sum divided once by 10^d.
TEST(LevelAccumulator, ScaledSumsAreExactInAnyOrderAndSplit) {
  for (int decimals : {0, 2, 8}) {
    SCOPED_TRACE(decimals);
    std::mt19937_64 random(21 + static_cast<unsigned>(decimals));
    struct ScaledInput {
      int price;
      int high;
      int low;
      std::int64_t units;
    };
    std::vector<ScaledInput> inputs;
    long long walk = 0;
    for (int i = 0; i < 50000; ++i) {
      walk += static_cast<long long>(random() % 5) - 2;
      // Every tenth price is any 32-bit value. The others follow the walk, which moves by at most
      // 2 a step and so stays within 100,000 of zero.
      const int price = i % 10 == 0 ? static_cast<int>(random()) : static_cast<int>(walk);
      const std::int64_t units =
          static_cast<std::int64_t>(random() % 2000001) - 1000000;
      inputs.push_back(ScaledInput{price, PriceNear(price, random() % 3),
                                   PriceNear(price, -static_cast<long long>(random() % 3)),
                                   units});
    }
    // An independent reference: the exact integer sum for each price, also fixing how many levels
    // there must be.
    std::map<int, Int128> sums;
    for (const ScaledInput &in : inputs) {
      sums[in.price] += in.units;
    }
    // Gives each accumulator a contiguous share of the order, merges them left to right and
    // returns the levels. It uses EXPECT_EQ because a function that returns a value cannot use
    // ASSERT_EQ.
    auto run = [&](const std::vector<ScaledInput> &order, int parts) {
      std::vector<std::unique_ptr<CLevelAccumulator>> partials;
      for (int k = 0; k < parts; ++k) {
        partials.push_back(std::make_unique<CLevelAccumulator>(decimals));
      }
      for (std::size_t i = 0; i < order.size(); ++i) {
        const ScaledInput &in = order[i];
        // Scales the index to a part number. With 50,000 inputs and 3 parts, i = 16,666 gives
        // 49,998 / 50,000 = 0 and i = 16,667 gives 50,001 / 50,000 = 1.
        EXPECT_EQ(partials[i * static_cast<std::size_t>(parts) / order.size()]
                      ->fnAddScaledRange(in.price, in.high, in.low, in.units),
                  1);
      }
      for (int k = 1; k < parts; ++k) {
        EXPECT_EQ(partials[0]->fnMerge(*partials[static_cast<std::size_t>(k)]),
                  1);
      }
      auto result = std::make_unique<SessionArrayProbe>();
      EXPECT_EQ(partials[0]->fnAppendTo(*result), 1);
      return result;
    };
    const auto forward = run(inputs, 1);
    ASSERT_EQ(forward->fnGetSize(), static_cast<int>(sums.size()));
    int i = 0;
    for (const auto &entry : sums) {
      const CSession &level = forward->fnGetSession(i++);
      ASSERT_EQ(level.m_nPrice, entry.first);
      // The sums stay within 5e10 and convert to double exactly, so the division is the only step
      // that rounds and the bits can be compared.
      const double expected =
          static_cast<double>(entry.second) / std::pow(10.0, decimals);
      ASSERT_EQ(Bits(level.m_dVolume), Bits(expected)) << entry.first;
    }
    std::vector<ScaledInput> shuffled = inputs;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // Highs and lows are a maximum and a minimum, so they too are independent of the shuffle and
    // of the number of parts.
    for (int parts : {1, 3, 8}) {
      EXPECT_TRUE(SameLevels(run(shuffled, parts)->m_arrSession,
                             forward->m_arrSession))
          << parts;
    }
  }
}

TEST(LevelAccumulator, ScaledSumsRoundOnceAndPassTheInt64Range) {
  // Three ticks of 0.1: the plain sum is 0.30000000000000004, the exact one
  // 0.3.
  CLevelAccumulator cents(2);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(cents.fnAddScaledTick(5, 10), 1);
  }
  // Beyond the 64-bit range and back.
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  CLevelAccumulator whole(0);
  ASSERT_EQ(whole.fnAddScaledTick(1, most), 1);
  ASSERT_EQ(whole.fnAddScaledTick(1, most), 1);
  ASSERT_EQ(whole.fnAddScaledTick(2, std::numeric_limits<std::int64_t>::min()), 1);
  ASSERT_EQ(whole.fnAddScaledTick(2, -most), 1);
  // The running sum climbs to 2^64 - 2 and comes back to 2^63 - 1, which fits 64 bits again;
  // saturating on the way would spoil the final value.
  ASSERT_EQ(whole.fnAddScaledTick(3, most), 1);
  ASSERT_EQ(whole.fnAddScaledTick(3, most), 1);
  ASSERT_EQ(whole.fnAddScaledTick(3, -most), 1);
  SessionArrayProbe out;
  ASSERT_EQ(cents.fnAppendTo(out), 1);
  ASSERT_EQ(whole.fnAppendTo(out), 1);
  // One level from cents, then prices 1, 2 and 3 from whole, in the order of the appends.
  ASSERT_EQ(out.fnGetSize(), 4);
  EXPECT_EQ(out.fnGetSession(0).m_dVolume, 0.3);
  // The exact sum 2^64 - 2 rounds to 2^64 as a double, and so does the expected product. Price 2
  // sums to -(2^64 - 1) and rounds to -2^64 likewise.
  EXPECT_EQ(out.fnGetSession(1).m_dVolume, 2.0 * 9223372036854775807.0);
  EXPECT_EQ(out.fnGetSession(2).m_dVolume, -2.0 * 9223372036854775807.0);
  EXPECT_EQ(out.fnGetSession(3).m_dVolume, static_cast<double>(most));
}

// Ticks added in batches are the ticks added one by one: prices in and out
// of the window and far apart, batches of every length. A batch that meets
// a failed allocation adds the ticks before it and no more.
TEST(LevelAccumulator, BatchesOfScaledTicksAreTheTicksOneByOne) {
  std::mt19937_64 random(41);
  std::vector<int> prices;
  std::vector<std::int64_t> units;
  long long walk = 0;
  for (int i = 0; i < 20000; ++i) {
    walk += static_cast<long long>(random() % 9) - 4;
    prices.push_back(i % 50 == 0 ? static_cast<int>(random())
                                 : static_cast<int>(walk));
    // Every 97th tick carries the smallest 64-bit value, so totals can leave the 64-bit range.
    units.push_back(i % 97 == 0 ? std::numeric_limits<std::int64_t>::min()
                                : static_cast<std::int64_t>(random() % 20001) -
                                      10000);
  }
  CLevelAccumulator oneByOne(3);
  for (std::size_t i = 0; i < prices.size(); ++i) {
    ASSERT_EQ(oneByOne.fnAddScaledTick(prices[i], units[i]), 1);
  }
  SessionArrayProbe expected;
  ASSERT_EQ(oneByOne.fnAppendTo(expected), 1);

  CLevelAccumulator batched(3);
  for (std::size_t i = 0; i < prices.size();) {
    // Lengths run from 0 to 99 and are cut to what is left. An empty batch must return 0; the loop
    // then stays at the same tick and draws a new length.
    const int n = static_cast<int>(
        std::min<std::size_t>(random() % 100, prices.size() - i));
    ASSERT_EQ(batched.fnAddScaledTicks(&prices[i], &units[i], n), n);
    i += static_cast<std::size_t>(n);
  }
  SessionArrayProbe levels;
  ASSERT_EQ(batched.fnAppendTo(levels), 1);
  EXPECT_TRUE(SameLevels(levels.m_arrSession, expected.m_arrSession));

  CLevelAccumulator plain;
  // A plain accumulator refuses a scaled batch as a whole: 0 ticks added and no level created.
  EXPECT_EQ(plain.fnAddScaledTicks(prices.data(), units.data(), 5), 0);
  EXPECT_EQ(plain.fnGetSize(), 0);

  AllocationFailureGuard guard;
  const int nTicks = 3000;
  // Moves the failure one request later each round, until a round adds all ticks because no
  // request fails any more.
  for (long long k = 0;; ++k) {
    CLevelAccumulator failing(3);
    volprofile::FailAllocationAfter(k);
    const int added =
        failing.fnAddScaledTicks(prices.data(), units.data(), nTicks);
    volprofile::ClearAllocationFailure();
    // Filled after the failure is cleared, with exactly the ticks reported as added; equal levels
    // show that the returned count is right and that no tick was half applied.
    CLevelAccumulator prefix(3);
    for (int i = 0; i < added; ++i) {
      ASSERT_EQ(prefix.fnAddScaledTick(prices[static_cast<std::size_t>(i)],
                                       units[static_cast<std::size_t>(i)]),
                1);
    }
    SessionArrayProbe got;
    SessionArrayProbe want;
    ASSERT_EQ(failing.fnAppendTo(got), 1);
    ASSERT_EQ(prefix.fnAppendTo(want), 1);
    EXPECT_TRUE(SameLevels(got.m_arrSession, want.m_arrSession)) << k;
    if (added == nTicks) {
      // Makes sure that the loop met several failures instead of succeeding in its first rounds.
      EXPECT_GT(k, 3);
      break;
    }
  }
}

// Every allocation that an add, a merge or an append makes, failed in turn:
// the operation returns 0 and everything is as before; the next try works.
TEST(LevelAccumulator, FailedAllocationsChangeNothing) {
  AllocationFailureGuard guard;
  const std::vector<Input> base = MakeInputs(Prices::kBothEnds, 3000, 5, false);
  const std::vector<Input> more =
      MakeInputs(Prices::kSparseThenDense, 3000, 6, false);
  // Reads the levels through an append, which leaves the accumulator as it was, so it can be
  // called in the middle of a test.
  auto snapshot = [](CLevelAccumulator &accumulator) {
    auto levels = std::make_unique<SessionArrayProbe>();
    EXPECT_EQ(accumulator.fnAppendTo(*levels), 1);
    return levels;
  };

  // Adds: one failure at the k-th request, for every k the adds reach.
  for (long long k = 0;; ++k) {
    CLevelAccumulator accumulator;
    std::vector<Input> accepted;
    volprofile::FailAllocationAfter(k);
    int failed = 0;
    for (const std::vector<Input> *inputs : {&base, &more}) {
      for (const Input &in : *inputs) {
        // The adds go on after a refused one. The accepted inputs alone must explain the final
        // levels, which shows both that the refused add left nothing and that later adds still
        // work.
        if (Accumulate(accumulator, in) == 1) {
          accepted.push_back(in);
        } else {
          ++failed;
        }
      }
    }
    volprofile::ClearAllocationFailure();
    SessionArrayProbe plain;
    PlainPath(accepted, plain);
    EXPECT_TRUE(SameLevels(snapshot(accumulator)->m_arrSession,
                           plain.m_arrSession))
        << k;
    if (failed == 0) {
      EXPECT_GT(k, 3);
      break;
    }
    // A single armed failure must refuse a single add. More refusals would mean that the
    // accumulator did not recover.
    ASSERT_EQ(failed, 1) << k;
  }

  // A merge and an append.
  CLevelAccumulator target;
  CLevelAccumulator source;
  for (const Input &in : base) {
    ASSERT_EQ(Accumulate(target, in), 1);
  }
  for (const Input &in : more) {
    ASSERT_EQ(Accumulate(source, in), 1);
  }
  const auto before = snapshot(target);
  const auto sourceBefore = snapshot(source);
  for (long long k = 0;; ++k) {
    // Counted before the failure is armed and compared after a refused merge, so a block kept from
    // the abandoned attempt would show up.
    const long long blocks = volprofile::GetAllocationCounters().liveBlocks;
    volprofile::FailAllocationAfter(k);
    const int merged = target.fnMerge(source);
    volprofile::ClearAllocationFailure();
    // The source is checked in the successful round as well: a merge reads it and must not change
    // it.
    EXPECT_TRUE(SameLevels(snapshot(source)->m_arrSession,
                           sourceBefore->m_arrSession));
    if (merged == 1) {
      break;
    }
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocks) << k;
    // Stops the test on a difference, because the next round merges into this same target and
    // relies on its being unchanged.
    ASSERT_TRUE(SameLevels(snapshot(target)->m_arrSession,
                           before->m_arrSession))
        << k;
  }
  SessionArrayProbe holder;
  ASSERT_EQ(holder.fnAddTick(3, 1.0), 1);
  const std::vector<CSession> held = Contents(holder.m_arrSession);
  for (long long k = 0;; ++k) {
    volprofile::FailAllocationAfter(k);
    const int appended = target.fnAppendTo(holder);
    volprofile::ClearAllocationFailure();
    if (appended == 1) {
      // By now target holds the merged levels; the extra one is the tick at price 3 that was in
      // holder from the start.
      EXPECT_EQ(holder.fnGetSize(), 1 + target.fnGetSize());
      break;
    }
    SessionArrayProbe expected;
    Fill(expected.m_arrSession, held);
    ASSERT_TRUE(SameLevels(holder.m_arrSession, expected.m_arrSession)) << k;
  }
}

// A span of prices as wide as the 32-bit range must not size the window.
TEST(LevelAccumulator, MemoryFollowsTheLevelsNotTheSpanOfPrices) {
  // A baseline, because other live objects count in the total too; only the growth is measured.
  const std::size_t before = volprofile::GetAllocationCounters().liveBytes;
  CLevelAccumulator accumulator;
  std::mt19937_64 random(3);
  for (int i = 0; i < 2000; ++i) {
    // Alternates between the two ends of the 32-bit range, so the span is nearly full after two
    // adds. One 32-byte entry for each price in it would take 128 GiB.
    ASSERT_EQ(accumulator.fnAddTick(i % 2 == 0 ? INT_MIN + i : INT_MAX - i,
                                    1.0),
              1);
    ASSERT_EQ(accumulator.fnAddTick(static_cast<int>(random()), 1.0), 1);
  }
  const std::size_t held = volprofile::GetAllocationCounters().liveBytes - before;
  // 4,000 levels at 32 bytes: a first window of 16 prices and a hash table
  // of at most four slots per level.
  EXPECT_LE(held, std::size_t{16 + 4 * 4000} * 32);
  // The seed is fixed, so it is known that the 2,000 random prices repeat neither each other nor
  // the prices at the ends.
  EXPECT_EQ(accumulator.fnGetSize(), 4000);
}

} // namespace

// Rescaling: the levels of inputs added in coarse units and then rescaled
// are those of the same inputs added in the finer units from the start.
TEST(LevelAccumulator, RescaledLevelsEqualInputsAddedInTheFinerUnits) {
  // Here -1 selects a plain accumulator. It has no finer units to move to, so only its prices are
  // scaled.
  for (int decimals : {-1, 0, 3}) {
    SCOPED_TRACE(decimals);
    std::mt19937_64 random(77 + static_cast<unsigned>(decimals + 1));
    const bool scaled = decimals >= 0;
    const int up = scaled ? 2 : 0;
    auto coarse = scaled ? std::make_unique<CLevelAccumulator>(decimals)
                         : std::make_unique<CLevelAccumulator>();
    auto fine = scaled ? std::make_unique<CLevelAccumulator>(decimals + up)
                       : std::make_unique<CLevelAccumulator>();
    for (int i = 0; i < 20000; ++i) {
      // Mostly near prices (the window), some far ones (the hash table).
      const int price = i % 7 == 0
                            ? static_cast<int>(random() % 20000000) - 10000000
                            : 4500 + static_cast<int>(random() % 200);
      const int high = price + static_cast<int>(random() % 3);
      const int low = price - static_cast<int>(random() % 3);
      const std::int64_t units = static_cast<std::int64_t>(random() % 100000);
      if (scaled) {
        ASSERT_EQ(coarse->fnAddScaledRange(price, high, low, units), 1);
        // Prices grow by the factor 100 passed to fnRescale, and units by 10^2 for the two added
        // decimals. The farthest prices, near 10,000,000, become about 1e9 and still fit an int.
        ASSERT_EQ(fine->fnAddScaledRange(price * 100, high * 100, low * 100,
                                         units * 100),
                  1);
      } else {
        // Sevenths are inexact, but both accumulators add them in the same order, and a rescale
        // must leave a plain volume's bits alone.
        const double volume = static_cast<double>(units) / 7.0;
        ASSERT_EQ(coarse->fnAddRange(price, high, low, volume), 1);
        ASSERT_EQ(fine->fnAddRange(price * 100, high * 100, low * 100, volume),
                  1);
      }
    }
    ASSERT_EQ(coarse->fnRescale(100, scaled ? decimals + up : -1), 1);
    EXPECT_EQ(coarse->fnGetVolumeDecimals(), fine->fnGetVolumeDecimals());
    SessionArrayProbe got;
    SessionArrayProbe expected;
    ASSERT_EQ(coarse->fnAppendTo(got), 1);
    ASSERT_EQ(fine->fnAppendTo(expected), 1);
    EXPECT_TRUE(SameLevels(got.m_arrSession, expected.m_arrSession));
  }
}

// A rescale that cannot be done changes nothing.
TEST(LevelAccumulator, RefusedRescalesChangeNothing) {
  CLevelAccumulator accumulator(2);
  ASSERT_EQ(accumulator.fnAddScaledRange(1000, 1001, 999, 5), 1);
  // INT_MAX / 20 is 107,374,182. Times 100 it passes the int range, so the first rescale is
  // refused, although price 1000 alone would fit; times 10 it is 1,073,741,820, which the accepted
  // rescale further down relies on.
  ASSERT_EQ(accumulator.fnAddScaledTick(INT_MAX / 20, 7), 1);
  SessionArrayProbe before;
  ASSERT_EQ(accumulator.fnAppendTo(before), 1);
  EXPECT_EQ(accumulator.fnRescale(100, 2), 0);  // INT_MAX / 20 * 100
  EXPECT_EQ(accumulator.fnRescale(0, 2), 0);    // no factor
  EXPECT_EQ(accumulator.fnRescale(1, 1), 0);    // fewer decimals
  EXPECT_EQ(accumulator.fnRescale(1, 19), 0);   // beyond 18 decimals
  EXPECT_EQ(accumulator.fnRescale(1, -1), 0);   // a plain accumulator's
  SessionArrayProbe after;
  ASSERT_EQ(accumulator.fnAppendTo(after), 1);
  EXPECT_TRUE(SameLevels(after.m_arrSession, before.m_arrSession));
  EXPECT_EQ(accumulator.fnGetVolumeDecimals(), 2);
  // Works on the accumulator that refused five times, so the refusals must not have blocked it. 18
  // is the highest number of decimals allowed.
  EXPECT_EQ(accumulator.fnRescale(10, 18), 1);
  EXPECT_EQ(accumulator.fnGetVolumeDecimals(), 18);
  // 32 times 2^63 - 1 units is about 2^68: times 10^18 it passes 2^127, times
  // 10^17 it does not.
  CLevelAccumulator large(0);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(large.fnAddScaledTick(-3, INT64_MAX), 1);
  }
  EXPECT_EQ(large.fnRescale(1, 18), 0);
  // The decimals must still be 0, or the next call would scale from the wrong starting point.
  EXPECT_EQ(large.fnGetVolumeDecimals(), 0);
  EXPECT_EQ(large.fnRescale(1, 17), 1);
  CLevelAccumulator plain;
  ASSERT_EQ(plain.fnAddTick(5, 1.5), 1);
  // A plain accumulator takes only -1 as its decimals; it cannot be turned into a scaled one by
  // rescaling.
  EXPECT_EQ(plain.fnRescale(2, 0), 0);
  EXPECT_EQ(plain.fnRescale(2, -1), 1);
  SessionArrayProbe levels;
  ASSERT_EQ(plain.fnAppendTo(levels), 1);
  ASSERT_EQ(levels.fnGetSize(), 1);
  // 5 times 2, once. Had the refused call already scaled the price, it would be 20.
  EXPECT_EQ(levels.fnGetSession(0).m_nPrice, 10);
}
