#include <volprofile/distribution/internal/level_folding.h>
#include <volprofile/platform/internal/scratch_buffer.h>

#include <algorithm>
#include <cstddef>

namespace volprofile {
namespace internal {
namespace {

struct Candidate {
  double volume;
  int position;
};

// Heap order with the smallest (volume, position) on top.
bool ComesAfter(const Candidate &a, const Candidate &b) {
  return a.volume > b.volume ||
         (a.volume == b.volume && a.position > b.position);
}

} // namespace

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

void FoldSmallestByHeap(CArray<CSession, CSession &> &levels,
                        long long iterations) {
  const int n = levels.GetSize();
  const CSession *data = levels.GetData();
  // At most n - 2 folds succeed; each pushes at most one new candidate.
  const long long folds = std::min<long long>(iterations, n - 2);
  ScratchBuffer<Candidate> heap(static_cast<std::size_t>(n - 2 + folds));
  ScratchBuffer<int> below(static_cast<std::size_t>(n));
  ScratchBuffer<int> above(static_cast<std::size_t>(n));

  Candidate *const first = heap.data();
  Candidate *last = first;
  for (int k = 1; k <= n - 2; ++k) {
    if (data[k].m_dVolume != 0) {
      *last++ = Candidate{data[k].m_dVolume, k};
    }
  }
  std::make_heap(first, last, ComesAfter);

  // The levels of volume > 0 as a list, each linked to its neighbours.
  int previous = -1;
  for (int p = 0; p < n; ++p) {
    if (data[p].m_dVolume > 0) {
      below[static_cast<std::size_t>(p)] = previous;
      if (previous >= 0) {
        above[static_cast<std::size_t>(previous)] = p;
      }
      previous = p;
    }
  }
  if (previous >= 0) {
    above[static_cast<std::size_t>(previous)] = n;
  }

  for (long long done = 0; done < iterations; ++done) {
    // A candidate is current while its level still has its volume: volumes
    // only grow, and a folded level has volume 0.
    while (first != last && data[first->position].m_dVolume != first->volume) {
      std::pop_heap(first, last--, ComesAfter);
    }
    if (first == last) {
      // No interior level of volume != 0 is left: the scan raises here.
      for (; done < iterations; ++done) {
        FoldSmallestByScan(levels);
      }
      return;
    }
    const int chosen = first->position;
    const int lower = below[static_cast<std::size_t>(chosen)];
    const int upper = above[static_cast<std::size_t>(chosen)];
    const int receiver = FoldLevel(levels, chosen, lower, upper);
    std::pop_heap(first, last--, ComesAfter);
    above[static_cast<std::size_t>(lower)] = upper;
    if (upper < n) {
      below[static_cast<std::size_t>(upper)] = lower;
    }
    if (receiver > 0 && receiver < n - 1) {
      *last++ = Candidate{data[receiver].m_dVolume, receiver};
      std::push_heap(first, last, ComesAfter);
    }
  }
}

} // namespace internal
} // namespace volprofile
