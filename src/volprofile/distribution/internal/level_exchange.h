#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_EXCHANGE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_EXCHANGE_H

// The adjacent-exchange procedures (DoSort, DoMerge, DoIndexedSort,
// DoIndexedMerge): how a pair of price ranges relates, how a level absorbs
// another, the passes of the exchange sort, and putting levels into the
// order of an index permutation. The words are those of ../GLOSSARY.md.
#include <volprofile/distribution/internal/levels.h>
#include <volprofile/records/session.h>

namespace volprofile {
namespace internal {

// How the price range [m_nLow, m_nHigh] of a lower-positioned level relates to
// that of a higher-positioned one.
enum class PairOrder {
  kBelow,         // wholly below: the pair is in order
  kAbove,         // wholly above: the pair is out of order
  kWithin,        // inside the upper range; equal ranges included
  kContaining,    // strictly contains the upper range
  kPartialOverlap // shares prices, neither inside the other (touching too)
};

// Classifies the pair (lower, upper) by the first of these tests that holds:
// below, above, within, containing; otherwise a partial overlap. Only the
// highs and lows take part. Raises nothing.
inline PairOrder ClassifyPair(const CSession &lower, const CSession &upper) {
  if (lower.m_nHigh < upper.m_nLow) {
    return PairOrder::kBelow;
  }
  if (lower.m_nLow > upper.m_nHigh) {
    return PairOrder::kAbove;
  }
  if (lower.m_nHigh <= upper.m_nHigh && lower.m_nLow >= upper.m_nLow) {
    return PairOrder::kWithin;
  }
  if (lower.m_nHigh >= upper.m_nHigh && lower.m_nLow <= upper.m_nLow) {
    return PairOrder::kContaining;
  }
  return PairOrder::kPartialOverlap;
}

// A level whose volume compares equal to 0 (-0.0 included); NaN is not empty.
inline bool IsEmptyLevel(const CSession &level) {
  return level.m_dVolume == 0.0;
}

// Takes the absorbed level's volume into the survivor. The survivor keeps its
// price when its volume is at least the absorbed one's and takes the absorbed
// price otherwise (also when either volume is NaN); its volume becomes the
// absorbed volume plus its own. Ranges and the absorbed level are left alone.
// Raises nothing.
inline void AbsorbLevel(CSession &survivor, const CSession &absorbed) {
  if (!(survivor.m_dVolume >= absorbed.m_dVolume)) {
    survivor.m_nPrice = absorbed.m_nPrice;
  }
  survivor.m_dVolume = absorbed.m_dVolume + survivor.m_dVolume;
}

// The merge of the adjacent-exchange sort: the upper level absorbs the lower
// one, and for a containing lower range also takes that range. `order` is
// kWithin or kContaining. The lower level is left alone. Raises nothing.
inline void AbsorbLowerLevel(CSession &upper, const CSession &lower,
                             PairOrder order) {
  AbsorbLevel(upper, lower);
  if (order == PairOrder::kContaining) {
    upper.m_nHigh = lower.m_nHigh;
    upper.m_nLow = lower.m_nLow;
  }
}

// Runs the passes of an adjacent-exchange sort over n positions: pass i
// (1 to n - 1) applies pairStep(k) to k = 0 .. n - 1 - i in ascending order,
// then endOfPass(n - 1 - i). pairStep returns whether it changed anything. A
// pass that changes nothing ends the sort: every later pass would look at a
// subset of the same pairs in the same state, and change nothing either.
template <class PairStep, class EndOfPass>
void RunExchangePasses(int n, PairStep pairStep, EndOfPass endOfPass) {
  for (int pass = 1; pass < n; ++pass) {
    bool changed = false;
    const int last = n - 1 - pass;
    for (int k = 0; k <= last; ++k) {
      if (pairStep(k)) {
        changed = true;
      }
    }
    endOfPass(last);
    if (!changed) {
      return;
    }
  }
}

template <class PairStep> void RunExchangePasses(int n, PairStep pairStep) {
  RunExchangePasses(n, pairStep, [](int) {});
}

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
// Inline: the tests check it on its own.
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

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_LEVEL_EXCHANGE_H
