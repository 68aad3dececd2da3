// The command as people read it: --help, its examples, --version and the
// messages for a mistyped option or value.
#include "tool_runner.h"

#include "command_line.h"
#include "help_text.h"
#include "option_groups.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The lines of --help under the heading "group:", up to the next heading.
std::vector<std::string> GroupLines(const std::vector<std::string> &help,
                                    const std::string &group) {
  const auto heading = std::find(help.begin(), help.end(), group + ":");
  std::vector<std::string> lines;
  for (auto line = heading == help.end() ? help.end() : heading + 1;
       line != help.end() && !line->empty(); ++line) {
    lines.push_back(*line);
  }
  return lines;
}

// Every option of the table is shown once, in its group, with its value and
// default; no line is wider than a terminal of 100 columns.
TEST(CommandHelp, ShowsEveryOptionInItsGroupWithinHundredColumns) {
  ToolRunner tool;
  const ToolRunner::Result result = tool.Run({"--help"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> help = Lines(result.out);
  for (const std::string &line : help) {
    EXPECT_LE(line.size(), kHelpWidth) << line;
  }

  Options options;
  const auto table = MakeOptionTable(options);
  const std::vector<std::string> groups(std::begin(kOptionGroups),
                                        std::end(kOptionGroups));
  for (const CLI::Option *option : table->get_options()) {
    const std::string name = option->get_name();
    ASSERT_NE(std::find(groups.begin(), groups.end(), option->get_group()),
              groups.end())
        << name << " is in the group \"" << option->get_group()
        << "\", which --help does not show";
    // The option's line starts with its names, its value and its default.
    std::string start = "  ";
    const std::vector<std::string> names = OptionNames(*option);
    if (option->get_positional()) {
      start += OptionValueName(*option);
    } else {
      for (std::size_t i = 0; i < names.size(); ++i) {
        start += (i == 0 ? "" : ",") + names[i];
      }
      if (!OptionValueName(*option).empty()) {
        start += " " + OptionValueName(*option);
      }
    }
    if (!option->get_default_str().empty()) {
      start += "=" + option->get_default_str();
      // The default is shown once, beside the value, not again in the text.
      EXPECT_EQ(option->get_description().find("default"), std::string::npos)
          << name;
    }
    const std::vector<std::string> lines =
        GroupLines(help, option->get_group());
    const auto count = std::count_if(
        lines.begin(), lines.end(), [&start](const std::string &line) {
          return line.rfind(start, 0) == 0 &&
                 (line.size() == start.size() || line[start.size()] == ' ');
        });
    EXPECT_EQ(count, 1) << start << " in " << option->get_group();
  }
}

// A week of ticks in New York time, two a minute from 09:00 to 16:29.
std::string WeekOfTicks(int nFirstDay, int nDays) {
  std::string csv = "time,price,size\n";
  for (int nDay = nFirstDay; nDay < nFirstDay + nDays; ++nDay) {
    for (int nMinute = 9 * 60; nMinute < 16 * 60 + 30; ++nMinute) {
      for (int nTick = 0; nTick < 2; ++nTick) {
        const int nStep = (nMinute * 7 + nTick * 3 + nDay) % 23;
        csv += fmt::format("2026-03-{:02} {:02}:{:02}:{:02},{:.2f},{}\n", nDay,
                           nMinute / 60, nMinute % 60, nTick * 30,
                           4500 + nStep * 0.25, 1 + (nMinute + nTick) % 4);
      }
    }
  }
  return csv;
}

// Each command of the help's examples runs as shown, on files of the names
// it gives.
TEST(CommandHelp, EveryExampleRuns) {
  ToolRunner tool;
  tool.Write("ticks.csv", WeekOfTicks(2, 5));
  tool.Write("monday.csv", WeekOfTicks(2, 1));
  tool.Write("tuesday.csv", WeekOfTicks(3, 1));
  ASSERT_EQ(tool.Run({"tuesday.csv", "--save", "tuesday.vpf"}).status, 0);
  ASSERT_GE(HelpExamples().size(), 4u);
  for (const HelpExample &example : HelpExamples()) {
    for (const char *command : example.m_commands) {
      std::istringstream words(command);
      std::vector<std::string> args(std::istream_iterator<std::string>{words},
                                    std::istream_iterator<std::string>{});
      ASSERT_FALSE(args.empty());
      ASSERT_EQ(args.front(), "volprofile") << command;
      args.erase(args.begin());
      const ToolRunner::Result result = tool.Run(args);
      EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
      EXPECT_EQ(result.err, "") << command;
      // Every file it names is there afterwards, the ones it writes too.
      for (const std::string &arg : args) {
        if (arg.find('.') != std::string::npos && arg[0] != '-') {
          EXPECT_TRUE(tool.Exists(arg)) << arg << " of " << command;
        }
      }
    }
  }
  EXPECT_NE(tool.Read("profile.html").find("<html"), std::string::npos);
}

// The options that name columns read the columns they name: a time of day
// with a date column beside it, bars' high and low under other headers.
TEST(CommandHelp, ColumnOptionsReadTheColumnsTheyName) {
  ToolRunner tool;
  tool.Write("bars.csv", "d,when,px,hi,lo,qty\n"
                         "2026-03-02,09:30:00,10.00,10.50,9.75,4\n"
                         "2026-03-02,09:31:00,10.25,10.50,10.00,6\n"
                         "2026-03-03,09:30:00,10.50,10.75,10.25,5\n");
  const ToolRunner::Result result =
      tool.Run({"bars.csv",    "--date-column",  "d",        "--time-column",
                "when",        "--price-column", "px",       "--high-column",
                "hi",          "--low-column",   "lo",       "--volume-column",
                "qty",         "--session",      "day",      "--spread",
                "--tick-size", "0.25",           "--format", "csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Each day's session, the bars spread from their lows to their highs.
  // (4 over the 4 ticks of the first, 6 over the 3 of the second, 5 over 3).
  for (const char *row :
       {"\n,2026-03-02,9.75,9.75,9.75,1,", "\n,2026-03-02,10.00,10.00,10.00,3,",
        "\n,2026-03-02,10.50,10.50,10.50,3,",
        "\n,2026-03-03,10.75,10.75,10.75,1.6666666666666667,"}) {
    EXPECT_NE(result.out.find(row), std::string::npos) << row << result.out;
  }
}

TEST(CommandHelp, VersionNamesTheCommandTheLibraryAndWhatTheyReadWith) {
  ToolRunner tool;
  const ToolRunner::Result result = tool.Run({"--version"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 6u) << result.out;
  EXPECT_EQ(lines[0], "volprofile " VOLPROFILE_PROJECT_VERSION);
  EXPECT_EQ(lines[1], "library: libvolprofile " VOLPROFILE_PROJECT_VERSION);
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex("compressed input: gzip \\(zlib [0-9.]+\\), "
                           "zstd [0-9.]+, xz \\(liblzma [0-9.]+\\)")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(
      lines[3], std::regex("parquet input: pages uncompressed or in snappy, "
                           "gzip, zstd, brotli [0-9]+\\.[0-9]+\\.[0-9]+ "
                           "or lz4 [0-9.]+")))
      << lines[3];
  EXPECT_TRUE(std::regex_match(
      lines[4], std::regex("time zones: the system's IANA database \\(.+\\), "
                           "release [0-9]{4}[a-z]")))
      << lines[4];
  EXPECT_EQ(lines[5].rfind("built with: ", 0), 0u) << lines[5];
}

// A mistyped option is named with the options it is nearest to; a value
// that is not one of an option's choices is named with the choices.
TEST(CommandHelp, MistakesNameWhatWasMeant) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"a.csv", "--sesion", "day"},
       "The following argument was not expected: --sesion\n"
       "--sesion: did you mean --session?\n"},
      {{"a.csv", "--sesion=day"},
       "The following argument was not expected: --sesion=day\n"
       "--sesion=day: did you mean --session?\n"},
      // Two letters swapped are one slip.
      {{"a.csv", "--tick-szie", "1"},
       "The following argument was not expected: --tick-szie\n"
       "--tick-szie: did you mean --tick-size?\n"},
      {{"a.csv", "--row", "5"},
       "The following argument was not expected: --row\n"
       "--row: did you mean --rows?\n"},
      // Equally near: all of them.
      {{"a.csv", "--tx", "UTC"},
       "The following argument was not expected: --tx\n"
       "--tx: did you mean --tz or --to?\n"},
      // Nothing near: no guess.
      {{"a.csv", "--colour", "red"},
       "The following argument was not expected: --colour\n"},
      {{"a.csv", "--session", "dya"},
       "--session: dya not in {none,day,week,month}\n"},
      {{"a.csv", "--format", "xml"}, "--format: xml not in {table,csv,json}\n"},
      {{"a.csv", "--value-area-tie", "below"},
       "--value-area-tie: below not in {above,both}\n"},
      {{"a.csv", "--imbalance-zero", "never"},
       "--imbalance-zero: never not in {skip,one,any}\n"},
  };
  ToolRunner tool;
  for (const auto &c : cases) {
    const ToolRunner::Result result = tool.Run(c.args);
    EXPECT_EQ(result.status, 2) << c.args[1];
    EXPECT_EQ(result.err, c.message + "Run with --help for more information.\n")
        << c.args[1];
  }
}

} // namespace
