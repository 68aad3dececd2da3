// DoBuildVolumeIndexArray sorts with a radix sort where the volumes allow it;
// its index must be the very one that the C library's sort with
// CVolIndexArray::Compare gives, bit for bit.
#include "support/session_array_probe.h"

#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

class ComparatorIndex : public CVolIndexArray {
public:
  using CVolIndexArray::Compare;
};

// The straightforward index: entries in position order, sorted by qsort with
// Compare.
std::vector<CVolIndex> ReferenceIndex(const std::vector<double> &volumes) {
  ComparatorIndex index;
  index.SetSize(static_cast<int>(volumes.size()), -1);
  for (int i = 0; i < index.GetSize(); ++i) {
    index.GetAt(i).SetData(i, volumes[static_cast<std::size_t>(i)]);
  }
  index.Sort(&ComparatorIndex::Compare);
  return std::vector<CVolIndex>(index.GetData(),
                                index.GetData() + index.GetSize());
}

void ExpectSameIndex(const std::vector<double> &volumes) {
  SessionArrayProbe profile;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    ASSERT_EQ(profile.fnAddTick(static_cast<int>(i % 97), volumes[i]), 1);
  }
  profile.m_arrVolIndex.m_nDataStartIdx = 5;
  ASSERT_EQ(profile.DoBuildVolumeIndexArray(), 1);
  EXPECT_EQ(profile.m_arrVolIndex.m_nDataStartIdx, -1);
  const std::vector<CVolIndex> expected = ReferenceIndex(volumes);
  ASSERT_EQ(profile.m_arrVolIndex.GetSize(), static_cast<int>(expected.size()));
  for (int i = 0; i < profile.m_arrVolIndex.GetSize(); ++i) {
    const CVolIndex &got = profile.m_arrVolIndex.GetAt(i);
    const CVolIndex &want = expected[static_cast<std::size_t>(i)];
    ASSERT_EQ(got.m_nIndex, want.m_nIndex) << "at entry " << i;
    // Bits, not values: a -0.0 must stay -0.0.
    ASSERT_EQ(std::memcmp(&got.m_dVolume, &want.m_dVolume, sizeof(double)), 0)
        << "at entry " << i;
  }
}

std::vector<double> Volumes(std::size_t n, unsigned seed, int kind) {
  std::mt19937_64 rng(seed);
  const double specials[] = {0.0,
                             -0.0,
                             -1.5,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max()};
  std::vector<double> volumes(n);
  for (double &v : volumes) {
    switch (kind) {
    case 0: // whole lots: many ties, and digits that all keys share
      v = static_cast<double>(1 + rng() % 50);
      break;
    case 1: // fractional, nearly all distinct, every digit in use
      v = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
      break;
    case 2: // zeros of both signs, negatives, infinities, extremes
      v = specials[rng() % (sizeof specials / sizeof specials[0])];
      break;
    default: // one volume throughout
      v = 7.25;
      break;
    }
  }
  return volumes;
}

TEST(VolumeIndexBuild, MatchesTheComparatorSortForEveryKindOfVolume) {
  // Sizes on both sides of the switch from a comparison sort to the radix
  // sort (2,048 entries).
  for (std::size_t n : {1u, 2u, 17u, 2047u, 2048u, 5000u, 70000u}) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " kind " << kind);
      ExpectSameIndex(Volumes(n, static_cast<unsigned>(n * 4 + kind), kind));
    }
  }
}

TEST(VolumeIndexBuild, NaNVolumesFallBackToTheComparatorSort) {
  for (std::size_t n : {3u, 5000u}) {
    std::vector<double> volumes = Volumes(n, 11, 0);
    volumes[1] = std::nan("");
    volumes[n - 1] = -std::nan("");
    ExpectSameIndex(volumes);
  }
}

TEST(VolumeIndexBuild, EmptyProfileGivesAnEmptyIndex) {
  SessionArrayProbe profile;
  EXPECT_EQ(profile.DoBuildVolumeIndexArray(), 1);
  EXPECT_EQ(profile.m_arrVolIndex.GetSize(), 0);
  EXPECT_EQ(profile.m_arrVolIndex.m_nDataStartIdx, -1);
}

TEST(VolumeIndexBuild, MemoryFailureLeavesTheIndexEmpty) {
  // Each of the build's requests in turn: the sort's keys, its histograms,
  // the index itself.
  for (long long k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    SessionArrayProbe profile;
    for (int i = 0; i < 5000; ++i) {
      profile.fnAddTick(i, static_cast<double>(i % 13));
    }
    profile.DoBuildVolumeIndexArray();
    profile.m_arrVolIndex.m_nDataStartIdx = 3;
    volprofile::FailAllocationAfter(k);
    bool raised = false;
    try {
      profile.DoBuildVolumeIndexArray();
    } catch (CMemoryException *e) {
      raised = true;
      e->Delete();
    }
    volprofile::ClearAllocationFailure();
    EXPECT_TRUE(raised);
    EXPECT_EQ(profile.m_arrVolIndex.GetSize(), 0);
    EXPECT_EQ(profile.m_arrVolIndex.m_nDataStartIdx, -1);
  }
}

} // namespace
