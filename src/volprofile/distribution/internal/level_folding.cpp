// Folding for fnShrink: one fold, the scan that finds it, and the same folds
// in the order of their volumes, one octave at a time.
//
// With volumes >= 0, the level chosen next is the smallest (volume,
// position) among the interior levels of volume > 0, and that smallest
// volume never decreases: a fold empties the chosen level and adds its
// volume v to a receiver. An interior receiver was a candidate itself, so
// its volume was at least v, and its new volume is at least 2v: it lies in a
// later binary octave (exponent) than v. So once the smallest volume has
// reached an octave, no level enters that octave any more: its levels can be
// gathered and sorted once and folded in that order, and the next levels to
// fold are known in advance, so that their data can be fetched ahead.
//
// Each octave keeps a list of the levels that entered it (the interior
// levels of volume > 0 at the start, and each receiver whose volume moved to
// the octave); an entry is current when its level still has a volume in the
// octave, and within the octave being folded when its level still has the
// volume it was sorted by.
#include <volprofile/distribution/internal/level_folding.h>
#include <volprofile/platform/internal/scratch_buffer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace volprofile {
namespace internal {
namespace {

// Folds the level at `chosen` into its lower neighbour `below` or its upper
// neighbour `above`: the nearer one by price (distances in 64 bits), at equal
// distance the one of larger volume, then the one towards the nearer end of
// the array, and down when that ties too. The receiver widens its range and
// takes the volume; the chosen level is left with volume 0. The three levels
// are fetched above, chosen, below first through bounds-checked access, so a
// missing neighbour (-1 below, the size above) raises the invalid-argument
// exception with nothing changed. Returns the receiver's position.
int FoldLevel(CArray<CSession, CSession &> &levels, int chosen, int below,
              int above) {
  CSession &upper = levels.GetAt(above);
  CSession &level = levels.GetAt(chosen);
  CSession &lower = levels.GetAt(below);

  const long long distanceUp =
      static_cast<long long>(upper.m_nPrice) - level.m_nPrice;
  const long long distanceDown =
      static_cast<long long>(level.m_nPrice) - lower.m_nPrice;
  bool foldUp = false;
  if (distanceUp != distanceDown) {
    foldUp = distanceUp < distanceDown;
  } else if (upper.m_dVolume != lower.m_dVolume) {
    foldUp = upper.m_dVolume > lower.m_dVolume;
  } else {
    const int n = levels.GetSize();
    const long long toTop =
        static_cast<long long>(levels.GetAt(n - 1).m_nPrice) - level.m_nPrice;
    const long long toBottom =
        static_cast<long long>(level.m_nPrice) - levels.GetAt(0).m_nPrice;
    foldUp = toTop < toBottom;
  }

  if (foldUp) {
    upper.m_nLow = std::min(upper.m_nLow, level.m_nLow);
    upper.m_dVolume = level.m_dVolume + upper.m_dVolume;
  } else {
    lower.m_nHigh = std::max(lower.m_nHigh, level.m_nHigh);
    lower.m_dVolume = level.m_dVolume + lower.m_dVolume;
  }
  level.m_dVolume = 0;
  return foldUp ? above : below;
}

// Octaves are the binary exponents of the volumes > 0, ilogb(volume) + 1075:
// 1 to 52 for the subnormal numbers, 53 to 2098 for the normal ones, 2099 for
// infinity. The subnormal numbers share one exponent field, but not one
// octave: a fold's receiver doubles at least, so it must leave its octave,
// and only the position of a subnormal number's leading bit says that it has.
// Read from the bits rather than by std::ilogb, which is a call per volume.
constexpr int kOctaves = 2100;

inline int OctaveOf(double volume) {
  std::uint64_t bits;
  std::memcpy(&bits, &volume, sizeof bits);
  const int field = static_cast<int>(bits >> 52);
  if (field != 0) {
    return field + 52;
  }
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  return fraction == 0 ? 0 : 64 - __builtin_clzll(fraction);
}

// A fixed-size piece of an octave's list.
constexpr int kChunkPositions = 30;
struct Chunk {
  int next;
  int count;
  int positions[kChunkPositions];
};

// The octaves' lists in one pool of chunks, with chunks of gathered octaves
// reused.
class OctaveLists {
public:
  // Room for `entries` list entries in all, spread over any octaves.
  explicit OctaveLists(std::size_t entries)
      : m_chunks(entries / kChunkPositions + 1 +
                 std::min<std::size_t>(kOctaves, entries)) {
    for (int k = 0; k < kOctaves; ++k) {
      m_head[k] = -1;
      m_tail[k] = -1;
    }
  }

  void Append(int octave, int position) {
    int tail = m_tail[octave];
    if (tail < 0 ||
        m_chunks[static_cast<std::size_t>(tail)].count == kChunkPositions) {
      const int chunk = NewChunk();
      if (tail < 0) {
        m_head[octave] = chunk;
      } else {
        m_chunks[static_cast<std::size_t>(tail)].next = chunk;
      }
      m_tail[octave] = chunk;
      tail = chunk;
    }
    Chunk &last = m_chunks[static_cast<std::size_t>(tail)];
    last.positions[last.count++] = position;
  }

  // The first octave from `octave` on with a list, or kOctaves.
  int NextListed(int octave) const {
    while (octave < kOctaves && m_head[octave] < 0) {
      ++octave;
    }
    return octave;
  }

  // Calls visit(positions, count) for each chunk of the octave's list, then
  // empties the list.
  template <class Visit> void Drain(int octave, Visit visit) {
    int chunk = m_head[octave];
    while (chunk >= 0) {
      Chunk &piece = m_chunks[static_cast<std::size_t>(chunk)];
      visit(piece.positions, piece.count);
      const int next = piece.next;
      piece.next = m_free;
      m_free = chunk;
      chunk = next;
    }
    m_head[octave] = -1;
    m_tail[octave] = -1;
  }

private:
  int NewChunk() {
    int chunk = m_free;
    if (chunk >= 0) {
      m_free = m_chunks[static_cast<std::size_t>(chunk)].next;
    } else {
      chunk = m_used++;
    }
    Chunk &piece = m_chunks[static_cast<std::size_t>(chunk)];
    piece.next = -1;
    piece.count = 0;
    return chunk;
  }

  ScratchBuffer<Chunk> m_chunks;
  int m_head[kOctaves];
  int m_tail[kOctaves];
  int m_free = -1;
  int m_used = 0;
};

struct Candidate {
  double volume;
  int position;
};

// A level's neighbours of volume > 0.
struct Links {
  int below;
  int above;
};

// How far ahead the levels to fold, and those to gather, are fetched.
constexpr int kAhead = 8;

// An octave's candidates are distributed by the leading bits of their
// volumes' fractions, then each group is sorted on its own: the volumes of
// one octave share their exponent, so this orders them by volume.
constexpr int kLeadingBits = 11;
constexpr std::size_t kGroups = std::size_t{1} << kLeadingBits;

inline std::size_t GroupOf(double volume) {
  std::uint64_t bits;
  std::memcpy(&bits, &volume, sizeof bits);
  return static_cast<std::size_t>(bits >> (52 - kLeadingBits)) & (kGroups - 1);
}

inline bool ComesBefore(const Candidate &a, const Candidate &b) {
  return a.volume < b.volume ||
         (a.volume == b.volume && a.position < b.position);
}

// Sorts `count` candidates of one octave from `from` into `to` by (volume,
// position).
void SortOctave(const Candidate *from, Candidate *to, std::size_t count) {
  std::size_t starts[kGroups + 1] = {};
  for (std::size_t k = 0; k < count; ++k) {
    ++starts[GroupOf(from[k].volume) + 1];
  }
  for (std::size_t g = 0; g < kGroups; ++g) {
    starts[g + 1] += starts[g];
  }
  std::size_t fill[kGroups];
  std::memcpy(fill, starts, sizeof fill);
  for (std::size_t k = 0; k < count; ++k) {
    to[fill[GroupOf(from[k].volume)]++] = from[k];
  }
  for (std::size_t g = 0; g < kGroups; ++g) {
    Candidate *begin = to + starts[g];
    Candidate *end = to + starts[g + 1];
    if (end - begin <= 16) {
      for (Candidate *k = begin + 1; k < end; ++k) {
        const Candidate moving = *k;
        Candidate *hole = k;
        while (hole > begin && ComesBefore(moving, hole[-1])) {
          *hole = hole[-1];
          --hole;
        }
        *hole = moving;
      }
    } else {
      std::sort(begin, end, ComesBefore);
    }
  }
}

} // namespace

void FoldSmallestByScan(CArray<CSession, CSession &> &levels) {
  const int n = levels.GetSize();
  int chosen = 0;
  double best = -1.0;
  for (int k = 1; k <= n - 2; ++k) {
    const double volume = levels.GetAt(k).m_dVolume;
    if (volume == 0) {
      continue;
    }
    if (best <= 0 || volume < best) {
      chosen = k;
      best = volume;
    }
  }
  int below = -1;
  for (int k = chosen - 1; k >= 0; --k) {
    if (levels.GetAt(k).m_dVolume > 0) {
      below = k;
      break;
    }
  }
  int above = n;
  for (int k = chosen + 1; k < n; ++k) {
    if (levels.GetAt(k).m_dVolume > 0) {
      above = k;
      break;
    }
  }
  FoldLevel(levels, chosen, below, above);
}

bool HasOnlyNonNegativeVolumes(const CArray<CSession, CSession &> &levels) {
  const CSession *data = levels.GetData();
  const int n = levels.GetSize();
  for (int i = 0; i < n; ++i) {
    if (!(data[i].m_dVolume >= 0)) {
      return false;
    }
  }
  return true;
}



void FoldSmallestByOctaves(CArray<CSession, CSession &> &levels,
                           long long iterations) {
  const int n = levels.GetSize();
  CSession *data = levels.GetData();
  const auto count = static_cast<std::size_t>(n);
  // At most n - 2 folds succeed; each adds at most one list entry.
  OctaveLists lists(2 * (count - 2));
  ScratchBuffer<Candidate> gathered(count - 2);
  ScratchBuffer<Candidate> batch(count - 2);
  ScratchBuffer<Links> links(count);

  int previous = -1;
  for (int p = 0; p < n; ++p) {
    const double volume = data[p].m_dVolume;
    if (volume > 0) {
      links[static_cast<std::size_t>(p)].below = previous;
      if (previous >= 0) {
        links[static_cast<std::size_t>(previous)].above = p;
      }
      previous = p;
      if (p > 0 && p < n - 1) {
        lists.Append(OctaveOf(volume), p);
      }
    }
  }
  if (previous >= 0) {
    links[static_cast<std::size_t>(previous)].above = n;
  }

  Candidate *const sorted = batch.data();
  std::size_t next = 0;
  std::size_t size = 0;
  int octave = 0;
  for (long long done = 0; done < iterations;) {
    if (next == size) {
      octave = lists.NextListed(octave);
      if (octave == kOctaves) {
        // No interior level of volume != 0 is left: the scan raises here.
        for (; done < iterations; ++done) {
          FoldSmallestByScan(levels);
        }
        return;
      }
      size = 0;
      next = 0;
      const int current = octave;
      lists.Drain(current, [&](const int *positions, int entries) {
        for (int k = 0; k < entries; ++k) {
          if (k + kAhead < entries) {
            __builtin_prefetch(&data[positions[k + kAhead]].m_dVolume);
          }
          const int position = positions[k];
          const double volume = data[position].m_dVolume;
          if (volume > 0 && OctaveOf(volume) == current) {
            gathered[size++] = Candidate{volume, position};
          }
        }
      });
      SortOctave(gathered.data(), sorted, size);
      continue;
    }
    // Two stages: a level to fold and its links far ahead, and, nearer, the
    // neighbours that those links name (they may still change; a fetch is
    // only a hint).
    if (next + 2 * kAhead < size) {
      const int ahead = sorted[next + 2 * kAhead].position;
      __builtin_prefetch(data + ahead);
      __builtin_prefetch(&links[static_cast<std::size_t>(ahead)]);
    }
    if (next + kAhead < size) {
      const Links &ahead =
          links[static_cast<std::size_t>(sorted[next + kAhead].position)];
      if (ahead.below >= 0) {
        __builtin_prefetch(data + ahead.below);
      }
      if (ahead.above < n) {
        __builtin_prefetch(data + ahead.above);
      }
    }
    const Candidate candidate = sorted[next++];
    const int chosen = candidate.position;
    if (data[chosen].m_dVolume != candidate.volume) {
      // Folded, or received volume and moved to a later octave.
      continue;
    }
    const Links around = links[static_cast<std::size_t>(chosen)];
    // The receiver's octave before the fold, for an interior receiver
    // (FoldLevel raises first for a missing neighbour).
    const double belowVolume =
        around.below >= 0 ? data[around.below].m_dVolume : 0;
    const double aboveVolume =
        around.above < n ? data[around.above].m_dVolume : 0;
    const int receiver = FoldLevel(levels, chosen, around.below, around.above);
    ++done;
    links[static_cast<std::size_t>(around.below)].above = around.above;
    if (around.above < n) {
      links[static_cast<std::size_t>(around.above)].below = around.below;
    }
    if (receiver > 0 && receiver < n - 1) {
      const double before =
          receiver == around.below ? belowVolume : aboveVolume;
      const int from = OctaveOf(before);
      const int to = OctaveOf(data[receiver].m_dVolume);
      if (to != from) {
        lists.Append(to, receiver);
      }
    }
  }
}

} // namespace internal
} // namespace volprofile
