#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_NEXT_SAME_PRICE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_NEXT_SAME_PRICE_H

#include <volprofile/platform/internal/scratch_buffer.h>
#include <volprofile/records/session.h>

#include <cstddef>
#include <cstdint>

namespace volprofile {
namespace internal {

// Writes into next[j], for each of the n levels, the position of the first
// later level with the same m_nPrice, or -1 when there is none. One backward
// pass over an open-addressing table from price to the nearest later
// position; the table comes from the raw storage and lives for this call.
// Raises the memory exception, before writing anything, when the table cannot
// be had.
inline void FindNextLevelsOfSamePrice(const CSession *levels, int n,
                                      int *next) {
  if (n <= 0) {
    return;
  }
  // At most half full, so that probe runs stay short.
  int bits = 1;
  while ((std::size_t{1} << bits) < 2 * static_cast<std::size_t>(n)) {
    ++bits;
  }
  const std::size_t capacity = std::size_t{1} << bits;
  const std::size_t mask = capacity - 1;

  struct Slot {
    int price;
    int position; // -1: free
  };
  ScratchBuffer<Slot> table(capacity);
  for (std::size_t i = 0; i < capacity; ++i) {
    table[i].position = -1;
  }

  for (int j = n - 1; j >= 0; --j) {
    const int price = levels[j].m_nPrice;
    // Fibonacci hashing: the high bits of the product spread nearby and
    // regularly spaced prices over the whole table.
    std::size_t i = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(price)) *
         UINT64_C(0x9E3779B97F4A7C15)) >>
        (64 - bits));
    while (table[i].position != -1 && table[i].price != price) {
      i = (i + 1) & mask;
    }
    next[j] = table[i].position;
    table[i].price = price;
    table[i].position = j;
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_NEXT_SAME_PRICE_H
