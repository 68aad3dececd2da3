#ifndef VOLPROFILE_VOLINDEX_INTERNAL_VOLUME_ORDER_H
#define VOLPROFILE_VOLINDEX_INTERNAL_VOLUME_ORDER_H

#include <volprofile/platform/internal/scratch_buffer.h>
#include <volprofile/records/session.h>
#include <volprofile/records/vol_index.h>

#include <cstdint>

namespace volprofile {
namespace internal {

// Puts the levels' (volume, position) entries in the order of
// CVolIndexArray::Compare (ascending volume, equal volumes by ascending
// position) without the comparator: a stable radix sort of the volumes, taken
// in position order. Where Compare is a strict order, that is where no volume
// is NaN, any correct sort gives the one result that the C library's sort
// gives; with a NaN the order depends on the sort's steps, so this refuses.
class VolumeOrder {
public:
  // Takes the keys of the n levels. Returns false when a volume is NaN (the
  // caller then sorts with the comparator). Raises the memory exception when
  // the sort's storage cannot be had.
  bool Prepare(const CSession *pLevels, int n);

  // Writes the n entries in order into pEntries (n slots of constructed
  // entries, whose storage the sort also uses as its second buffer).
  void WriteEntries(CVolIndex *pEntries);

  // A key and the position it came from, 16 bytes: a CVolIndex slot (24
  // bytes) holds one.
  struct Keyed {
    std::uint64_t key;
    std::uint32_t position;
    std::uint32_t unused;
  };

private:
  ScratchBuffer<Keyed> m_keys;
  ScratchBuffer<std::uint32_t> m_counts;
  std::uint32_t m_nCount = 0;
};

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_VOLINDEX_INTERNAL_VOLUME_ORDER_H
