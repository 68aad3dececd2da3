#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVELS_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVELS_H

// Copying and removing levels: what the price tree, the folding and the
// exchange procedures share.
#include <volprofile/containers/array.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// The four fields of a level, as plain values that stay in registers.
struct LevelFields {
  int price;
  int high;
  int low;
  double volume;
};

inline LevelFields ReadLevel(const CSession &level) {
  return LevelFields{level.m_nPrice, level.m_nHigh, level.m_nLow,
                     level.m_dVolume};
}

// What CSession's assignment does, without a call out of the library's inner
// loops: the four fields are copied.
inline void WriteLevel(CSession &level, const LevelFields &fields) {
  level.m_nPrice = fields.price;
  level.m_nHigh = fields.high;
  level.m_nLow = fields.low;
  level.m_dVolume = fields.volume;
}

inline void CopyLevel(CSession &to, const CSession &from) {
  WriteLevel(to, ReadLevel(from));
}

// Exchanges all four fields of two levels.
inline void SwapLevels(CSession &a, CSession &b) {
  const LevelFields held = ReadLevel(a);
  CopyLevel(a, b);
  WriteLevel(b, held);
}

// Removes every level at a position p for which isRemoved(p) holds, keeping
// the order of the others, in one sweep: the survivors move down once each and
// the tail goes with a single RemoveAt. The result equals removing each run of
// such levels with its own RemoveAt, capacity included (RemoveAt never frees).
// isRemoved(p) is asked once per position, in ascending order, before any
// level at p or above has been overwritten.
template <class IsRemoved>
void RemoveLevelsWhere(CArray<CSession, CSession &> &levels,
                       IsRemoved isRemoved) {
  const int n = levels.GetSize();
  CSession *data = levels.GetData();
  int kept = 0;
  for (int p = 0; p < n; ++p) {
    if (isRemoved(p)) {
      continue;
    }
    if (kept != p) {
      data[kept] = data[p];
    }
    ++kept;
  }
  if (kept < n) {
    levels.RemoveAt(kept, n - kept);
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVELS_H
