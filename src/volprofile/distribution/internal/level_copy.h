#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_COPY_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_COPY_H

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

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_COPY_H
