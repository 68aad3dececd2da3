#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

// The options of a command line that the option table accepts.
Options Parsed(std::vector<const char *> args) {
  args.insert(args.begin(), "volprofile");
  Options options;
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
  EXPECT_EQ(build.m_tickSize->m_nMantissa, 25);
  EXPECT_EQ(build.m_tickSize->m_nScale, 2);
  EXPECT_TRUE(build.m_bSpread);
  EXPECT_TRUE(build.m_bRound);
  EXPECT_TRUE(build.m_bSkipBad);
  EXPECT_EQ(build.m_barPrice, BarPrice::kMid);
  EXPECT_EQ(build.m_cDelimiter, '\t');
  EXPECT_EQ(build.m_columns.m_price, "bid");

  ASSERT_EQ(MakeBuildOptions(Parsed({"--load", "p.vpf", "--delimiter", ";"}),
                             build),
            std::nullopt);
  EXPECT_FALSE(build.m_tickSize.has_value());
  EXPECT_EQ(build.m_barPrice, BarPrice::kClose);
  EXPECT_EQ(build.m_cDelimiter, ';');
}

TEST(Options, UnusableTogetherSayWhy) {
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
    EXPECT_EQ(MakeBuildOptions(Parsed(c.args), build), std::string(c.why));
  }
}

TEST(Options, TheTableRefusesWhatItCanCheck) {
  for (std::vector<const char *> args :
       {std::vector<const char *>{"volprofile", "a.csv", "--rows", "0"},
        {"volprofile", "a.csv", "--format", "xml"},
        {"volprofile", "a.csv", "--width", "19"},
        {"volprofile", "a.csv", "--no-such-option"}}) {
    Options options;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseCommandLine(static_cast<int>(args.size()), args.data(),
                               options),
              std::optional<int>(2))
        << args[2];
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << args[2];
  }
}

} // namespace
