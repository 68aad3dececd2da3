#ifndef VOLPROFILE_BENCH_SUPPORT_SESSION_ACCESS_H
#define VOLPROFILE_BENCH_SUPPORT_SESSION_ACCESS_H

#include "inputs.h"
#include "support/session_array_probe.h"

#include <volprofile/volprofile.h>

#include <vector>

namespace bench {

// A session array with its protected members opened up, as a host's derived
// class would use them.
class OpenSessionArray : public SessionArrayProbe {
public:
  // Replaces the levels by the given ones, added one by one.
  void Load(const std::vector<Level> &levels) {
    fnRemoveAll();
    for (const Level &level : levels) {
      fnAddRange(level.price, level.high, level.low, level.volume);
    }
  }

  // Replaces the levels by a copy of other's.
  void CopyLevels(const OpenSessionArray &other) {
    m_arrSession.Copy(other.m_arrSession);
  }
};

// The levels of a session array as plain levels.
inline std::vector<Level> PlainLevels(const CArray<CSession, CSession &> &arr) {
  std::vector<Level> levels;
  levels.reserve(static_cast<std::size_t>(arr.GetSize()));
  for (int i = 0; i < arr.GetSize(); ++i) {
    const CSession &s = arr.GetAt(i);
    levels.push_back(Level{s.m_nPrice, s.m_nHigh, s.m_nLow, s.m_dVolume});
  }
  return levels;
}

// Appends the ticks' merged levels to `profile` through one accumulator.
inline void AccumulateTicks(const std::vector<Level> &ticks,
                            CSessionArray &profile) {
  CLevelAccumulator accumulator;
  for (const Level &tick : ticks) {
    accumulator.fnAddTick(tick.price, tick.volume);
  }
  accumulator.fnAppendTo(profile);
}

inline double Digest(const CArray<CSession, CSession &> &arr) {
  const std::vector<Level> levels = PlainLevels(arr);
  return Digest(levels.data(), levels.size());
}

inline double Digest(const std::vector<Level> &levels) {
  return Digest(levels.data(), levels.size());
}

} // namespace bench

#endif // VOLPROFILE_BENCH_SUPPORT_SESSION_ACCESS_H
