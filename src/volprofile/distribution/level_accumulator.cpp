// CLevelAccumulator: levels merged per price as they are read, in a dense
// window by price offset with a hash table for the prices outside it.
#include <volprofile/containers/array.h>
#include <volprofile/platform/internal/radix_sort.h>
#include <volprofile/distribution/internal/price_tree.h>
#include <volprofile/distribution/level_accumulator.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/internal/scratch_buffer.h>
#include <volprofile/platform/raw_storage.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace volprofile {
namespace internal {

// One level: its high, low and volume so far. A plain accumulator keeps the
// double's bits in `volume`; a scaled one keeps its 128-bit sum of units in
// `volume` (low 64 bits) and `unitsHigh` (high 64 bits, two's complement).
// All-zero bytes are an empty slot.
struct AccumulatedLevel {
  std::uint64_t volume;
  std::uint64_t unitsHigh;
  int price;
  int high;
  int low;
  int present;
};

namespace {

// The window starts at this many prices and at most doubles each time it
// must grow; it never holds more than kMostWindowSlots prices, nor (beyond
// the first size) more than kWindowSlotsPerLevel prices per level, so that
// its memory follows the levels and not the span of prices that a hostile
// input may have. The first size is small (512 bytes) since a reader keeps
// an accumulator per profile, and a file may hold many profiles of a few
// levels each (one per instrument and session); a dense profile doubles its
// way up to its span within a few hundred levels.
constexpr std::uint32_t kFirstWindowSlots = 16;
constexpr std::uint32_t kMostWindowSlots = std::uint32_t{1} << 18;
constexpr long long kWindowSlotsPerLevel = 4;
constexpr std::uint32_t kFirstHashSlots = 16;
constexpr long long kMostHashLevels = 1LL << 30;

constexpr std::int64_t kLowestPrice = INT_MIN;
constexpr std::int64_t kPriceEnd = static_cast<std::int64_t>(INT_MAX) + 1;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                   1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                   1e14, 1e15, 1e16, 1e17, 1e18};
constexpr int kMostVolumeDecimals = 18;

double PlainVolume(const AccumulatedLevel &level) {
  double volume;
  std::memcpy(&volume, &level.volume, sizeof volume);
  return volume;
}

void SetPlainVolume(AccumulatedLevel &level, double volume) {
  std::memcpy(&level.volume, &volume, sizeof volume);
}

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// The sum of units as a volume: one rounding to double, exact up to 2^53
// units, then one correctly rounded division by the exact power of ten.
double ScaledVolume(const AccumulatedLevel &level, int nDecimals) {
  const UInt128 bits = (static_cast<UInt128>(level.unitsHigh) << 64) |
                       static_cast<UInt128>(level.volume);
  const double units = static_cast<double>(static_cast<Int128>(bits));
  return nDecimals == 0 ? units : units / kPowersOfTen[nDecimals];
}

// Adds a 128-bit sum (low, high words) to the level's. With 64-bit inputs a
// 128-bit sum cannot leave its range: that takes 2^64 of them.
void AddUnits(AccumulatedLevel &level, std::uint64_t low, std::uint64_t high) {
  const std::uint64_t sum = level.volume + low;
  const std::uint64_t carry = sum < low ? 1 : 0;
  level.volume = sum;
  level.unitsHigh += high + carry;
}

// A tick, a range or another accumulator's level, as it merges into a level.
struct Contribution {
  int high;
  int low;
  std::uint64_t volume;
  std::uint64_t unitsHigh;
};

Contribution PlainContribution(int nHigh, int nLow, double dVolume) {
  Contribution c{nHigh, nLow, 0, 0};
  std::memcpy(&c.volume, &dVolume, sizeof dVolume);
  return c;
}

Contribution ScaledContribution(int nHigh, int nLow, std::int64_t nUnits) {
  return Contribution{nHigh, nLow, static_cast<std::uint64_t>(nUnits),
                      nUnits < 0 ? ~std::uint64_t{0} : 0};
}

Contribution ContributionOf(const AccumulatedLevel &level) {
  return Contribution{level.high, level.low, level.volume, level.unitsHigh};
}

void StartLevel(AccumulatedLevel &level, int nPrice, const Contribution &c) {
  level.price = nPrice;
  level.high = c.high;
  level.low = c.low;
  level.volume = c.volume;
  level.unitsHigh = c.unitsHigh;
  level.present = 1;
}

// The merge of a later contribution into a level, as the price tree merges a
// later level of a price into its first one.
void MergeContribution(AccumulatedLevel &level, const Contribution &c,
                       bool scaled) {
  if (c.high > level.high) {
    level.high = c.high;
  }
  if (c.low < level.low) {
    level.low = c.low;
  }
  if (scaled) {
    AddUnits(level, c.volume, c.unitsHigh);
  } else {
    double from;
    std::memcpy(&from, &c.volume, sizeof from);
    SetPlainVolume(level, AddVolumes(from, PlainVolume(level)));
  }
}

// `count` empty slots; raises the memory exception.
AccumulatedLevel *AllocateLevels(std::uint32_t count) {
  const std::size_t bytes = std::size_t{count} * sizeof(AccumulatedLevel);
  void *block = RawAllocate(bytes);
  std::memset(block, 0, bytes);
  return static_cast<AccumulatedLevel *>(block);
}

std::uint32_t HashIndex(int nPrice, std::uint32_t mask) {
  const std::uint64_t h = static_cast<std::uint64_t>(
                              static_cast<std::uint32_t>(nPrice)) *
                          0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(h >> 32) & mask;
}

// The slot of nPrice in a table with room: its level, or the empty slot
// where it goes.
AccumulatedLevel *HashSlot(AccumulatedLevel *table, std::uint32_t slots,
                           int nPrice) {
  const std::uint32_t mask = slots - 1;
  std::uint32_t i = HashIndex(nPrice, mask);
  while (table[i].present != 0 && table[i].price != nPrice) {
    i = (i + 1) & mask;
  }
  return &table[i];
}

// Slots for a table of `levels` levels: a power of two at least twice it.
// Raises the memory exception beyond 2^31 slots (64 GB).
std::uint32_t HashSlotsFor(long long levels) {
  if (levels > kMostHashLevels) {
    AfxThrowMemoryException();
  }
  std::uint32_t slots = kFirstHashSlots;
  while (static_cast<long long>(slots) < 2 * levels) {
    slots *= 2;
  }
  return slots;
}

std::uint32_t PowerOfTwoAtLeast(std::int64_t n) {
  std::uint32_t p = 1;
  while (static_cast<std::int64_t>(p) < n) {
    p *= 2;
  }
  return p;
}

} // namespace

struct AccumulatorAccess {
  using Accumulator = CLevelAccumulator;

  static bool InWindow(const Accumulator &a, int nPrice) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(nPrice) -
                                      a.m_nWindowBase) < a.m_nWindowSlots;
  }

  static AccumulatedLevel &WindowSlot(const Accumulator &a, int nPrice) {
    return a.m_pWindow[static_cast<std::int64_t>(nPrice) - a.m_nWindowBase];
  }

  static long long Levels(const Accumulator &a) {
    return static_cast<long long>(a.m_nWindowLevels) + a.m_nHashLevels;
  }

  // The level of nPrice, or null.
  static AccumulatedLevel *Find(const Accumulator &a, int nPrice) {
    if (InWindow(a, nPrice)) {
      AccumulatedLevel &slot = WindowSlot(a, nPrice);
      return slot.present != 0 ? &slot : nullptr;
    }
    if (a.m_nHashSlots == 0) {
      return nullptr;
    }
    AccumulatedLevel *slot = HashSlot(a.m_pHash, a.m_nHashSlots, nPrice);
    return slot->present != 0 ? slot : nullptr;
  }

  // Grows (or first makes) the window so that it covers the prices from
  // nLowest to nHighest and what it covers now, when the size rules allow it
  // for nLevelsAfter levels. Levels of the hash table that the new window
  // covers move into it. Returns false, changing nothing, when the rules do
  // not allow it; raises the memory exception, changing nothing, when the
  // memory cannot be had.
  static bool GrowWindow(Accumulator &a, int nLowest, int nHighest,
                         long long nLevelsAfter) {
    std::int64_t lowest = nLowest;
    std::int64_t end = static_cast<std::int64_t>(nHighest) + 1;
    std::uint32_t slots = 0;
    if (end - lowest > static_cast<std::int64_t>(kMostWindowSlots)) {
      return false;
    }
    if (a.m_nWindowSlots == 0) {
      slots = std::max(kFirstWindowSlots, PowerOfTwoAtLeast(end - lowest));
    } else {
      const std::int64_t oldEnd = a.m_nWindowBase + a.m_nWindowSlots;
      lowest = std::min(lowest, a.m_nWindowBase);
      end = std::max(end, oldEnd);
      if (end - lowest > static_cast<std::int64_t>(kMostWindowSlots)) {
        return false;
      }
      slots = std::max(2 * a.m_nWindowSlots, PowerOfTwoAtLeast(end - lowest));
    }
    if (slots > kMostWindowSlots ||
        (slots > kFirstWindowSlots &&
         static_cast<long long>(slots) > kWindowSlotsPerLevel * nLevelsAfter)) {
      return false;
    }
    // Room to spare goes to the side that grew: below the old window when
    // the new prices lie below it, else above; a first window is centred.
    const std::int64_t spare = static_cast<std::int64_t>(slots) - (end - lowest);
    std::int64_t base = lowest;
    if (a.m_nWindowSlots == 0) {
      base = lowest - spare / 2;
    } else if (lowest < a.m_nWindowBase) {
      base = lowest - spare;
    }
    base = std::max(base, kLowestPrice);
    base = std::min(base, kPriceEnd - static_cast<std::int64_t>(slots));

    AccumulatedLevel *window = AllocateLevels(slots);
    int moved = 0;
    for (std::uint32_t i = 0; i < a.m_nHashSlots; ++i) {
      const AccumulatedLevel &level = a.m_pHash[i];
      if (level.present != 0 && static_cast<std::uint64_t>(
                                    level.price - base) < slots) {
        ++moved;
      }
    }
    AccumulatedLevel *hash = nullptr;
    std::uint32_t hashSlots = 0;
    if (moved != 0 && moved != a.m_nHashLevels) {
      hashSlots = HashSlotsFor(a.m_nHashLevels - moved);
      try {
        hash = AllocateLevels(hashSlots);
      } catch (...) {
        RawFree(window);
        throw;
      }
    }
    // From here on nothing fails.
    for (std::uint32_t k = 0; k < a.m_nWindowSlots; ++k) {
      if (a.m_pWindow[k].present != 0) {
        window[a.m_nWindowBase + k - base] = a.m_pWindow[k];
      }
    }
    if (moved != 0) {
      for (std::uint32_t i = 0; i < a.m_nHashSlots; ++i) {
        const AccumulatedLevel &level = a.m_pHash[i];
        if (level.present == 0) {
          continue;
        }
        if (static_cast<std::uint64_t>(level.price - base) < slots) {
          window[level.price - base] = level;
        } else {
          *HashSlot(hash, hashSlots, level.price) = level;
        }
      }
      RawFree(a.m_pHash);
      a.m_pHash = hash;
      a.m_nHashSlots = hashSlots;
      a.m_nHashLevels -= moved;
      a.m_nWindowLevels += moved;
    }
    RawFree(a.m_pWindow);
    a.m_pWindow = window;
    a.m_nWindowBase = base;
    a.m_nWindowSlots = slots;
    return true;
  }

  // Makes the hash table hold nLevels levels at most half full. Raises the
  // memory exception, changing nothing, when the memory cannot be had.
  static void ReserveHash(Accumulator &a, long long nLevels) {
    if (2 * nLevels <= static_cast<long long>(a.m_nHashSlots)) {
      return;
    }
    const std::uint32_t slots =
        std::max(HashSlotsFor(nLevels), 2 * a.m_nHashSlots);
    AccumulatedLevel *table = AllocateLevels(slots);
    for (std::uint32_t i = 0; i < a.m_nHashSlots; ++i) {
      if (a.m_pHash[i].present != 0) {
        *HashSlot(table, slots, a.m_pHash[i].price) = a.m_pHash[i];
      }
    }
    RawFree(a.m_pHash);
    a.m_pHash = table;
    a.m_nHashSlots = slots;
  }

  // Places a contribution: merged into its price's level, or a new level
  // once there is room for it. Raises the memory exception, changing nothing,
  // when there is no room; the invalid-argument exception when the number of
  // levels would leave the int range.
  static void Add(Accumulator &a, int nPrice, const Contribution &c) {
    const bool scaled = a.m_nVolumeDecimals >= 0;
    if (InWindow(a, nPrice)) {
      AccumulatedLevel &slot = WindowSlot(a, nPrice);
      if (slot.present != 0) {
        MergeContribution(slot, c, scaled);
        return;
      }
      CheckRoomForLevels(a, 1);
      StartLevel(slot, nPrice, c);
      ++a.m_nWindowLevels;
      return;
    }
    if (AccumulatedLevel *level = Find(a, nPrice)) {
      MergeContribution(*level, c, scaled);
      return;
    }
    CheckRoomForLevels(a, 1);
    if (GrowWindow(a, nPrice, nPrice, Levels(a) + 1)) {
      StartLevel(WindowSlot(a, nPrice), nPrice, c);
      ++a.m_nWindowLevels;
      return;
    }
    ReserveHash(a, static_cast<long long>(a.m_nHashLevels) + 1);
    StartLevel(*HashSlot(a.m_pHash, a.m_nHashSlots, nPrice), nPrice, c);
    ++a.m_nHashLevels;
  }

  static void CheckRoomForLevels(const Accumulator &a, long long nNew) {
    if (Levels(a) + nNew > INT_MAX) {
      AfxThrowInvalidArgException();
    }
  }

  // Calls f(level) for each level of a, window first, then the hash table.
  template <class F> static void ForEachLevel(const Accumulator &a, F f) {
    for (std::uint32_t k = 0; k < a.m_nWindowSlots; ++k) {
      if (a.m_pWindow[k].present != 0) {
        f(a.m_pWindow[k]);
      }
    }
    for (std::uint32_t i = 0; i < a.m_nHashSlots; ++i) {
      if (a.m_pHash[i].present != 0) {
        f(a.m_pHash[i]);
      }
    }
  }

  // Merges a level of another accumulator into a's window, which covers
  // its price.
  static void MergeIntoWindow(Accumulator &a, const AccumulatedLevel &level,
                              bool scaled) {
    AccumulatedLevel &slot = WindowSlot(a, level.price);
    const Contribution c = ContributionOf(level);
    if (slot.present != 0) {
      MergeContribution(slot, c, scaled);
    } else {
      StartLevel(slot, level.price, c);
      ++a.m_nWindowLevels;
    }
  }

  // Merges other into a. All memory is had first, so that the merge itself
  // cannot fail half-way.
  static void Merge(Accumulator &a, const Accumulator &other) {
    // The common case, partial accumulators of one file's ranges: other's
    // levels all lie in a's window already, so that nothing grows and the
    // levels merge in one pass over the slots other uses, instead of the
    // four passes that count, bound and place new levels.
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    if (other.m_nWindowLevels != 0) {
      while (other.m_pWindow[first].present == 0) {
        ++first;
      }
      end = other.m_nWindowSlots;
      while (other.m_pWindow[end - 1].present == 0) {
        --end;
      }
    }
    if (other.m_nHashLevels == 0 && Levels(a) + Levels(other) <= INT_MAX &&
        (other.m_nWindowLevels == 0 ||
         (InWindow(a, other.m_pWindow[first].price) &&
          InWindow(a, other.m_pWindow[end - 1].price)))) {
      const bool scaled = a.m_nVolumeDecimals >= 0;
      for (std::uint32_t k = first; k < end; ++k) {
        if (other.m_pWindow[k].present != 0) {
          MergeIntoWindow(a, other.m_pWindow[k], scaled);
        }
      }
      return;
    }
    long long fresh = 0;
    ForEachLevel(other, [&](const AccumulatedLevel &level) {
      if (Find(a, level.price) == nullptr) {
        ++fresh;
      }
    });
    CheckRoomForLevels(a, fresh);
    if (fresh != 0 && other.m_nWindowLevels != 0) {
      // Cover the prices of other's window, where the rules allow.
      int lowest = INT_MAX;
      int highest = INT_MIN;
      for (std::uint32_t k = 0; k < other.m_nWindowSlots; ++k) {
        if (other.m_pWindow[k].present != 0) {
          lowest = std::min(lowest, other.m_pWindow[k].price);
          highest = std::max(highest, other.m_pWindow[k].price);
        }
      }
      if (!InWindow(a, lowest) || !InWindow(a, highest)) {
        GrowWindow(a, lowest, highest, Levels(a) + fresh);
      }
    }
    long long toHash = 0;
    ForEachLevel(other, [&](const AccumulatedLevel &level) {
      if (!InWindow(a, level.price) && Find(a, level.price) == nullptr) {
        ++toHash;
      }
    });
    if (toHash != 0) {
      ReserveHash(a, static_cast<long long>(a.m_nHashLevels) + toHash);
    }
    const bool scaled = a.m_nVolumeDecimals >= 0;
    ForEachLevel(other, [&](const AccumulatedLevel &level) {
      if (InWindow(a, level.price)) {
        MergeIntoWindow(a, level, scaled);
        return;
      }
      const Contribution c = ContributionOf(level);
      AccumulatedLevel *slot = HashSlot(a.m_pHash, a.m_nHashSlots, level.price);
      if (slot->present != 0) {
        MergeContribution(*slot, c, scaled);
      } else {
        StartLevel(*slot, level.price, c);
        ++a.m_nHashLevels;
      }
    });
  }

  static void WriteLevel(const Accumulator &a, const AccumulatedLevel &level,
                         CSession &out) {
    out.m_nPrice = level.price;
    out.m_nHigh = level.high;
    out.m_nLow = level.low;
    out.m_dVolume = a.m_nVolumeDecimals >= 0
                        ? ScaledVolume(level, a.m_nVolumeDecimals)
                        : PlainVolume(level);
  }

  // Appends the levels in ascending price: the window's in slot order and
  // the hash table's, sorted, merged into them (the two share no price).
  static void AppendTo(const Accumulator &a,
                       CArray<CSession, CSession &> &arrSession) {
    const long long n = Levels(a);
    if (n == 0) {
      return;
    }
    // The hash table's slots in price order: a radix sort of the slot
    // numbers by price, sign bit flipped so that unsigned order is signed.
    const auto hashLevels = static_cast<std::size_t>(a.m_nHashLevels);
    ScratchBuffer<std::uint32_t> slots(hashLevels);
    ScratchBuffer<std::uint32_t> spare(hashLevels);
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < a.m_nHashSlots; ++i) {
      if (a.m_pHash[i].present != 0) {
        slots[count++] = i;
      }
    }
    std::uint32_t counts[3 * kRadixBuckets];
    const std::uint32_t *sorted = RadixSort<0, 3>(
        slots.data(), spare.data(), count, counts, [&a](std::uint32_t slot) {
          return static_cast<std::uint32_t>(a.m_pHash[slot].price) ^
                 0x80000000u;
        });
    auto outside = [&](std::size_t k) -> const AccumulatedLevel & {
      return a.m_pHash[sorted[k]];
    };

    const int oldSize = arrSession.GetSize();
    arrSession.SetSize(ArrayWrappingSum(oldSize, static_cast<int>(n)), -1);
    CSession *out = arrSession.GetData() + oldSize;
    std::size_t next = 0;
    for (std::uint32_t k = 0; k < a.m_nWindowSlots; ++k) {
      const AccumulatedLevel &level = a.m_pWindow[k];
      if (level.present == 0) {
        continue;
      }
      while (next < count && outside(next).price < level.price) {
        WriteLevel(a, outside(next++), *out++);
      }
      WriteLevel(a, level, *out++);
    }
    while (next < count) {
      WriteLevel(a, outside(next++), *out++);
    }
  }

  // Moves a's levels, scaled, into the empty accumulator `to`. Returns
  // false when a price or a sum leaves its range; raises the memory
  // exception when memory cannot be had. Either way a is unchanged.
  static bool RescaleInto(const Accumulator &a, Accumulator &to,
                          int nPriceFactor, int nDecimalsUp) {
    const Int128 factor = static_cast<Int128>(
        static_cast<std::int64_t>(kPowersOfTen[nDecimalsUp]));
    const Int128 most = static_cast<Int128>(~static_cast<UInt128>(0) >> 1);
    bool fits = true;
    ForEachLevel(a, [&](const AccumulatedLevel &level) {
      if (!fits) {
        return;
      }
      const std::int64_t price = static_cast<std::int64_t>(level.price) * nPriceFactor;
      const std::int64_t high = static_cast<std::int64_t>(level.high) * nPriceFactor;
      const std::int64_t low = static_cast<std::int64_t>(level.low) * nPriceFactor;
      for (std::int64_t p : {price, high, low}) {
        if (p < kLowestPrice || p >= kPriceEnd) {
          fits = false;
          return;
        }
      }
      Contribution c{static_cast<int>(high), static_cast<int>(low),
                     level.volume, level.unitsHigh};
      if (a.m_nVolumeDecimals >= 0 && nDecimalsUp > 0) {
        const Int128 units = static_cast<Int128>(
            (static_cast<UInt128>(level.unitsHigh) << 64) |
            static_cast<UInt128>(level.volume));
        if (units > most / factor || units < -(most / factor)) {
          fits = false;
          return;
        }
        const UInt128 bits = static_cast<UInt128>(units * factor);
        c.volume = static_cast<std::uint64_t>(bits);
        c.unitsHigh = static_cast<std::uint64_t>(bits >> 64);
      }
      Add(to, static_cast<int>(price), c);
    });
    return fits;
  }

  static void Swap(Accumulator &a, Accumulator &b) {
    std::swap(a.m_pWindow, b.m_pWindow);
    std::swap(a.m_nWindowBase, b.m_nWindowBase);
    std::swap(a.m_nWindowSlots, b.m_nWindowSlots);
    std::swap(a.m_nWindowLevels, b.m_nWindowLevels);
    std::swap(a.m_pHash, b.m_pHash);
    std::swap(a.m_nHashSlots, b.m_nHashSlots);
    std::swap(a.m_nHashLevels, b.m_nHashLevels);
    std::swap(a.m_nVolumeDecimals, b.m_nVolumeDecimals);
  }

  static void Free(Accumulator &a) {
    RawFree(a.m_pWindow);
    RawFree(a.m_pHash);
    a.m_pWindow = nullptr;
    a.m_nWindowBase = 0;
    a.m_nWindowSlots = 0;
    a.m_nWindowLevels = 0;
    a.m_pHash = nullptr;
    a.m_nHashSlots = 0;
    a.m_nHashLevels = 0;
  }
};

} // namespace internal
} // namespace volprofile

using volprofile::internal::AccumulatorAccess;

CLevelAccumulator::CLevelAccumulator()
    : m_pWindow(nullptr), m_nWindowBase(0), m_nWindowSlots(0),
      m_nWindowLevels(0), m_pHash(nullptr), m_nHashSlots(0), m_nHashLevels(0),
      m_nVolumeDecimals(-1) {}

CLevelAccumulator::CLevelAccumulator(int nVolumeDecimals)
    : CLevelAccumulator() {
  if (nVolumeDecimals < 0 ||
      nVolumeDecimals > volprofile::internal::kMostVolumeDecimals) {
    AfxThrowInvalidArgException();
  }
  m_nVolumeDecimals = nVolumeDecimals;
}

CLevelAccumulator::~CLevelAccumulator() { AccumulatorAccess::Free(*this); }

int CLevelAccumulator::fnAddRange(int nPrice, int nHigh, int nLow,
                                  double dVolume) {
  if (m_nVolumeDecimals >= 0) {
    return 0;
  }
  try {
    AccumulatorAccess::Add(
        *this, nPrice,
        volprofile::internal::PlainContribution(nHigh, nLow, dVolume));
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CLevelAccumulator::fnAddTick(int nPrice, double dVolume) {
  return fnAddRange(nPrice, nPrice, nPrice, dVolume);
}

int CLevelAccumulator::fnAddScaledRange(int nPrice, int nHigh, int nLow,
                                        std::int64_t nUnits) {
  if (m_nVolumeDecimals < 0) {
    return 0;
  }
  try {
    AccumulatorAccess::Add(
        *this, nPrice,
        volprofile::internal::ScaledContribution(nHigh, nLow, nUnits));
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CLevelAccumulator::fnAddScaledTick(int nPrice, std::int64_t nUnits) {
  return fnAddScaledRange(nPrice, nPrice, nPrice, nUnits);
}

int CLevelAccumulator::fnAddScaledTicks(const int *pnPrices,
                                        const std::int64_t *pnUnits,
                                        int nTicks) {
  if (m_nVolumeDecimals < 0) {
    return 0;
  }
  // A tick looks this many ticks ahead for its window slot, so that the
  // slot is in the cache when its turn comes: the levels of many prices do
  // not all fit the first-level cache.
  constexpr int kAhead = 8;
  for (int i = 0; i < nTicks; ++i) {
    const int nPrice = pnPrices[i];
    if (i + kAhead < nTicks &&
        AccumulatorAccess::InWindow(*this, pnPrices[i + kAhead])) {
      __builtin_prefetch(
          &AccumulatorAccess::WindowSlot(*this, pnPrices[i + kAhead]), 1);
    }
    const volprofile::internal::Contribution c =
        volprofile::internal::ScaledContribution(nPrice, nPrice, pnUnits[i]);
    if (AccumulatorAccess::InWindow(*this, nPrice)) {
      volprofile::internal::AccumulatedLevel &slot =
          AccumulatorAccess::WindowSlot(*this, nPrice);
      if (slot.present != 0) {
        // A price seen before, by far the commonest case.
        volprofile::internal::MergeContribution(slot, c, true);
        continue;
      }
    }
    try {
      AccumulatorAccess::Add(*this, nPrice, c);
    } catch (CException *exception) {
      exception->Delete();
      return i;
    }
  }
  return nTicks;
}

int CLevelAccumulator::fnMerge(CLevelAccumulator &other) {
  if (&other == this || other.m_nVolumeDecimals != m_nVolumeDecimals) {
    return 0;
  }
  try {
    AccumulatorAccess::Merge(*this, other);
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CLevelAccumulator::fnRescale(int nPriceFactor, int nVolumeDecimals) {
  const bool scaled = m_nVolumeDecimals >= 0;
  if (nPriceFactor < 1 ||
      (scaled ? nVolumeDecimals < m_nVolumeDecimals ||
                    nVolumeDecimals > volprofile::internal::kMostVolumeDecimals
              : nVolumeDecimals != -1)) {
    return 0;
  }
  if (nPriceFactor == 1 && nVolumeDecimals == m_nVolumeDecimals) {
    return 1;
  }
  try {
    CLevelAccumulator rescaled;
    rescaled.m_nVolumeDecimals = nVolumeDecimals;
    if (!AccumulatorAccess::RescaleInto(
            *this, rescaled, nPriceFactor,
            scaled ? nVolumeDecimals - m_nVolumeDecimals : 0)) {
      return 0;
    }
    AccumulatorAccess::Swap(*this, rescaled);
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CLevelAccumulator::fnAppendTo(CSessionArray &arrSession) {
  try {
    AccumulatorAccess::AppendTo(*this, arrSession.m_arrSession);
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CLevelAccumulator::fnGetSize() const {
  return static_cast<int>(AccumulatorAccess::Levels(*this));
}

int CLevelAccumulator::fnGetVolumeDecimals() const { return m_nVolumeDecimals; }

void CLevelAccumulator::fnRemoveAll() { AccumulatorAccess::Free(*this); }
