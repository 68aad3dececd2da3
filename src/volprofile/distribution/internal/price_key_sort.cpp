#include <volprofile/distribution/internal/price_key_sort.h>

#include <utility>

namespace volprofile {
namespace internal {
namespace {

// Three digits of 11, 11 and 10 bits cover the price; 2,048 counters per
// digit stay in the first-level cache.
constexpr int kDigits = 3;
constexpr int kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

inline std::size_t Digit(std::uint64_t key, int digit) {
  return static_cast<std::size_t>(key >> (32 + digit * kDigitBits)) &
         (kBuckets - 1);
}

} // namespace

std::uint64_t *SortKeysByPrice(std::uint64_t *keys, std::uint64_t *spare,
                               std::size_t count) {
  if (count < 2) {
    return keys;
  }
  std::size_t histogram[kDigits][kBuckets] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t key = keys[i];
    for (int digit = 0; digit < kDigits; ++digit) {
      ++histogram[digit][Digit(key, digit)];
    }
  }

  std::uint64_t *source = keys;
  std::uint64_t *target = spare;
  for (int digit = 0; digit < kDigits; ++digit) {
    std::size_t *offsets = histogram[digit];
    // A digit that all keys share leaves the order as it is.
    if (offsets[Digit(source[0], digit)] == count) {
      continue;
    }
    std::size_t running = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      const std::size_t inBucket = offsets[bucket];
      offsets[bucket] = running;
      running += inBucket;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t key = source[i];
      target[offsets[Digit(key, digit)]++] = key;
    }
    std::swap(source, target);
  }
  return source;
}

} // namespace internal
} // namespace volprofile
