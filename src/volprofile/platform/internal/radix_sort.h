#ifndef VOLPROFILE_PLATFORM_INTERNAL_RADIX_SORT_H
#define VOLPROFILE_PLATFORM_INTERNAL_RADIX_SORT_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace volprofile {
namespace internal {

// Digits of 11 bits: 2,048 counters per digit stay in the first-level cache.
constexpr int kRadixDigitBits = 11;
constexpr std::size_t kRadixBuckets = std::size_t{1} << kRadixDigitBits;

// Stable least-significant-digit radix sort of `count` records by the
// kDigits digits of keyOf(record) that start at bit kLowBit, through `spare`
// (room for as many records, overwritten). `counts` has room for
// kDigits * kRadixBuckets counters; `count` fits in 32 bits. A digit that
// every key shares is skipped: it would leave the order as it is. Returns
// whichever of `records` and `spare` holds the result.
template <int kLowBit, int kDigits, class Record, class KeyOf>
Record *RadixSort(Record *records, Record *spare, std::size_t count,
                  std::uint32_t *counts, KeyOf keyOf) {
  if (count < 2) {
    return records;
  }
  const auto digitOf = [&keyOf](const Record &record, int digit) {
    return static_cast<std::size_t>(
               static_cast<std::uint64_t>(keyOf(record)) >>
               (kLowBit + digit * kRadixDigitBits)) &
           (kRadixBuckets - 1);
  };
  for (std::size_t k = 0; k < kDigits * kRadixBuckets; ++k) {
    counts[k] = 0;
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (int digit = 0; digit < kDigits; ++digit) {
      ++counts[digit * kRadixBuckets + digitOf(records[i], digit)];
    }
  }
  Record *source = records;
  Record *target = spare;
  for (int digit = 0; digit < kDigits; ++digit) {
    std::uint32_t *offsets = counts + digit * kRadixBuckets;
    if (offsets[digitOf(source[0], digit)] == count) {
      continue;
    }
    std::uint32_t running = 0;
    for (std::size_t bucket = 0; bucket < kRadixBuckets; ++bucket) {
      const std::uint32_t inBucket = offsets[bucket];
      offsets[bucket] = running;
      running += inBucket;
    }
    for (std::size_t i = 0; i < count; ++i) {
      target[offsets[digitOf(source[i], digit)]++] = source[i];
    }
    std::swap(source, target);
  }
  return source;
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_PLATFORM_INTERNAL_RADIX_SORT_H
