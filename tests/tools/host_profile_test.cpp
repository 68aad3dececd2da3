#include "host_profile.h"
#include "profile_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

using namespace volprofile::cli;

namespace {

// A batch so large that the levels are merged once, at the end.
constexpr int kUnbatched = INT_MAX;

void ExpectSameLevels(CHostProfile &actual, CHostProfile &expected) {
  ASSERT_EQ(actual.fnGetSize(), expected.fnGetSize());
  for (int i = 0; i < expected.fnGetSize(); ++i) {
    const CSession &a = actual.fnGetSession(i);
    const CSession &e = expected.fnGetSession(i);
    ASSERT_EQ(a.m_nPrice, e.m_nPrice) << "level " << i;
    ASSERT_EQ(a.m_nHigh, e.m_nHigh) << "level " << i;
    ASSERT_EQ(a.m_nLow, e.m_nLow) << "level " << i;
    ASSERT_EQ(a.m_dVolume, e.m_dVolume) << "level " << i;
  }
}

// Ticks and bars in random order, whole volumes so that every order of
// addition gives the same sums, merged in small batches and once.
TEST(HostProfile, MergingInBatchesGivesTheUnbatchedProfile) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> price(-3000, 3000);
  std::uniform_int_distribution<int> width(0, 40);
  std::uniform_int_distribution<int> volume(0, 1000);
  for (int nBatch : {1, 1000, CHostProfile::kDefaultBatch}) {
    CHostProfile batched(nBatch);
    CHostProfile unbatched(kUnbatched);
    for (int i = 0; i < 600000; ++i) {
      const int nPrice = price(random);
      const double dVolume = volume(random);
      if (i % 3 == 0) {
        const int nLow = nPrice - width(random);
        const int nHigh = nPrice + width(random);
        batched.AddRange(nPrice, nHigh, nLow, dVolume);
        unbatched.AddRange(nPrice, nHigh, nLow, dVolume);
      } else {
        batched.AddTick(nPrice, dVolume);
        unbatched.AddTick(nPrice, dVolume);
      }
    }
    // The batches were merged on the way: fewer raw levels than added.
    EXPECT_LT(batched.fnGetSize(), 600000) << "batch " << nBatch;
    EXPECT_EQ(unbatched.fnGetSize(), 600000);
    batched.Finish();
    unbatched.Finish();
    ExpectSameLevels(batched, unbatched);
  }
}

// The tool's path: a CSV file of more rows than one batch holds.
TEST(HostProfile, ACsvLargerThanABatchReadsAsTheUnbatchedProfile) {
  std::string csv = "price,volume\n";
  std::mt19937 random(12);
  std::uniform_int_distribution<int> cents(0, 99999);
  std::uniform_int_distribution<int> volume(1, 500);
  for (int i = 0; i < 600000; ++i) {
    const int n = cents(random);
    csv += std::to_string(n / 100) + "." + std::to_string(n % 100 / 10) +
           std::to_string(n % 10) + "," + std::to_string(volume(random)) +
           "\n";
  }
  auto read = [&csv](CHostProfile &profile) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(csv.data(), 1, csv.size(), file), csv.size());
    std::rewind(file);
    ProfileBuilder builder(BuildOptions(), profile);
    builder.ReadCsv(file, "ticks.csv", [](std::int64_t) {});
    std::fclose(file);
    profile.Finish();
  };
  CHostProfile batched;
  CHostProfile unbatched(kUnbatched);
  read(batched);
  read(unbatched);
  EXPECT_GT(batched.fnGetSize(), 90000); // nearly every cent is a level
  ExpectSameLevels(batched, unbatched);
}

} // namespace
