#include <volprofile/distribution/internal/price_level_merge.h>
#include <volprofile/distribution/internal/price_merge_fast.h>
#include <volprofile/platform/internal/scratch_buffer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace volprofile {
namespace internal {
namespace {

// A merged level without the record's virtual table.
struct Merged {
  int price;
  int high;
  int low;
  int used; // in the hash table: 1 for a slot that holds a price
  double volume;
};

// The merge of the price tree: the later level `from` into `into`.
void MergeInto(Merged &into, const CSession &from) {
  if (from.m_nHigh > into.high) {
    into.high = from.m_nHigh;
  }
  if (from.m_nLow < into.low) {
    into.low = from.m_nLow;
  }
  into.volume = MergedVolume(from.m_dVolume, into.volume);
}

Merged Start(const CSession &level) {
  return Merged{level.m_nPrice, level.m_nHigh, level.m_nLow, 1,
                level.m_dVolume};
}

// Writes the merged levels over the first `count` levels and cuts the array
// to them; cutting needs no memory.
void WriteBack(CArray<CSession, CSession &> &levels, const Merged *merged,
               int count) {
  levels.SetSize(count, -1);
  CSession *data = levels.GetData();
  for (int i = 0; i < count; ++i) {
    data[i].m_nPrice = merged[i].price;
    data[i].m_nHigh = merged[i].high;
    data[i].m_nLow = merged[i].low;
    data[i].m_dVolume = merged[i].volume;
  }
}

std::uint32_t PriceHash(int price) {
  return (static_cast<std::uint32_t>(price) * 0x9E3779B1u) >> 7;
}

// Gathers the levels by price in an open-addressing table, as long as there
// are at most `limit` distinct prices. Returns false (nothing changed) when
// there are more.
bool MergeFewPrices(CArray<CSession, CSession &> &levels, int limit) {
  const int n = levels.GetSize();
  const CSession *data = levels.GetData();
  std::size_t capacity = 1024;
  // Two tables, the live one and the room for the next growth.
  ScratchBuffer<Merged> tables[2];
  int live = 0;
  tables[live].Allocate(capacity);
  Merged *table = tables[live].data();
  std::memset(static_cast<void *>(table), 0, capacity * sizeof(Merged));
  int distinct = 0;
  for (int i = 0; i < n; ++i) {
    const CSession &level = data[i];
    std::size_t mask = capacity - 1;
    std::size_t slot = PriceHash(level.m_nPrice) & mask;
    while (table[slot].used != 0 && table[slot].price != level.m_nPrice) {
      slot = (slot + 1) & mask;
    }
    if (table[slot].used != 0) {
      MergeInto(table[slot], level);
      continue;
    }
    if (++distinct > limit) {
      return false;
    }
    if (static_cast<std::size_t>(distinct) * 2 > capacity) {
      // Rehash into a table twice as large, then place the new price.
      const std::size_t grown = capacity * 2;
      tables[1 - live].Allocate(grown);
      Merged *bigger = tables[1 - live].data();
      std::memset(static_cast<void *>(bigger), 0, grown * sizeof(Merged));
      for (std::size_t s = 0; s < capacity; ++s) {
        if (table[s].used != 0) {
          std::size_t t = PriceHash(table[s].price) & (grown - 1);
          while (bigger[t].used != 0) {
            t = (t + 1) & (grown - 1);
          }
          bigger[t] = table[s];
        }
      }
      live = 1 - live;
      table = bigger;
      capacity = grown;
      mask = capacity - 1;
      slot = PriceHash(level.m_nPrice) & mask;
      while (table[slot].used != 0) {
        slot = (slot + 1) & mask;
      }
    }
    table[slot] = Start(level);
  }
  std::size_t kept = 0;
  for (std::size_t s = 0; s < capacity; ++s) {
    if (table[s].used != 0) {
      table[kept++] = table[s];
    }
  }
  std::sort(table, table + kept,
            [](const Merged &a, const Merged &b) { return a.price < b.price; });
  WriteBack(levels, table, static_cast<int>(kept));
  return true;
}

constexpr int kDigitBits = 11;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
constexpr int kDigits = 3; // 33 bits cover the 32-bit price key

// Orders (price, index) keys with a stable radix sort of the prices, so that
// the indices of a price stay ascending, then merges each run of a price.
void MergeManyPrices(CArray<CSession, CSession &> &levels) {
  const auto n = static_cast<std::size_t>(levels.GetSize());
  const CSession *data = levels.GetData();
  // Keys and their second buffer: 16 bytes per level, the node array's size.
  ScratchBuffer<std::uint64_t> keys(n);
  ScratchBuffer<std::uint64_t> other(n);
  ScratchBuffer<std::uint32_t> counts(kDigits * (kDigitMask + 1));
  std::uint32_t *count = counts.data();
  std::fill(count, count + counts.size(), 0u);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t key =
        static_cast<std::uint32_t>(data[i].m_nPrice) ^ 0x80000000u;
    keys[i] = static_cast<std::uint64_t>(key) << 32 | i;
    for (int d = 0; d < kDigits; ++d) {
      ++count[d * (kDigitMask + 1) + ((key >> (d * kDigitBits)) & kDigitMask)];
    }
  }
  std::uint64_t *from = keys.data();
  std::uint64_t *to = other.data();
  for (int d = 0; d < kDigits; ++d) {
    std::uint32_t *digitCount = count + d * (kDigitMask + 1);
    const int shift = 32 + d * kDigitBits;
    // A digit that every key shares orders nothing.
    if (digitCount[(from[0] >> shift) & kDigitMask] == n) {
      continue;
    }
    std::uint32_t sum = 0;
    for (std::uint32_t b = 0; b <= kDigitMask; ++b) {
      const std::uint32_t c = digitCount[b];
      digitCount[b] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) {
      to[digitCount[(from[i] >> shift) & kDigitMask]++] = from[i];
    }
    std::swap(from, to);
  }
  // The merged levels go into the spare key buffer where they fit (8 bytes
  // per level against 24), else into a buffer of their own.
  std::size_t distinct = 1;
  for (std::size_t i = 1; i < n; ++i) {
    distinct += (from[i] >> 32) != (from[i - 1] >> 32) ? 1 : 0;
  }
  ScratchBuffer<Merged> merged(distinct);
  std::size_t out = 0;
  for (std::size_t i = 0; i < n;) {
    const CSession &first = data[static_cast<std::uint32_t>(from[i])];
    Merged level = Start(first);
    const std::uint64_t price = from[i] >> 32;
    for (++i; i < n && (from[i] >> 32) == price; ++i) {
      MergeInto(level, data[static_cast<std::uint32_t>(from[i])]);
    }
    merged[out++] = level;
  }
  WriteBack(levels, merged.data(), static_cast<int>(out));
}

} // namespace

void SortAndMergeLevels(CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  if (n == 0) {
    // The copy of an empty walk frees the buffer.
    levels.SetSize(0, -1);
    return;
  }
  const CSession *data = levels.GetData();
  int i = 1;
  while (i < n && data[i - 1].m_nPrice < data[i].m_nPrice) {
    ++i;
  }
  if (i == n) {
    return;
  }
  // Up to this many distinct prices the table stays small beside the levels.
  const int limit = std::max(1 << 16, n / 32);
  if (!MergeFewPrices(levels, limit)) {
    MergeManyPrices(levels);
  }
}

} // namespace internal
} // namespace volprofile
