#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_KEY_SORT_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_KEY_SORT_H

#include <cstddef>
#include <cstdint>

namespace volprofile {
namespace internal {

// A level's sort key: its price in the upper 32 bits, sign bit flipped so
// that unsigned order is the prices' signed order, and its index below.
inline std::uint64_t PriceKey(int nPrice, int nIndex) {
  const std::uint32_t biased = static_cast<std::uint32_t>(nPrice) ^ 0x80000000u;
  return (static_cast<std::uint64_t>(biased) << 32) |
         static_cast<std::uint32_t>(nIndex);
}

inline int PriceKeyIndex(std::uint64_t key) {
  return static_cast<int>(static_cast<std::uint32_t>(key));
}

inline std::uint32_t PriceKeyPrice(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> 32);
}

// Sorts `count` keys stably by price (a radix sort of the upper 32 bits), so
// that keys of one price keep their order. `spare` holds as many keys and is
// overwritten. Returns whichever of `keys` and `spare` holds the result.
std::uint64_t *SortKeysByPrice(std::uint64_t *keys, std::uint64_t *spare,
                               std::size_t count);

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_KEY_SORT_H
