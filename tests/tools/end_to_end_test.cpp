// The volprofile host run as a user runs it, its outputs read back and
// compared with the library's own result for the same data.
#include "reference.h"
#include "support/required_program.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using nlohmann::json;
using volprofile::CValueArea;
using volprofile::FindValueArea;
using volprofile::ValueAreaStep;

namespace {

// Checks the host's JSON against the library's profile laid out as rows of
// ticksPerRow ticks, prices in quarters.
void ExpectJsonMatches(const json &doc, CSessionArray &expected,
                       double share = 70, bool twoRows = false,
                       int ticksPerRow = 1) {
  // The expected profile must already be sorted and merged, as the callers hand it over. It is
  // laid out here on the same row grid that the host was asked for, so share, twoRows and
  // ticksPerRow have to repeat the options of the run under test.
  CSessionArray grid;
  volprofile::BuildRowGrid(expected, ticksPerRow, grid);
  const volprofile::CGridValueArea edges = volprofile::FindGridValueArea(
      grid, ticksPerRow, share,
      twoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow);
  const CValueArea &area = edges.m_area;
  const json &levels = doc.at("levels");
  // The loop below indexes both sides by the same i, so a size mismatch has to stop here. A failed
  // ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(static_cast<int>(levels.size()), grid.fnGetSize());
  for (int i = 0; i < grid.fnGetSize(); ++i) {
    const CSession &level = grid.fnGetSession(i);
    const json &got = levels.at(static_cast<std::size_t>(i));
    // Exact comparison works because a quarter is a power of two: a tick count times 0.25 has no
    // rounding error in a double.
    EXPECT_EQ(got.at("price").get<double>(), level.m_nPrice * 0.25) << i;
    EXPECT_EQ(got.at("high").get<double>(), level.m_nHigh * 0.25) << i;
    EXPECT_EQ(got.at("low").get<double>(), level.m_nLow * 0.25) << i;
    EXPECT_EQ(got.at("volume").get<double>(), level.m_dVolume) << i;
  }
  // This reads a number, so the helper suits row grids only. A folded profile reports null here
  // and is checked by hand in RowsGroupTicksAndFoldLikeTheLibrary.
  EXPECT_EQ(doc.at("rows").at("ticks_per_row").get<int>(), ticksPerRow);
  EXPECT_EQ(doc.at("total_volume").get<double>(), area.m_dTotalVolume);
  const json &poc = doc.at("point_of_control");
  EXPECT_EQ(poc.at("index").get<int>(), area.m_nPointOfControl);
  EXPECT_EQ(poc.at("low").get<double>(), edges.m_nPointOfControlLow * 0.25);
  EXPECT_EQ(poc.at("high").get<double>(), edges.m_nPointOfControlHigh * 0.25);
  const json &va = doc.at("value_area");
  // Both indexes are inclusive and count grid rows, including rows without volume, while the edges
  // below are prices in ticks scaled to quarters.
  EXPECT_EQ(va.at("first_index").get<int>(), area.m_nFirst);
  EXPECT_EQ(va.at("last_index").get<int>(), area.m_nLast);
  EXPECT_EQ(va.at("low").get<double>(), edges.m_nLowEdge * 0.25);
  EXPECT_EQ(va.at("high").get<double>(), edges.m_nHighEdge * 0.25);
  EXPECT_EQ(va.at("volume").get<double>(), area.m_dVolume);
  EXPECT_EQ(va.at("levels").get<int>(), area.GetLevelCount());
}

// EXPECT is used because an ASSERT cannot return from a function with a result. After a failed run
// the parse still happens, and output that is not JSON throws, which GoogleTest reports as a
// failure of the test.
json ParseJson(const ToolRunner::Result &result) {
  EXPECT_EQ(result.status, 0) << result.err;
  return json::parse(result.out);
}

// The same document without the title, which names the inputs.
json Untitled(json doc) {
  // The document was taken by value, so the caller's copy keeps its title.
  doc.erase("title");
  return doc;
}

// Reads the sample with its own small parser instead of the host's, so that a reading error in the
// host cannot hide in the expected profile as well.
std::vector<Tick> SampleTicks() {
  std::ifstream in(VOLPROFILE_DATA_DIR "/synthetic_ticks.csv");
  std::string line;
  // The first line is the header and is dropped.
  std::getline(in, line);
  std::vector<Tick> ticks;
  while (std::getline(in, line)) {
    // time,price,size with prices on a 0.25 grid, e.g. 4500.25
    const std::size_t a = line.find(',');
    const std::size_t b = line.find(',', a + 1);
    const std::string price = line.substr(a + 1, b - a - 1);
    const std::size_t dot = price.find('.');
    // Works in whole cents to stay clear of floating point: 4500.25 gives 450000 + 25 = 450025
    // cents, and 450025 / 25 = 18001 ticks. This relies on exactly two decimals; "4500.5" would
    // count as 5 cents.
    const long cents = std::atol(price.substr(0, dot).c_str()) * 100 +
                       std::atol(price.substr(dot + 1).c_str());
    ticks.push_back({static_cast<int>(cents / 25),
                     std::strtod(line.c_str() + b + 1, nullptr)});
  }
  return ticks;
}

} // namespace

TEST(Host, CsvOutputOfTicksMatchesTheLibrary) {
  ToolRunner tool;
  const std::vector<Tick> ticks = RandomTicks(20000, 1, 400);
  tool.Write("ticks.csv", TicksCsv(ticks));
  const ToolRunner::Result result =
      tool.Run({"ticks.csv", "--tick-size", "0.25", "--ticks-per-row", "1",
                "--format", "csv"});
  ASSERT_EQ(result.status, 0) << result.err;

  // The reference profile is built straight from the ticks, without the CSV text, and then put on
  // a grid of one tick per row like the host's output.
  auto merged = ReferenceProfile(ticks);
  CSessionArray expected;
  volprofile::BuildRowGrid(*merged, 1, expected);
  // Called with the library's default share and step, to match a host run that gives neither
  // option.
  const CValueArea area = FindValueArea(expected);
  const std::vector<OutputRow> rows = ParseCsvOutput(result.out);
  ASSERT_EQ(static_cast<int>(rows.size()), expected.fnGetSize());
  for (int i = 0; i < expected.fnGetSize(); ++i) {
    const CSession &level = expected.fnGetSession(i);
    // Prices are compared as text, so the printed decimals are checked too, not just the value.
    EXPECT_EQ(rows[i].price, QuarterText(level.m_nPrice));
    EXPECT_EQ(rows[i].high, QuarterText(level.m_nHigh));
    EXPECT_EQ(rows[i].low, QuarterText(level.m_nLow));
    EXPECT_EQ(rows[i].volume, level.m_dVolume);
    // Exactly one row may carry the mark; every other row must print 0.
    EXPECT_EQ(rows[i].poc, i == area.m_nPointOfControl ? 1 : 0);
    // The value area includes its first and its last row.
    EXPECT_EQ(rows[i].valueArea, i >= area.m_nFirst && i <= area.m_nLast);
  }
}

TEST(Host, JsonOutputOfTheSampleMatchesTheLibrary) {
  ToolRunner tool;
  // A fractional share and two-row steps are both away from the defaults, so an option that the
  // host dropped could show up as a different value area. The same two settings go to
  // ExpectJsonMatches below.
  const json doc = ParseJson(
      tool.Run({VOLPROFILE_DATA_DIR "/synthetic_ticks.csv", "--tick-size",
                "0.25", "--ticks-per-row", "1", "--format", "json",
                "--value-area", "68.5", "--two-row-steps"}));
  EXPECT_EQ(doc.at("tick_size").get<double>(), 0.25);
  auto expected = ReferenceProfile(SampleTicks());
  ExpectJsonMatches(doc, *expected, 68.5, true);
}

TEST(Host, TableShowsBarsMarksAndSummary) {
  ToolRunner tool;
  // Four neighbouring ticks leave no empty row between them, so the table has exactly 4 rows. The
  // volumes add up to 1 + 8 + 2 + 1 = 12, with the peak of 8 at 10.25.
  tool.Write("ticks.csv", "price,volume\n10.00,1\n10.25,8\n10.50,2\n10.75,1\n");
  const ToolRunner::Result result =
      tool.Run({"ticks.csv", "--tick-size", "0.25", "--ticks-per-row", "1",
                "--width", "60", "--value-area", "80"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Highest price on top; the point of control has the longest bar.
  EXPECT_LT(result.out.find("10.75"), result.out.find("10.00"));
  // A run of eight full blocks can only come from a long bar; a table with marks but no drawn bars
  // would fail here.
  EXPECT_NE(result.out.find("████████"), std::string::npos);
  EXPECT_NE(result.out.find("◀ POC"), std::string::npos);
  EXPECT_NE(result.out.find("◀ VAH"), std::string::npos);
  EXPECT_NE(result.out.find("rows              4 of 1 tick (0.25)"),
            std::string::npos);
  EXPECT_NE(result.out.find("total volume      12"), std::string::npos);
  EXPECT_NE(result.out.find("point of control  10.25 (volume 8)"),
            std::string::npos);
  // 8 + 2 = 10 reaches 80% of 12 (9.6).
  EXPECT_NE(result.out.find("value area 80%    10.25 to 10.50 (2 rows, "
                            "volume 10, 83.3%)"),
            std::string::npos)
      << result.out;
  // Standard error is captured here, not a terminal, so a good run must leave it empty: no
  // progress bar and no warning.
  EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST(Host, ReadsEveryTickFormTheSame) {
  ToolRunner tool;
  const std::vector<Tick> ticks = RandomTicks(3000, 2, -20);
  tool.Write("plain.csv", TicksCsv(ticks));
  // Semicolons, quotes, other header names and case, CRLF, a blank line,
  // spaces around fields and a byte order mark.
  std::string other = "\xEF\xBB\xBF\"Stamp\"; Qty ;LAST\r\n";
  // Volume comes before price here, so the columns have to be found by their header names and not
  // by position. No delimiter is passed for this file either; the host must recognise the
  // semicolons itself.
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    other += std::to_string(i) + "; " + VolumeText(ticks[i].volume) + " ;\"" +
             QuarterText(ticks[i].ticks) + "\"\r\n";
    // The blank line falls in the middle of the data, after 101 rows, where reading must go on
    // instead of ending.
    if (i == 100) {
      other += "\r\n";
    }
  }
  tool.Write("other.csv", other);
  // The header names are single letters, so this file is read with explicit column options. "P" is
  // passed for the header "p" to show that the match ignores case.
  tool.Write("named.tsv", [&] {
    std::string text = "p\tv\n";
    for (const Tick &tick : ticks) {
      text += QuarterText(tick.ticks) + "\t" + VolumeText(tick.volume) + "\n";
    }
    return text;
  }());

  // Only this form is checked against the library. The others are compared with this document as a
  // whole, which covers every field except the title, since that differs with the input name.
  const json plain = Untitled(
      ParseJson(tool.Run({"plain.csv", "--tick-size", "0.25", "--ticks-per-row",
                          "1", "--format", "json"})));
  auto expected = ReferenceProfile(ticks);
  ExpectJsonMatches(plain, *expected);
  EXPECT_EQ(Untitled(ParseJson(
                tool.Run({"other.csv", "--tick-size", "0.25", "--ticks-per-row",
                          "1", "--format", "json"}))),
            plain);
  EXPECT_EQ(Untitled(ParseJson(
                tool.Run({"named.tsv", "--tick-size", "0.25", "--ticks-per-row",
                          "1", "--format", "json", "--delimiter", "tab",
                          "--price-column", "P", "--volume-column", "v"}))),
            plain);
  // A dash as input name reads standard input, which the second argument of Run supplies.
  EXPECT_EQ(
      Untitled(ParseJson(tool.Run({"-", "--tick-size", "0.25",
                                   "--ticks-per-row", "1", "--format", "json"},
                                  TicksCsv(ticks)))),
      plain);
}

TEST(Host, DefaultTickSizeIsTheFinestDecimalStepSeen) {
  ToolRunner tool;
  // Whole prices first, then a finer one: the levels read before are
  // rescaled, and every price keeps its exact value.
  tool.Write("ticks.csv", "price,volume\n7,1\n8,2\n7,3\n7.5,1\n7.25,4\n");
  // The step shrinks while reading: whole numbers first, one decimal at 7.5, two at 7.25. The
  // result is the decimal step 0.01, although all these prices would also fit a step of 0.25.
  const json doc = ParseJson(
      tool.Run({"ticks.csv", "--ticks-per-row", "1", "--format", "json"}));
  EXPECT_EQ(doc.at("tick_size").get<double>(), 0.01);
  // One row per cent from 7.00 to 8.00; the rows holding volume:
  json levels = json::array();
  // Rows without volume are part of the grid and are filtered out here, so that the four real
  // prices can be compared by position.
  for (const json &row : doc.at("levels")) {
    if (row.at("volume").get<double>() > 0) {
      levels.push_back(row);
    }
  }
  // 7.00 to 8.00 in cents is 800 - 700 + 1 = 101 rows, both ends counted.
  EXPECT_EQ(doc.at("levels").size(), 101u);
  ASSERT_EQ(levels.size(), 4u);
  const double prices[] = {7, 7.25, 7.5, 8};
  // The price 7 occurs twice, before and after the 8, and its volumes combine to 1 + 3 = 4.
  const double volumes[] = {4, 4, 1, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(levels[i].at("price").get<double>(), prices[i]);
    EXPECT_EQ(levels[i].at("volume").get<double>(), volumes[i]);
  }
  const ToolRunner::Result csv =
      tool.Run({"ticks.csv", "--ticks-per-row", "1", "--format", "csv"});
  // Row 25 lies 25 cents above 7.00. The call to at() throws if the CSV came out too short.
  EXPECT_EQ(ParseCsvOutput(csv.out).at(25).price, "7.25");
}

TEST(Host, BarsBecomeRangesAtTheChosenPrice) {
  ToolRunner tool;
  tool.Write("bars.csv", "time,open,high,low,close,volume\n"
                         "1,10.00,10.75,9.75,10.50,6\n"
                         "2,10.50,11.00,10.25,10.50,4\n"
                         "3,10.50,10.50,10.00,10.00,3\n");
  struct Case {
    const char *mode;
    std::vector<std::vector<int>> bars; // price, high, low per bar (quarters)
  };
  // In quarters: high/low/close 43/39/42, 44/41/42, 42/40/40.
  const Case cases[] = {
      {"close", {{42, 43, 39}, {42, 44, 41}, {40, 42, 40}}},
      // (43+39+42)/3 = 41.33 -> 41; (44+41+42)/3 = 42.33 -> 42; 122/3 -> 41
      {"typical", {{41, 43, 39}, {42, 44, 41}, {41, 42, 40}}},
      // (43+39)/2 = 41; 85/2 = 42.5 -> 42 (a half goes down); 41
      {"mid", {{41, 43, 39}, {42, 44, 41}, {41, 42, 40}}},
  };
  const double volumes[] = {6, 4, 3};
  for (const Case &c : cases) {
    CSessionArray expected;
    for (std::size_t i = 0; i < 3; ++i) {
      // The arguments are price, high, low and volume, the order in which the table above stores
      // each bar.
      expected.fnAddRange(c.bars[i][0], c.bars[i][1], c.bars[i][2], volumes[i]);
    }
    // Bars are added in time order, with unsorted and repeated prices: in close mode 42, 42, 40.
    // Sorting and merging must come before the row grid is built from them.
    expected.fnSortAndMerge();
    const json doc = ParseJson(
        tool.Run({"bars.csv", "--tick-size", "0.25", "--bar-price", c.mode,
                  "--ticks-per-row", "1", "--format", "json"}));
    ExpectJsonMatches(doc, expected);
  }

  // Spread: each bar's volume evenly over its ticks.
  CSessionArray spread;
  // Low and high of each bar in quarters, low first, unlike the high, low order of the table
  // above.
  const int ranges[][2] = {{39, 43}, {41, 44}, {40, 42}};
  for (std::size_t i = 0; i < 3; ++i) {
    // Both ends count: the first bar covers 43 - 39 + 1 = 5 ticks and puts 6 / 5 = 1.2 on each.
    // Tick 41 lies in all three bars and collects 1.2 + 1 + 1 = 3.2.
    const int n = ranges[i][1] - ranges[i][0] + 1;
    for (int p = ranges[i][0]; p <= ranges[i][1]; ++p) {
      spread.fnAddTick(p, volumes[i] / n);
    }
  }
  spread.fnSortAndMerge();
  const json doc =
      ParseJson(tool.Run({"bars.csv", "--tick-size", "0.25", "--spread",
                          "--ticks-per-row", "1", "--format", "json"}));
  const json &levels = doc.at("levels");
  // The three ranges overlap and cover 39 to 44 without a gap, so the merged profile already has
  // one level per row and needs no grid.
  ASSERT_EQ(static_cast<int>(levels.size()), spread.fnGetSize());
  for (int i = 0; i < spread.fnGetSize(); ++i) {
    EXPECT_EQ(levels[static_cast<std::size_t>(i)].at("price").get<double>(),
              spread.fnGetSession(i).m_nPrice * 0.25);
    // Shares such as 1.2 have no exact double, and the sums may round differently by the order of
    // adding, hence a tolerance for volumes while prices stay exact.
    EXPECT_NEAR(levels[static_cast<std::size_t>(i)].at("volume").get<double>(),
                spread.fnGetSession(i).m_dVolume, 1e-12);
  }
}

TEST(Host, SampleBarsMakeAProfile) {
  ToolRunner tool;
  const json doc = ParseJson(tool.Run(
      {VOLPROFILE_DATA_DIR "/synthetic_bars.csv", "--format", "json"}));
  // No row size is given, so the host picks one; the lower bound only guards against a profile
  // collapsed into a few rows.
  EXPECT_GT(doc.at("levels").size(), 20u);
  EXPECT_EQ(doc.at("tick_size").get<double>(), 0.01);
}

TEST(Host, RowsGroupTicksAndFoldLikeTheLibrary) {
  ToolRunner tool;
  const std::vector<Tick> ticks = RandomTicks(5000, 3, 1000);
  tool.Write("ticks.csv", TicksCsv(ticks));

  // Four quarters to a row, rows aligned at the multiples of four.
  auto merged = ReferenceProfile(ticks);
  ExpectJsonMatches(
      ParseJson(tool.Run({"ticks.csv", "--tick-size", "0.25", "--ticks-per-row",
                          "4", "--format", "json"})),
      *merged, 70, false, 4);

  // Levels without volume do not stop the fold, even at an end.
  tool.Write("empty-end.csv", "price,volume\n1,0\n2,5\n3,1\n4,2\n5,3\n6,0\n");
  // The prices 1 and 6 have no volume, yet the six levels must still fold down to the two asked
  // for.
  const ToolRunner::Result ends =
      tool.Run({"empty-end.csv", "--fold", "2", "--format", "csv"});
  EXPECT_EQ(ends.status, 0) << ends.err;
  EXPECT_EQ(ParseCsvOutput(ends.out).size(), 2u);

  // Each folded level spans from the lowest price it holds to just below
  // the next level; the value area steps over the levels.
  auto shrunk = ReferenceProfile(ticks);
  // Shrinking changes the profile itself, so it works on a freshly built one and leaves the merged
  // profile above as it was.
  shrunk->fnShrink(12);
  ASSERT_EQ(shrunk->fnGetSize(), 12);
  const CValueArea area = FindValueArea(*shrunk);
  const json doc = ParseJson(tool.Run({"ticks.csv", "--tick-size", "0.25",
                                       "--fold", "12", "--format", "json"}));
  const json &levels = doc.at("levels");
  ASSERT_EQ(levels.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const CSession &level = shrunk->fnGetSession(i);
    // Highs are stretched to close the gaps between levels: if the next level starts at tick 110,
    // this one ends at 109. The last level has no successor and keeps its own high.
    const int high =
        i < 11 ? shrunk->fnGetSession(i + 1).m_nLow - 1 : level.m_nHigh;
    const json &got = levels.at(static_cast<std::size_t>(i));
    EXPECT_EQ(got.at("price").get<double>(), level.m_nPrice * 0.25) << i;
    EXPECT_EQ(got.at("low").get<double>(), level.m_nLow * 0.25) << i;
    EXPECT_EQ(got.at("high").get<double>(), high * 0.25) << i;
    EXPECT_EQ(got.at("volume").get<double>(), level.m_dVolume) << i;
  }
  EXPECT_TRUE(doc.at("rows").at("folded").get<bool>());
  // Folded levels differ in width, so there is no single number of ticks per row to report.
  EXPECT_TRUE(doc.at("rows").at("ticks_per_row").is_null());
  const json &va = doc.at("value_area");
  EXPECT_EQ(va.at("first_index").get<int>(), area.m_nFirst);
  EXPECT_EQ(va.at("last_index").get<int>(), area.m_nLast);
  // The indexes come from the library and the edges from the host's own levels, which were checked
  // above, so the value area has to use the stretched highs too.
  EXPECT_EQ(va.at("low").get<double>(),
            levels.at(static_cast<std::size_t>(area.m_nFirst)).at("low"));
  EXPECT_EQ(va.at("high").get<double>(),
            levels.at(static_cast<std::size_t>(area.m_nLast)).at("high"));
}

TEST(Host, CompositeOfTwoFilesEqualsOneFileHoldingBoth) {
  ToolRunner tool;
  const std::vector<Tick> first = RandomTicks(4000, 4, 100);
  const std::vector<Tick> second = RandomTicks(4000, 5, 130);
  std::vector<Tick> both = first;
  both.insert(both.end(), second.begin(), second.end());
  tool.Write("a.csv", TicksCsv(first));
  tool.Write("b.csv", TicksCsv(second));
  tool.Write("ab.csv", TicksCsv(both));
  const json composite =
      ParseJson(tool.Run({"a.csv", "b.csv", "--tick-size", "0.25",
                          "--ticks-per-row", "1", "--format", "json"}));
  const json single =
      ParseJson(tool.Run({"ab.csv", "--tick-size", "0.25", "--ticks-per-row",
                          "1", "--format", "json"}));
  // Titles name different inputs and are left out; everything else must be equal, down to the
  // volume of each level.
  EXPECT_EQ(Untitled(composite), Untitled(single));
  // The title lists the inputs in command line order.
  EXPECT_EQ(composite.at("title").get<std::string>(),
            "Volume profile of a.csv, b.csv");
  auto expected = ReferenceProfile(both);
  ExpectJsonMatches(composite, *expected);
}

TEST(Host, SavedProfilesLoadBackAndCombine) {
  ToolRunner tool;
  const std::vector<Tick> first = RandomTicks(3000, 6, 200);
  const std::vector<Tick> second = RandomTicks(3000, 7, 190);
  tool.Write("a.csv", TicksCsv(first));
  tool.Write("b.csv", TicksCsv(second));

  const json direct = ParseJson(tool.Run(
      {"a.csv", "--tick-size", "0.25", "--format", "json", "--save", "a.vpf"}));
  // The runs below load this file, so without it the test has nothing more to check.
  ASSERT_TRUE(tool.Exists("a.vpf"));
  // No tick size is given: it has to come from the saved profile, or the document would differ
  // from the direct one.
  const json loaded =
      ParseJson(tool.Run({"--load", "a.vpf", "--format", "json"}));
  EXPECT_EQ(Untitled(loaded), Untitled(direct));

  // A saved session plus a CSV file, and two saved sessions, make the same
  // composite as both CSV files.
  ASSERT_EQ(
      tool.Run({"b.csv", "--tick-size", "0.25", "--save", "b.vpf"}).status, 0);
  const json both = Untitled(ParseJson(
      tool.Run({"a.csv", "b.csv", "--tick-size", "0.25", "--format", "json"})));
  EXPECT_EQ(
      Untitled(ParseJson(tool.Run({"b.csv", "--tick-size", "0.25", "--load",
                                   "a.vpf", "--format", "json"}))),
      both);
  EXPECT_EQ(Untitled(ParseJson(tool.Run(
                {"--load", "a.vpf", "--load", "b.vpf", "--format", "json"}))),
            both);

  // A profile saved at 0.25 joins one read at the finest step (0.01).
  tool.Write("c.csv", "price,volume\n50.01,2\n50.25,3\n");
  // The price 50.01 is not on the 0.25 grid, so the loaded levels have to move to the finer step,
  // 25 new ticks for each old one. The total grows by just 2 + 3 = 5, so rescaling neither loses
  // nor doubles volume.
  const json mixed =
      ParseJson(tool.Run({"c.csv", "--load", "a.vpf", "--format", "json"}));
  EXPECT_EQ(mixed.at("tick_size").get<double>(), 0.01);
  EXPECT_EQ(mixed.at("total_volume").get<double>(),
            direct.at("total_volume").get<double>() + 5);
}

TEST(Host, WritesOutputFilesWholeAndLeavesGoodOnesOnFailure) {
  ToolRunner tool;
  tool.Write("good.csv", "price,volume\n1.5,2\n1.75,3\n");
  // The first data row is good and the second is not, so the run fails only after it has begun to
  // read.
  tool.Write("bad.csv", "price,volume\n1.5,2\n1.75,lots\n");
  ASSERT_EQ(tool.Run({"good.csv", "--format", "json", "-o", "out.json", "--svg",
                      "out.svg", "--save", "out.vpf"})
                .status,
            0);
  // From here on the name json means this string and hides the JSON type within the test.
  const std::string json = tool.Read("out.json");
  const std::string svg = tool.Read("out.svg");
  const std::string saved = tool.Read("out.vpf");
  EXPECT_EQ(json.rfind("{", 0), 0u);
  // The failing run names the same three targets. Status 4 reports the bad data, and the files
  // must keep their earlier content byte for byte.
  EXPECT_EQ(tool.Run({"bad.csv", "--format", "json", "-o", "out.json", "--svg",
                      "out.svg", "--save", "out.vpf"})
                .status,
            4);
  EXPECT_EQ(tool.Read("out.json"), json);
  EXPECT_EQ(tool.Read("out.svg"), svg);
  EXPECT_EQ(tool.Read("out.vpf"), saved);
  // No temporary file is left behind, and an unwritable target fails cleanly.
  const ToolRunner::Result denied =
      tool.Run({"good.csv", "-o", "no-such-folder/out.txt"});
  EXPECT_EQ(denied.status, 6);
  EXPECT_NE(denied.err.find("no-such-folder/out.txt: cannot"),
            std::string::npos)
      << denied.err;
  std::vector<std::string> names = tool.List();
  // Sorted so that the comparison does not depend on the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bad.csv", "good.csv", "out.json",
                                             "out.svg", "out.vpf"}));
}

TEST(Host, OutputThroughALinkOrIntoAPipeKeepsThemWhatTheyAre) {
  ToolRunner tool;
  tool.Write("in.csv", "price,volume\n1.5,2\n1.75,3\n");
  tool.Write("real.csv", "old");
  // The reader holds reader.lock while it runs and leaves its status in
  // reader.status; it gives up after a while: when an assertion below fails
  // before the tool writes, nothing opens the pipe, and a reader waiting for
  // ever would hold the test (its standard error is CTest's) until CTest's
  // own timeout. It has the lock before it opens the pipe, so before the
  // tool's write to the pipe can end.
  const std::string setup =
      "cd '" + tool.Path("") +
      "' && ln -s real.csv link.csv && mkfifo pipe && "
      "( (flock 9; timeout 20 cat pipe > piped.csv; echo $? > reader.status) "
      "9> reader.lock 2>/dev/null &)";
  // The reader is started in the background, so this call returns at once; it would otherwise wait
  // for a pipe that nobody has written to yet.
  ASSERT_EQ(std::system(setup.c_str()), 0);
  // The output must go through the link into real.csv. Putting a new file in place of link.csv
  // would leave "old" in the target, and the test -L below would fail.
  ASSERT_EQ(tool.Run({"in.csv", "--tick-size", "0.25", "--format", "csv", "-o",
                      "link.csv"})
                .status,
            0);
  ASSERT_EQ(tool.Run({"in.csv", "--tick-size", "0.25", "--format", "csv", "-o",
                      "pipe"})
                .status,
            0);
  // Waits for the reader's exit (its lock), then for its status: 0 when it
  // read the pipe to its end.
  const std::string check = "cd '" + tool.Path("") +
                            "' && test -L link.csv && test -p pipe && "
                            "timeout 20 flock reader.lock true && "
                            "test \"$(cat reader.status)\" = 0";
  EXPECT_EQ(std::system(check.c_str()), 0);
  // The volume of 3 makes 1.75 the point of control. The default share of 70% needs 3.5 of the
  // total of 5, so the other row joins and both are in the value area.
  const std::string expected =
      "price,high,low,volume,point_of_control,value_area\n"
      "1.50,1.50,1.50,2,0,1\n1.75,1.75,1.75,3,1,1\n";
  EXPECT_EQ(tool.Read("real.csv"), expected);
  EXPECT_EQ(tool.Read("piped.csv"), expected);
}

TEST(Host, DrawsTheProfileAsSvg) {
  ToolRunner tool;
  const ToolRunner::Result result =
      tool.Run({VOLPROFILE_DATA_DIR "/synthetic_ticks.csv", "--tick-size",
                "0.25", "--svg", "profile.svg", "--format", "csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string svg = tool.Read("profile.svg");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  const std::vector<OutputRow> rows = ParseCsvOutput(result.out);
  std::string poc;
  for (const OutputRow &row : rows) {
    if (row.poc == 1) {
      // The host chose the row size here, so a row may hold one tick, labelled with its price, or
      // several, labelled as low-high.
      poc = row.low == row.high ? row.low : row.low + "-" + row.high;
    }
  }
  EXPECT_NE(svg.find(">POC " + poc + "<"), std::string::npos);
  // One bar per level, each with its price in its tooltip.
  std::size_t bars = 0;
  for (std::size_t at = svg.find("<title>"); at != std::string::npos;
       at = svg.find("<title>", at + 1)) {
    ++bars;
  }
  EXPECT_EQ(bars, rows.size());

  // The skip comes after the checks that need no outside program, so those run everywhere.
  VOLPROFILE_SKIP_WITHOUT_PROGRAM("rsvg-convert");
  const std::string command = "rsvg-convert -o '" + tool.Path("profile.png") +
                              "' '" + tool.Path("profile.svg") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string png = tool.Read("profile.png");
  ASSERT_GT(png.size(), 1000u);
  // A PNG file starts with one non-text byte, followed by these three letters.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(Host, DrawsProgressOnlyOnATerminal) {
  ToolRunner tool;
  const ToolRunner::Result piped =
      tool.Run({VOLPROFILE_DATA_DIR "/synthetic_ticks.csv", "--format", "csv"});
  ASSERT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.err.empty()) << piped.err;

  VOLPROFILE_SKIP_WITHOUT_PROGRAM("script");
  // Under a terminal the bar shows. The input goes on (the file's last
  // thousand rows, again and again) until the bar's first frame is on the
  // terminal, so that the tool reads for as long as the bar takes to show;
  // past 20 s it ends, and the check below fails.
  const std::string rows = "'" VOLPROFILE_DATA_DIR "/synthetic_ticks.csv'";
  // The script looks for terminal.txt by its relative name, so it has to run in the test's folder.
  // It also ends when tail fails, for example once the tool has stopped reading.
  tool.Write("feed.sh", "cat " + rows +
                            "\n"
                            "until grep -q '<stdin>' terminal.txt; do\n"
                            "  tail -n 1000 " +
                            rows +
                            " || exit 1\n"
                            "done\n");
  // script runs the pipeline on a terminal of its own: -f flushes each write so that grep sees the
  // bar promptly, and -e passes on the exit status. The CSV goes to out.csv to keep it out of the
  // terminal text.
  const std::string command =
      "cd '" + tool.Path("") +
      "' && : > terminal.txt && script -qfec \"timeout 20 sh feed.sh | "
      "'" VOLPROFILE_TOOL
      "' - --format csv -o out.csv\" /dev/null > terminal.txt";
  // The status is that of the tool, the last program in the pipeline. A feed cut off by its
  // timeout can still give 0 here, so the next line is what proves that the bar was drawn.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(tool.Read("terminal.txt").find("<stdin>"), std::string::npos);
}
