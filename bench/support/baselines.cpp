#include "baselines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace bench {
namespace {

void MergeInto(Level &survivor, const Level &level) {
  if (level.high > survivor.high) {
    survivor.high = level.high;
  }
  if (level.low < survivor.low) {
    survivor.low = level.low;
  }
  survivor.volume = level.volume + survivor.volume;
}

// Maps a signed price onto an unsigned key of the same order.
std::uint32_t PriceKey(int price) {
  return static_cast<std::uint32_t>(price) ^ 0x80000000u;
}

constexpr int kDigitBits = 11;
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
constexpr int kDigits = 3; // 33 bits cover the 32-bit price key

} // namespace

void MapAggregate(std::vector<Level> &levels) {
  std::map<int, Level> merged;
  for (const Level &level : levels) {
    const auto [it, inserted] = merged.try_emplace(level.price, level);
    if (!inserted) {
      MergeInto(it->second, level);
    }
  }
  std::vector<Level> out;
  out.reserve(merged.size());
  for (const auto &entry : merged) {
    out.push_back(entry.second);
  }
  levels.swap(out);
}

void UnorderedAggregate(std::vector<Level> &levels) {
  std::unordered_map<int, std::size_t> slots;
  std::vector<Level> out;
  for (const Level &level : levels) {
    const auto [it, inserted] = slots.try_emplace(level.price, out.size());
    if (inserted) {
      out.push_back(level);
    } else {
      MergeInto(out[it->second], level);
    }
  }
  std::sort(out.begin(), out.end(),
            [](const Level &a, const Level &b) { return a.price < b.price; });
  levels.swap(out);
}

void RadixAggregate(std::vector<Level> &levels) {
  const std::size_t n = levels.size();
  // Key: price key in the upper 32 bits, index in the lower; sorting by the
  // upper bits alone with a stable sort keeps the indices ascending within a
  // price.
  std::vector<std::uint64_t> keys(n);
  std::vector<std::uint64_t> scratch(n);
  std::array<std::array<std::size_t, kDigitMask + 1>, kDigits> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t key = PriceKey(levels[i].price);
    keys[i] = static_cast<std::uint64_t>(key) << 32 | i;
    for (int d = 0; d < kDigits; ++d) {
      ++counts[d][(key >> (d * kDigitBits)) & kDigitMask];
    }
  }
  for (int d = 0; d < kDigits; ++d) {
    auto &count = counts[d];
    // A digit that all keys share orders nothing.
    if (std::find(count.begin(), count.end(), n) != count.end()) {
      continue;
    }
    std::size_t sum = 0;
    for (auto &c : count) {
      const std::size_t start = sum;
      sum += c;
      c = start;
    }
    const int shift = 32 + d * kDigitBits;
    for (std::size_t i = 0; i < n; ++i) {
      scratch[count[(keys[i] >> shift) & kDigitMask]++] = keys[i];
    }
    keys.swap(scratch);
  }
  std::vector<Level> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Level &level = levels[static_cast<std::uint32_t>(keys[i])];
    if (!out.empty() && out.back().price == level.price) {
      MergeInto(out.back(), level);
    } else {
      out.push_back(level);
    }
  }
  levels.swap(out);
}

} // namespace bench
