/*
 * Checks how a finished profile becomes a report and how that report and its volumes and names
 * become text. Ticks go into a CHostProfile, Finish closes it, LayOutRows copies it into rows of
 * equal height, and MakeReport turns those rows into what RenderCsv and RenderTable print.
 * Profiles that cannot give a report must throw a Failure with the bad-input status and an exact
 * message. The number and escaping helpers are tested directly, without a profile.
 */
#include "failure.h"
#include "host_profile.h"
#include "render.h"
#include "row_layout.h"
#include "text_escape.h"

#include <gtest/gtest.h>

#include <string>

using namespace volprofile;
using namespace volprofile::cli;

namespace {

ReportInput Input(int nTicksPerRow, double dShare) {
  return {Decimal{25, 2},
          nTicksPerRow,
          dShare,
          ValueAreaStep::kOneRow,
          9,
          0,
          "Volume profile of t.csv"};
}

// Three levels at ticks of 0.25, merged as the tool merges them, laid out
// in rows of one tick.
struct SmallProfile : testing::Test {
  void SetUp() override {
    // Tick 6 is added twice, with another level in between, so Finish has to merge the two into
    // one volume of 2 + 1 = 3.
    profile.AddTick(6, 2);
    // The range reaches over ticks 4 to 7, but its whole volume of 5 counts at tick 5, the row
    // 1.25.
    profile.AddRange(5, 7, 4, 5);
    profile.AddTick(6, 1);
    profile.AddTick(8, 1);
    profile.Finish();
  }
  Report Make(double dShare) {
    RowChoice choice;
    choice.m_nTicksPerRow = 1;
    const int nHeight = LayOutRows(profile, choice, Decimal{25, 2}, rows);
    return MakeReport(rows, Input(nHeight, dShare));
  }
  CHostProfile profile;
  CHostProfile rows;
};

// The empty row at 1.75 is a row: the value area steps over it as one.
TEST_F(SmallProfile, RendersAsCsvWithTheEmptyRowsAndTheRowsEdges) {
  // 70% of the total 9 is 6.3: row 1.25 (5) with 1.50 (3) makes 8, so the value area ends below
  // the empty row.
  const Report report = Make(70);
  ASSERT_EQ(report.m_rows.size(), 4u);
  EXPECT_EQ(RenderCsv(report),
            "price,high,low,volume,point_of_control,value_area\n"
            "1.25,1.25,1.25,5,1,1\n"
            "1.50,1.50,1.50,3,0,1\n"
            "1.75,1.75,1.75,0,0,0\n"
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
    MakeReport(profile, Input(1, 70));
    ADD_FAILURE() << "a profile without volume made a report";
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.Status(), kExitBadInput);
    EXPECT_STREQ(failure.what(), "the profile's volume is 0 (every row has "
                                 "volume 0): it has no point of control");
  }
}

TEST(Report, TotalBeyondTheLargestDoubleIsBadInput) {
  CHostProfile profile;
  // Each volume is finite, but their sum, 2e308, is above the largest double, about 1.8e308.
  profile.AddTick(1, 1e308);
  profile.AddTick(2, 1e308);
  profile.Finish();
  try {
    MakeReport(profile, Input(1, 70));
    ADD_FAILURE() << "an unbounded total made a report";
  } catch (const Failure &failure) {
    EXPECT_EQ(failure.Status(), kExitBadInput);
    EXPECT_STREQ(failure.what(),
                 "the profile's total volume is too large to add up");
  }
}

} // namespace

namespace {

TEST(VolumeText, ReadableVolumesGroupThousandsWithTheInputsDecimals) {
  const struct {
    double volume;
    int decimals;
    const char *text;
  } cases[] = {
      {0, 0, "0"},
      {999, 0, "999"},
      {1000, 0, "1,000"},
      {3998678914.999981, 0, "3,998,678,915"},
      {1234567.126, 2, "1,234,567.13"},
      {1000.125, 3, "1,000.125"},
      {0.4, 0, "0"},
      {15.5, 1, "15.5"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ReadableVolume(c.volume, c.decimals), c.text) << c.text;
  }
  // The same volume that reads as 3,998,678,915 above keeps its fraction here.
  EXPECT_EQ(ExactVolume(3998678914.999981), "3998678914.999981");
  EXPECT_EQ(ExactVolume(0.1), "0.1");
}

TEST(TextEscape, OutsideTextBecomesWellFormedJsonAndXml) {
  // The literal is split after \x1b because the f that follows is a hex digit and would join the
  // escape.
  const std::string text = "a'b\"c\\d\te\x1b"
                           "f\xc3\xa9g\xff<&>";
  EXPECT_EQ(JsonQuoted(text),
            "\"a'b\\\"c\\\\d\\te\\u001bf\xc3\xa9g\xEF\xBF\xBD<&>\"");
  EXPECT_EQ(XmlEscaped(text), "a&apos;b&quot;c\\d\te\xEF\xBF\xBD"
                              "f\xc3\xa9g\xEF\xBF\xBD&lt;&amp;&gt;");
}

} // namespace
