// FindIndexArrayIndex bisects without branches and with prefetches; it must
// answer exactly as the plain bisection does, also on indexes that are not in
// Compare's order, hold duplicates or NaN volumes, or start anywhere.
#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The plain procedure, step by step, for two entries or more (the bisection
// that the library's search speeds up).
int ReferenceFind(const CVolIndexArray &index, double dVolume, int nIndex) {
  const int n = index.GetSize();
  int lo = index.m_nDataStartIdx > 0 ? index.m_nDataStartIdx : 0;
  int hi = n - 1 > lo ? n - 1 : lo;
  while (hi - lo > 10) {
    const int mid = (lo + hi) / 2;
    const CVolIndex &entry = index.GetAt(mid);
    if (entry.m_dVolume == dVolume && entry.m_nIndex == nIndex) {
      return mid;
    }
    if (entry.m_dVolume == dVolume && entry.m_nIndex > nIndex) {
      hi = mid;
    } else if (entry.m_dVolume == dVolume && entry.m_nIndex < nIndex) {
      lo = mid;
    } else if (entry.m_dVolume > dVolume) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  for (int p = lo; p <= hi; ++p) {
    if (index.GetAt(p).m_dVolume == dVolume &&
        index.GetAt(p).m_nIndex == nIndex) {
      return p;
    }
  }
  return -1;
}

// The answer, or -2 when the search raises the invalid-argument exception.
template <class Search> int Outcome(Search search) {
  try {
    return search();
  } catch (CInvalidArgException *e) {
    e->Delete();
    return -2;
  }
}

// kind 0: sorted as Compare orders it; 1: random order with duplicates;
// 2: sorted with NaN volumes mixed in.
void Fill(CVolIndexArray &index, int n, int kind, std::mt19937 &rng) {
  index.SetSize(0, -1);
  std::vector<CVolIndex> entries;
  for (int i = 0; i < n; ++i) {
    double volume = static_cast<double>(rng() % 7);
    if (kind == 2 && rng() % 5 == 0) {
      volume = std::nan("");
    }
    entries.emplace_back(kind == 1 ? static_cast<int>(rng() % 5) : i, volume);
  }
  if (kind != 1) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CVolIndex &a, const CVolIndex &b) {
                       return a.m_dVolume < b.m_dVolume;
                     });
  }
  for (const CVolIndex &e : entries) {
    index.Add(e);
  }
}

TEST(FindIndexArrayIndex, AnswersAsThePlainBisection) {
  std::mt19937 rng(7);
  for (int n : {2, 11, 12, 30, 257, 5000}) {
    for (int kind = 0; kind < 3; ++kind) {
      CVolIndexArray index;
      Fill(index, n, kind, rng);
      for (int start : {-1, 0, 3, n / 2, n - 1}) {
        index.m_nDataStartIdx = start;
        for (int q = 0; q < 200; ++q) {
          const double volume =
              q % 17 == 0 ? std::nan("") : static_cast<double>(rng() % 8);
          const int position = static_cast<int>(rng() % (n + 2)) - 1;
          ASSERT_EQ(
              Outcome(
                  [&] { return index.FindIndexArrayIndex(volume, position); }),
              Outcome([&] { return ReferenceFind(index, volume, position); }))
              << "n " << n << " kind " << kind << " start " << start
              << " volume " << volume << " position " << position;
        }
      }
    }
  }
}

TEST(FindIndexArrayIndex, StartPastTheEndStillRaises) {
  CVolIndexArray index;
  for (int i = 0; i < 40; ++i) {
    index.Add(CVolIndex(i, static_cast<double>(i)));
  }
  index.m_nDataStartIdx = 40;
  bool raised = false;
  try {
    index.FindIndexArrayIndex(3.0, 3);
  } catch (CInvalidArgException *e) {
    raised = true;
    e->Delete();
  }
  EXPECT_TRUE(raised);
}

} // namespace
