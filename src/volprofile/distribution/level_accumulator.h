#ifndef VOLPROFILE_DISTRIBUTION_LEVEL_ACCUMULATOR_H
#define VOLPROFILE_DISTRIBUTION_LEVEL_ACCUMULATOR_H

#include <volprofile/distribution/session_array.h>
#include <volprofile/export.h>

#include <cstdint>

namespace volprofile {
namespace internal {
struct AccumulatedLevel;
struct AccumulatorAccess;
} // namespace internal
} // namespace volprofile

// Merges ticks and ranges into one level per price as they are read, instead
// of storing every one and sorting afterwards. The memory it holds grows with
// the number of distinct prices, not with the number of inputs.
//
// A plain accumulator (default constructor) takes double volumes. Its levels,
// written out by fnAppendTo, are bit for bit the levels that fnAddTick and
// fnAddRange of a CSessionArray followed by fnSortAndMerge give for the same
// input in the same order: per price the highest high, the lowest low, and
// the volumes added in input order (NaN, negative, zero and -0.0 volumes
// included).
//
// A scaled accumulator (constructed with a number of decimals d) takes
// volumes as whole numbers of units of 10^-d and sums them exactly, whatever
// the order (in 128 bits, which 64-bit inputs cannot overflow); a level's
// volume is its sum divided by 10^d: one correctly rounded division while the
// sum's magnitude is at most 2^53 units, beyond that the sum is rounded to a
// double first.
//
// Partial accumulators of one input, each fed a consecutive part of it, are
// joined with fnMerge in the order of the parts; see fnMerge for what the
// result is then.
//
// Prices lie in a dense window by price offset while they are close together
// (32 bytes per price of the window, which grows with the number of levels:
// at most 16 prices or four per level, and never more than 262,144);
// prices outside it go to a hash table (32-byte slots, at most half of them
// used). Every buffer comes from the raw storage. The adding operations and fnMerge report failures as 0 and leave
// the accumulator as it was; the others say what they raise.
class VOLPROFILE_EXPORT CLevelAccumulator {
public:
  // A plain accumulator with no levels; allocates nothing yet.
  CLevelAccumulator();
  // A scaled accumulator with volumes in units of 10^-nVolumeDecimals. A
  // number of decimals outside 0 to 18 raises the invalid-argument exception.
  explicit CLevelAccumulator(int nVolumeDecimals);
  CLevelAccumulator(const CLevelAccumulator &) = delete;
  CLevelAccumulator &operator=(const CLevelAccumulator &) = delete;
  virtual ~CLevelAccumulator();

  // Merges the range (price, high, low, volume) into the level of its price,
  // or makes it that price's level. Returns 1; 0 on a scaled accumulator, or
  // when a new price needs memory that cannot be had or would make more
  // levels than the largest int; nothing changes then.
  int fnAddRange(int nPrice, int nHigh, int nLow, double dVolume);
  // fnAddRange(price, price, price, volume).
  int fnAddTick(int nPrice, double dVolume);

  // The same for a scaled accumulator, with the volume in units. Returns 0
  // on a plain accumulator or when memory cannot be had; nothing changes then.
  int fnAddScaledRange(int nPrice, int nHigh, int nLow, std::int64_t nUnits);
  int fnAddScaledTick(int nPrice, std::int64_t nUnits);
  // nTicks ticks of a scaled accumulator, pnPrices[i] with pnUnits[i], in
  // that order: the levels of as many fnAddScaledTick calls, made in one
  // call so that a reader's ticks pay for no call each. Returns how many
  // were added: all of them, or the ones before the first that could not be
  // (as fnAddScaledTick's 0), the rest being left out; 0 on a plain
  // accumulator.
  int fnAddScaledTicks(const int *pnPrices, const std::int64_t *pnUnits,
                       int nTicks);

  // Merges other's levels into this one's as if other's input had been added
  // after this one's: per price the higher high, the lower low, and for a
  // plain accumulator this volume plus other's volume. Returns 1; 0 when
  // other is this object, the two differ in their volume decimals, or memory
  // cannot be had; nothing changes then. other is not changed.
  //
  // Scaled sums are exact, so merged partials give the very levels of one
  // accumulator over the whole input. Plain sums are so too whenever the
  // volumes of a price are finite and every partial sum is exact in double
  // (for example whole numbers whose magnitudes add up to less than 2^53),
  // and when NaN volumes make a price's sum NaN without infinities;
  // otherwise they may differ in the last bits, and are always the same for
  // the same parts merged in the same order.
  int fnMerge(CLevelAccumulator &other);

  // Multiplies every level's price, high and low by nPriceFactor (at least
  // 1) and, for a scaled accumulator, brings its volumes to nVolumeDecimals
  // (at least its own) by multiplying their sums by the power of ten between
  // the two, exactly. A plain accumulator takes its own -1. A host that reads
  // prices and volumes in units it only learns as it reads uses this to move
  // partial accumulators to the finest units before merging them. Returns 1;
  // 0 when an argument is out of range, a price or a sum would leave its
  // range, or memory cannot be had; nothing changes then.
  int fnRescale(int nPriceFactor, int nVolumeDecimals);

  // Appends the levels, one per price in ascending order of price, behind
  // arrSession's levels. On an empty session array this gives the merged
  // distribution that fnSortAndMerge would have made. Returns 1; 0 when
  // arrSession cannot grow (nothing changes then). The accumulator keeps its
  // levels.
  int fnAppendTo(CSessionArray &arrSession);

  // The number of levels (distinct prices).
  int fnGetSize() const;
  // The number of volume decimals, or -1 for a plain accumulator.
  int fnGetVolumeDecimals() const;

  // Removes every level and frees every buffer.
  void fnRemoveAll();

private:
  friend struct volprofile::internal::AccumulatorAccess;

  // The window: m_nWindowSlots slots (a power of two, or 0 before the first
  // level), slot k for the price m_nWindowBase + k.
  volprofile::internal::AccumulatedLevel *m_pWindow;
  std::int64_t m_nWindowBase;
  std::uint32_t m_nWindowSlots;
  int m_nWindowLevels;
  // The hash table of the prices outside the window: m_nHashSlots slots (a
  // power of two, or 0), open addressing, at most half of them used.
  volprofile::internal::AccumulatedLevel *m_pHash;
  std::uint32_t m_nHashSlots;
  int m_nHashLevels;
  int m_nVolumeDecimals;
};

#endif // VOLPROFILE_DISTRIBUTION_LEVEL_ACCUMULATOR_H
