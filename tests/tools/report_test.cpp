#include "failure.h"
#include "host_profile.h"
#include "render.h"

#include <gtest/gtest.h>

#include <string>

using namespace volprofile;
using namespace volprofile::cli;

namespace {

// Three levels at ticks of 0.25, merged as the tool merges them.
struct SmallProfile : testing::Test {
  void SetUp() override {
    profile.AddTick(6, 2);
    profile.AddRange(5, 7, 4, 5);
    profile.AddTick(6, 1);
    profile.AddTick(8, 1);
    profile.Finish();
  }
  Report Make(double dShare) {
    return MakeReport(profile, Decimal{25, 2}, dShare, ValueAreaStep::kOneRow,
                      "Volume profile of t.csv");
  }
  CHostProfile profile;
};

TEST_F(SmallProfile, RendersAsCsvReadingTheLevelsInPlace) {
  const Report report = Make(70);
  ASSERT_EQ(report.m_levels.size(), 3u);
  EXPECT_EQ(&report.m_levels[0], &profile.fnGetSession(0));
  EXPECT_EQ(RenderCsv(report),
            "price,high,low,volume,point_of_control,value_area\n"
            "1.25,1.75,1.00,5,1,1\n"
            "1.50,1.50,1.50,3,0,1\n"
            "2.00,2.00,2.00,1,0,0\n");
}

TEST_F(SmallProfile, TableMarksThePointOfControlAndTheValueArea) {
  const std::string table = RenderTable(Make(100), 60);
  EXPECT_NE(table.find("1.25"), std::string::npos) << table;
  EXPECT_NE(table.find("◀ POC"), std::string::npos) << table;
  EXPECT_NE(table.find("VAH"), std::string::npos) << table;
}

TEST(Report, ProfileWithoutVolumeIsBadInput) {
  CHostProfile profile;
  profile.AddTick(3, 0);
  profile.Finish();
  try {
    MakeReport(profile, Decimal{1, 0}, 70, ValueAreaStep::kOneRow, "t");
    ADD_FAILURE() << "a profile without volume made a report";
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.Status(), kExitBadInput);
    EXPECT_STREQ(failure.what(),
                 "the profile has no volume: every row has volume 0");
  }
}

TEST(Report, TotalBeyondTheLargestDoubleIsBadInput) {
  CHostProfile profile;
  profile.AddTick(1, 1e308);
  profile.AddTick(2, 1e308);
  profile.Finish();
  try {
    MakeReport(profile, Decimal{1, 0}, 70, ValueAreaStep::kOneRow, "t");
    ADD_FAILURE() << "an unbounded total made a report";
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.Status(), kExitBadInput);
    EXPECT_STREQ(failure.what(),
                 "the profile's total volume is too large to add up");
  }
}

} // namespace
