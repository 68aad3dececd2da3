/*
 * Orders and merges volume levels in place by four routes that share the same helpers. Sort runs
 * bubble passes in which two neighbours are swapped, folded together or left alone, and
 * IndexedSort does the same on a list of positions, moving the records only at the end. Merge and
 * IndexedMerge scan forward from each level instead. Sort and Merge mark a folded level by volume
 * 0, the indexed two by a separate mark, so there a volume of 0 alone drops nothing. Compact runs
 * last, so positions hold during the passes.
 */
#include "reference/alternatives_reference.h"

#include <vector>

namespace reference {
namespace {

enum class Outcome { Below, Above, Within, Containing, PartialOverlap };

// The strict tests come first, so ranges that only touch fall through: 3..5 against 5..8 gives
// PartialOverlap. Equal ranges pass both containment tests and count as Within.
Outcome PairRule(const CSession &l, const CSession &u) {
  if (l.m_nHigh < u.m_nLow) {
    return Outcome::Below;
  }
  if (l.m_nLow > u.m_nHigh) {
    return Outcome::Above;
  }
  if (l.m_nHigh <= u.m_nHigh && l.m_nLow >= u.m_nLow) {
    return Outcome::Within;
  }
  if (l.m_nHigh >= u.m_nHigh && l.m_nLow <= u.m_nLow) {
    return Outcome::Containing;
  }
  return Outcome::PartialOverlap;
}

bool Empty(const CSession &level) { return level.m_dVolume == 0.0; }

// The survivor's price and volume after taking in the absorbed level; the
// absorbed level itself is not touched here.
void TakeIn(CSession &survivor, const CSession &absorbed) {
  // The price is chosen before the volumes are added, because the comparison needs the survivor's
  // old volume. Volume 3 at price 10 taking in volume 5 at price 12 gives price 12 and volume 8;
  // on a tie the survivor's price stays.
  const bool keepsPrice = survivor.m_dVolume >= absorbed.m_dVolume;
  if (!keepsPrice) {
    survivor.m_nPrice = absorbed.m_nPrice;
  }
  survivor.m_dVolume = absorbed.m_dVolume + survivor.m_dVolume;
}

// Scans from the end with a count of consecutive dropped positions and removes
// each run with one RemoveAt.
template <class Dropped>
void Compact(CArray<CSession, CSession &> &levels, int n, Dropped dropped) {
  int c = 0;
  // Going down leaves the positions still to be tested unshifted. With 1, 2 and 4 dropped out of
  // five, the calls are RemoveAt(4, 1) and then RemoveAt(1, 2).
  for (int p = n - 1; p >= 0; --p) {
    if (dropped(p)) {
      ++c;
    } else if (c > 0) {
      levels.RemoveAt(p + 1, c);
      c = 0;
    }
  }
  // A run that reaches position 0 has no kept level below it to set off its removal.
  if (c > 0) {
    levels.RemoveAt(0, c);
  }
}

} // namespace

void Sort(CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  for (int i = 1; i <= n - 1; ++i) {
    for (int k = 0; k <= n - 1 - i; ++k) {
      CSession &l = levels.GetAt(k);
      CSession &u = levels.GetAt(k + 1);
      if (Empty(l)) {
        continue;
      }
      if (Empty(u)) {
        // The level moves up into the gap, so gaps drift to the front and the level still meets
        // its next neighbour in this pass.
        u = l;
        l.m_dVolume = 0.0;
        continue;
      }
      switch (PairRule(l, u)) {
      case Outcome::Above: {
        CSession temporary;
        temporary = l;
        l = u;
        u = temporary;
        break;
      }
      case Outcome::Within:
        // The upper slot survives because the pass goes on to compare that slot with the one after
        // it.
        TakeIn(u, l);
        l.m_dVolume = 0.0;
        break;
      case Outcome::Containing:
        TakeIn(u, l);
        // TakeIn leaves the range alone, so the wider range has to be copied over.
        u.m_nHigh = l.m_nHigh;
        u.m_nLow = l.m_nLow;
        l.m_dVolume = 0.0;
        break;
      case Outcome::Below:
      case Outcome::PartialOverlap:
        break;
      }
    }
  }
  Compact(levels, n, [&levels](int p) { return Empty(levels.GetAt(p)); });
}

void Merge(CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  for (int j = 0; j < n; ++j) {
    if (Empty(levels.GetAt(j))) {
      continue;
    }
    for (int k = j + 1; k < n; ++k) {
      if (Empty(levels.GetAt(k))) {
        continue;
      }
      CSession &sj = levels.GetAt(j);
      CSession &sk = levels.GetAt(k);
      // The survivor's range does not grow here, so one forward scan is enough. An earlier level
      // that lies inside a later, wider one stays separate.
      if (sk.m_nHigh <= sj.m_nHigh && sk.m_nLow >= sj.m_nLow) {
        TakeIn(sj, sk);
        sk.m_dVolume = 0.0;
      }
    }
  }
  Compact(levels, n, [&levels](int p) { return Empty(levels.GetAt(p)); });
}

void IndexedSort(CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  std::vector<int> perm(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    // Each entry holds the position of a record, or -1 once that record has been folded into
    // another.
    perm[static_cast<std::size_t>(p)] = p;
  }
  auto entry = [&perm](int p) -> int & {
    return perm.at(static_cast<std::size_t>(p));
  };
  for (int i = 1; i <= n - 1; ++i) {
    for (int j = 0; j <= n - 1 - i; ++j) {
      if (entry(j) == -1) {
        continue;
      }
      if (entry(j + 1) == -1) {
        entry(j + 1) = entry(j);
        entry(j) = -1;
        continue;
      }
      CSession &l = levels.GetAt(entry(j));
      CSession &u = levels.GetAt(entry(j + 1));
      switch (PairRule(l, u)) {
      case Outcome::Above: {
        const int t = entry(j);
        entry(j) = entry(j + 1);
        entry(j + 1) = t;
        break;
      }
      case Outcome::Within:
        TakeIn(u, l);
        entry(j) = -1;
        break;
      case Outcome::Containing:
        TakeIn(u, l);
        u.m_nHigh = l.m_nHigh;
        u.m_nLow = l.m_nLow;
        entry(j) = -1;
        break;
      case Outcome::Below:
      case Outcome::PartialOverlap:
        break;
      }
    }
  }
  // Reordering through a copy of the records as they stand after the passes.
  std::vector<CSession> snapshot;
  for (int p = 0; p < n; ++p) {
    snapshot.push_back(levels.GetAt(p));
  }
  // Copying within levels could overwrite a record still needed: with entries 1, 0, position 0
  // takes record 1 and position 1 then needs the old record 0.
  for (int p = 0; p < n; ++p) {
    if (entry(p) != -1) {
      levels.GetAt(p) = snapshot.at(static_cast<std::size_t>(entry(p)));
    }
  }
  Compact(levels, n, [&entry](int p) { return entry(p) == -1; });
}

void IndexedMerge(CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  std::vector<bool> marked(static_cast<std::size_t>(n), false);
  for (int j = 0; j < n; ++j) {
    if (marked[static_cast<std::size_t>(j)]) {
      continue;
    }
    for (int k = j + 1; k < n; ++k) {
      const CSession &sj = levels.GetAt(j);
      CSession &sk = levels.GetAt(k);
      // Each level folds into the next one of equal price and stops there, so the volume is
      // carried on to the last. Prices 7, 9, 7, 7 with volumes 1, 2, 3, 4 leave 9 with 2 and 7
      // with 8.
      if (sk.m_nPrice != sj.m_nPrice) {
        continue;
      }
      if (sj.m_nHigh > sk.m_nHigh) {
        sk.m_nHigh = sj.m_nHigh;
      }
      if (sj.m_nLow < sk.m_nLow) {
        sk.m_nLow = sj.m_nLow;
      }
      sk.m_dVolume = sj.m_dVolume + sk.m_dVolume;
      marked[static_cast<std::size_t>(j)] = true;
      break;
    }
  }
  Compact(levels, n,
          [&marked](int p) { return marked[static_cast<std::size_t>(p)]; });
}

} // namespace reference
