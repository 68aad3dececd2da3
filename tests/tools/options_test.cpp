/*
 * Checks the two steps from a command line to typed settings: ParseCommandLine fills an Options
 * with what was typed, then MakeBuildOptions and MakeReportSettings turn that into values the tool
 * works with. An empty result means success at both steps; otherwise the parser gives an exit
 * status and the converters give the text of the reason. The tests therefore separate what the
 * parser refuses by itself from what passes it and is refused by a converter.
 */
#include "command_line.h"
#include "report_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace volprofile::cli;
using volprofile::ImbalanceComparison;
using volprofile::ValueAreaStep;

namespace {

// The options of a command line that the option table accepts.
Options Parsed(std::vector<const char *> args) {
  // The parser expects the program's name first, as in main. The vector is a copy, so the caller's
  // list of arguments stays as it was.
  args.insert(args.begin(), "volprofile");
  Options options;
  // A refused line marks the test as failed but does not stop it, and the options are still
  // returned.
  EXPECT_EQ(ParseCommandLine(static_cast<int>(args.size()), args.data(),
                             options),
            std::nullopt);
  return options;
}

TEST(Options, BecomeBuildOptions) {
  BuildOptions build;
  ASSERT_EQ(MakeBuildOptions(Parsed({"a.csv", "--tick-size", "0.25",
                                     "--spread", "--round", "--skip-bad",
                                     "--bar-price", "mid", "--delimiter",
                                     "tab", "--price-column", "bid"}),
                             build),
            std::nullopt);
  ASSERT_TRUE(build.m_tickSize.has_value());
  // The tick size is kept as a whole number and a count of decimals: 0.25 is 25 with scale 2, with
  // no rounding to binary.
  EXPECT_EQ(build.m_tickSize->m_nMantissa, 25);
  EXPECT_EQ(build.m_tickSize->m_nScale, 2);
  EXPECT_TRUE(build.m_bSpread);
  EXPECT_TRUE(build.m_bRound);
  EXPECT_TRUE(build.m_bSkipBad);
  EXPECT_EQ(build.m_barPrice, BarPrice::kMid);
  EXPECT_EQ(build.m_cDelimiter, '\t');
  EXPECT_EQ(build.m_columns.m_price, "bid");

  // Fills the same object a second time on purpose: the tick size and the mid price from the first
  // call must be gone, not left over. A saved profile alone is enough to read, without a CSV file.
  ASSERT_EQ(MakeBuildOptions(Parsed({"--load", "p.vpf", "--delimiter", ";"}),
                             build),
            std::nullopt);
  EXPECT_FALSE(build.m_tickSize.has_value());
  EXPECT_EQ(build.m_barPrice, BarPrice::kClose);
  EXPECT_EQ(build.m_cDelimiter, ';');
}

// Each text of the report options becomes its typed setting once; a text
// the table would refuse (the Python module fills the settings itself)
// gives the reason.
TEST(Options, BecomeReportSettings) {
  // In the last case tpo sets its own flag and leaves the view at volume, and --node-smoothing
  // marks the nodes without --nodes being given.
  const struct {
    std::vector<const char *> args;
    bool bTpo;
    ProfileView view;
    OutputFormat format;
    ImbalanceComparison comparison;
    bool bBlueOrange;
    bool bMarkNodes;
  } cases[] = {
      {{"a.csv"}, false, ProfileView::kVolume, OutputFormat::kTable,
       ImbalanceComparison::kDiagonal, false, false},
      {{"a.csv", "--profile", "delta", "--format", "csv", "--palette",
        "blue-orange"},
       false, ProfileView::kDelta, OutputFormat::kCsv,
       ImbalanceComparison::kDiagonal, true, false},
      {{"a.csv", "--profile", "bidask", "--format", "json",
        "--imbalance-compare", "horizontal", "--nodes"},
       false, ProfileView::kBidAsk, OutputFormat::kJson,
       ImbalanceComparison::kHorizontal, false, true},
      {{"a.csv", "--profile", "tpo", "--node-smoothing", "5"}, true,
       ProfileView::kVolume, OutputFormat::kTable,
       ImbalanceComparison::kDiagonal, false, true},
  };
  for (const auto &c : cases) {
    ReportSettings settings;
    ASSERT_EQ(MakeReportSettings(Parsed(c.args), settings), std::nullopt);
    // The number of arguments tells the cases apart in a failure message: they have 1, 7, 8 and 5.
    EXPECT_EQ(settings.m_bTpo, c.bTpo) << c.args.size();
    EXPECT_EQ(settings.m_view, c.view) << c.args.size();
    EXPECT_EQ(settings.m_format, c.format) << c.args.size();
    EXPECT_EQ(settings.m_imbalance.m_comparison, c.comparison);
    EXPECT_EQ(settings.m_bBlueOrange, c.bBlueOrange) << c.args.size();
    EXPECT_EQ(settings.m_bMarkNodes, c.bMarkNodes) << c.args.size();
  }
  Options options = Parsed({"a.csv", "--value-area", "68", "--two-row-steps",
                            "--imbalance-ratio", "2.5"});
  ReportSettings settings;
  ASSERT_EQ(MakeReportSettings(options, settings), std::nullopt);
  // The share stays a percentage, not a fraction. 68 and 2.5 are exact as doubles, so plain
  // equality holds.
  EXPECT_EQ(settings.m_dShare, 68.0);
  EXPECT_EQ(settings.m_step, ValueAreaStep::kTwoRows);
  EXPECT_EQ(settings.m_imbalance.m_dRatio, 2.5);
  // Written straight into the options because the parser refuses this text, as the last test
  // shows; only so does it reach the converter's own check.
  options.m_format = "xml";
  EXPECT_EQ(MakeReportSettings(options, settings),
            "--format: \"xml\" is not one of csv, json, table");
}

TEST(Options, UnusableTogetherSayWhy) {
  // Each of these lines gets through the parser, even the empty one, and is refused by
  // MakeBuildOptions. That includes the value area, though its share ends up in the report
  // settings: 0 is already outside the range, and so is 100.5.
  const struct {
    std::vector<const char *> args;
    const char *why;
  } cases[] = {
      {{}, "nothing to read: give CSV files (or - for standard input) or "
           "--load a saved profile"},
      {{"a.csv", "--tick-size", "0"},
       "--tick-size: \"0\" is not a positive decimal number"},
      {{"a.csv", "--tick-size", "x"},
       "--tick-size: \"x\" is not a positive decimal number"},
      {{"a.csv", "--value-area", "100.5"},
       "--value-area: the share must be above 0 and at most 100"},
      {{"a.csv", "--value-area", "0"},
       "--value-area: the share must be above 0 and at most 100"},
      {{"a.csv", "--delimiter", "\""},
       "--delimiter: \"\"\" is not a single character (or \"tab\")"},
      {{"a.csv", "--delimiter", ";;"},
       "--delimiter: \";;\" is not a single character (or \"tab\")"},
  };
  for (const auto &c : cases) {
    BuildOptions build;
    // If the options were accepted the result would be empty, which equals no string, so a missing
    // refusal fails here too.
    EXPECT_EQ(MakeBuildOptions(Parsed(c.args), build), std::string(c.why));
  }
}

TEST(Options, TheTableRefusesWhatItCanCheck) {
  // Parsed expects success, so these lines go to the parser directly and carry the program's name
  // themselves. The first row spells out its type so that the bare braces after it can take the
  // same one.
  for (std::vector<const char *> args :
       {std::vector<const char *>{"volprofile", "a.csv", "--rows", "0"},
        {"volprofile", "a.csv", "--format", "xml"},
        {"volprofile", "a.csv", "--width", "19"},
        {"volprofile", "a.csv", "--no-such-option"}}) {
    Options options;
    // Capturing starts before the call, so the parser's messages stay out of the test's output and
    // can be looked at.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseCommandLine(static_cast<int>(args.size()), args.data(),
                               options),
              std::optional<int>(2))
        << args[2];
    // The text is not needed, but the capture must be ended: GoogleTest allows one capture of a
    // stream at a time, and the next round starts another.
    testing::internal::GetCapturedStdout();
    // A refusal must also say something on standard error; args[2] is the option at fault in each
    // row.
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << args[2];
  }
}

} // namespace
