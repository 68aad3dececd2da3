#include <volprofile/platform/internal/radix_sort.h>
#include <volprofile/volindex/internal/volume_order.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace volprofile {
namespace internal {
namespace {

constexpr int kDigits = 6; // 66 bits cover the 64-bit key
static_assert(kDigits * kRadixDigitBits >= 64, "the digits cover the key");
// Below this many entries a comparison sort beats clearing the histograms.
constexpr std::uint32_t kRadixThreshold = 2048;

// Maps a volume onto an unsigned key of the same order: -0.0 and 0.0, which
// compare equal, get the same key, so that their positions decide.
std::uint64_t VolumeKey(double dVolume) {
  if (dVolume == 0.0) {
    dVolume = 0.0;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &dVolume, sizeof bits);
  return (bits & 0x8000000000000000ull) != 0 ? ~bits
                                             : bits | 0x8000000000000000ull;
}

// Turns the key back into the volume. Only 0.0 and -0.0 share a key; the
// caller restores the sign of a zero.
double KeyVolume(std::uint64_t key) {
  const std::uint64_t bits =
      (key & 0x8000000000000000ull) != 0 ? key & ~0x8000000000000000ull : ~key;
  double dVolume;
  std::memcpy(&dVolume, &bits, sizeof dVolume);
  return dVolume;
}

// The entries' storage as the radix sort's second buffer: a buffer of its
// own would add a key per level to the peak memory of the build. The entries
// are built anew in it afterwards (their destructors do nothing, so reusing
// the storage needs no destructor call).
VolumeOrder::Keyed *EntriesAsSortSpace(CVolIndex *pEntries) {
  static_assert(sizeof(VolumeOrder::Keyed) <= sizeof(CVolIndex),
                "an entry's slot holds a keyed position");
  return reinterpret_cast<VolumeOrder::Keyed *>(static_cast<void *>(pEntries));
}

} // namespace

bool VolumeOrder::Prepare(const CSession *pLevels, int n) {
  m_nCount = 0;
  if (n <= 0) {
    return true;
  }
  // Everything the sort needs is taken here, before the caller sizes the
  // index, so that a failure leaves the index as the caller had it.
  m_keys.Allocate(static_cast<std::size_t>(n));
  if (static_cast<std::uint32_t>(n) >= kRadixThreshold) {
    m_counts.Allocate(kDigits * kRadixBuckets);
  }
  bool hasNaN = false;
  for (int i = 0; i < n; ++i) {
    const double dVolume = pLevels[i].m_dVolume;
    hasNaN |= dVolume != dVolume;
    // A negative zero is marked in the unused word, to be restored at the end.
    m_keys[static_cast<std::size_t>(i)] =
        Keyed{VolumeKey(dVolume), static_cast<std::uint32_t>(i),
              dVolume == 0.0 && std::signbit(dVolume) ? 1u : 0u};
  }
  if (hasNaN) {
    return false;
  }
  m_nCount = static_cast<std::uint32_t>(n);
  return true;
}

void VolumeOrder::WriteEntries(CVolIndex *pEntries) {
  const std::uint32_t n = m_nCount;
  if (n == 0) {
    return;
  }
  Keyed *sorted = m_keys.data();
  Keyed *spare = EntriesAsSortSpace(pEntries);
  if (n < kRadixThreshold) {
    // Keys are unique with their positions: a strict order, one result.
    std::sort(sorted, sorted + n, [](const Keyed &a, const Keyed &b) {
      return a.key < b.key || (a.key == b.key && a.position < b.position);
    });
  } else {
    sorted = RadixSort<0, kDigits>(sorted, spare, n, m_counts.data(),
                                   [](const Keyed &k) { return k.key; });
  }
  const auto build = [](CVolIndex *pSlot, const Keyed &k) {
    const double dVolume = k.unused != 0 ? -0.0 : KeyVolume(k.key);
    ::new (static_cast<void *>(pSlot))
        CVolIndex(static_cast<int>(k.position), dVolume);
  };
  if (sorted == spare) {
    // Slot i's 24 bytes start at or after keyed position i's 16; going down
    // from the end, each entry overwrites only keys already taken.
    for (std::uint32_t i = n; i-- > 0;) {
      const Keyed k = spare[i];
      build(pEntries + i, k);
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      build(pEntries + i, sorted[i]);
    }
  }
}

} // namespace internal
} // namespace volprofile
