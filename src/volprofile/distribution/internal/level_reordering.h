#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_REORDERING_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_REORDERING_H

#include <volprofile/distribution/internal/level_copy.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// Puts the levels into the order that an index permutation gives, in place.
// entries[p] is either the index of the level that belongs at position p or
// -1, a mark; the unmarked entries are distinct indices below n. Afterwards
// every unmarked position p holds, in all four fields, the level that
// entries[p] named, and entries[p] equals p; marked entries stay -1 and what
// their positions hold is of no account. Allocates nothing and raises nothing.
//
// The entries form cycles and chains (a chain ends where an entry names a
// marked position). Each walk along one of them copies every level it reaches
// once, through a temporary that holds the level of the walk's first position.
// A walk that began in the middle of a chain cannot hand that level on yet: it
// parks it in the marked position where its chain ends (marked positions are
// free space) and records where in its first entry, as -2 - position, until
// the walk that reaches its predecessor takes it from there.
inline void ReorderLevels(CSession *levels, int *entries, int n) {
  for (int p = 0; p < n; ++p) {
    // Marks, parked starts, levels already in place and finished positions.
    if (entries[p] < 0 || entries[p] == p) {
      continue;
    }
    const LevelFields first = ReadLevel(levels[p]);
    int q = p;
    for (;;) {
      const int source = entries[q];
      entries[q] = q;
      if (source == p) {
        WriteLevel(levels[q], first);
        break;
      }
      const int sourceEntry = entries[source];
      if (sourceEntry < -1) {
        const int parking = -2 - sourceEntry;
        CopyLevel(levels[q], levels[parking]);
        entries[source] = source;
        WriteLevel(levels[parking], first);
        entries[p] = -2 - parking;
        break;
      }
      CopyLevel(levels[q], levels[source]);
      if (sourceEntry == -1) {
        WriteLevel(levels[source], first);
        entries[p] = -2 - source;
        break;
      }
      q = source;
    }
  }
  // Starts still parked head chains: no position named their level.
  for (int p = 0; p < n; ++p) {
    if (entries[p] < -1) {
      entries[p] = p;
    }
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_REORDERING_H
