// Every kind of bad input: the message names the file, line and column, and
// the exit status tells the kind.
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

// Runs the command on faulty inputs and checks the exit status, the message on standard error and,
// for the table of cases, that standard output stays empty. The table holds input, arguments and
// expected result side by side, and one loop runs it, so a new kind of bad input is a new row. The
// later tests cover what a single row cannot: prices rounded on request, rows skipped and counted,
// and saved profiles damaged byte by byte. Those first make a good run or file and then compare
// against it or alter it.
struct BadCase {
  const char *name;
  const char *content; // of in.csv; nullptr: no such file
  // Passed as they stand. The loop writes the content to in.csv, so a row that reads a file must
  // use that name, while the single argument "-" stands for standard input.
  std::vector<std::string> args;
  // In these rows 2 is a mistake in the arguments, 3 a file that cannot be opened, 4 content that
  // cannot be used and 5 a file that is not a saved profile.
  int status;
  // Looked for anywhere in standard error, so a row may give just the part that matters, as
  // "--rows" does.
  const char *message;
};

} // namespace

TEST(HostBadInput, SaysWhereAndExitsWithTheKind) {
  const BadCase cases[] = {
      {"missing file",
       nullptr,
       {"in.csv"},
       3,
       "volprofile: in.csv: cannot open: No such file or directory"},
      {"missing column",
       "time,price\n1,2\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:1: no volume column (looked for volume, size, qty, "
       "quantity, amount); name it with --volume-column"},
      {"ambiguous column",
       "price,size,last\n1,2,1\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:1:12: ambiguous price column: \"price\" at column "
       "1 and \"last\" at column 12; choose one with --price-column"},
      {"named column absent",
       "price,size\n1,2\n",
       {"in.csv", "--volume-column", "shares"},
       4,
       "volprofile: in.csv:1: no volume column (looked for shares)"},
      {"non-numeric volume",
       "price,volume\n1.25,3\n1.50,abc\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:3:6: volume \"abc\" is not a number"},
      {"negative volume",
       "price,volume\n1.25,-3\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:6: volume \"-3\" is negative"},
      {"infinite volume",
       "price,volume\n1.25,inf\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:6: volume \"inf\" is not finite"},
      {"nan volume",
       "price,volume\n1.25,nan\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:6: volume \"nan\" is not finite"},
      {"empty volume",
       "price,volume\n1.25,\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:6: volume \"\" is empty"},
      {"malformed price",
       "price,volume\n1.25,3\n45x0,1\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:3:1: malformed price \"45x0\""},
      {"price with exponent",
       "price,volume\n1e3,1\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:1: malformed price \"1e3\""},
      {"price off the grid",
       "price,volume\n1.25,3\n1.30,1\n",
       {"in.csv", "--tick-size", "0.25"},
       4,
       "volprofile: in.csv:3:1: price \"1.30\" is not a multiple of the tick "
       "size 0.25 (use --round to round it)"},
      {"price out of range",
       "price,volume\n30000000.00,1\n",
       {"in.csv", "--tick-size", "0.01"},
       4,
       "volprofile: in.csv:2:1: price \"30000000.00\" is out of range"},
      {"short row",
       "time,price,volume\n1,2.5\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:6: row has 2 fields, the columns need 3"},
      {"open quote",
       "price,volume\n\"1.25,3\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:1: malformed quoted field"},
      {"bar high below low",
       "high,low,close,volume\n1.00,2.00,1.50,3\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:1: high \"1.00\" is below low \"2.00\""},
      {"bar close outside",
       "high,low,close,volume\n2.00,1.00,2.50,3\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:2:11: price \"2.50\" lies outside the bar's range"},
      {"bar open outside, opening sessions",
       "time,open,high,low,close,volume\n"
       "2026-03-09 10:00,2.50,2.00,1.00,1.50,3\n",
       {"in.csv", "--session", "day"},
       4,
       "volprofile: in.csv:2:18: open \"2.50\" lies outside the bar's range "
       "1.00 to 2.00"},
      {"empty file",
       "",
       {"in.csv"},
       4,
       "volprofile: in.csv: empty input: no header and no rows"},
      {"header only",
       "price,volume\n\n",
       {"in.csv"},
       4,
       "volprofile: in.csv:1: empty input: a header and no rows"},
      {"no volume at all",
       "price,volume\n1,0\n2,0\n",
       {"in.csv"},
       4,
       "volprofile: the profile's volume is 0 (every row has volume 0): it "
       "has no point of control"},
      {"no volume at all, folded",
       "price,volume\n1,0\n2,0\n",
       {"in.csv", "--fold", "4"},
       4,
       "volprofile: the profile's volume is 0"},
      {"empty standard input",
       "",
       {"-"},
       4,
       "volprofile: <stdin>: empty input"},
      {"not a saved profile",
       "price,volume\n1,2\n",
       {"--load", "in.csv"},
       5,
       "volprofile: in.csv: not a saved volprofile profile"},
      {"no input", "", {}, 2, "volprofile: nothing to read"},
      {"share out of range",
       "price,volume\n1,2\n",
       {"in.csv", "--value-area", "0"},
       2,
       "volprofile: --value-area: the share must be above 0"},
      {"bad tick size",
       "price,volume\n1,2\n",
       {"in.csv", "--tick-size", "0"},
       2,
       "volprofile: --tick-size: \"0\" is not a positive decimal number"},
      {"too few rows",
       "price,volume\n1,2\n",
       {"in.csv", "--rows", "0"},
       2,
       "--rows"},
      {"unknown format",
       "price,volume\n1,2\n",
       {"in.csv", "--format", "xml"},
       2,
       "--format"},
  };
  for (const BadCase &c : cases) {
    ToolRunner tool;
    // A null content leaves in.csv absent, which is what the missing file row needs. With "-"
    // alone no file is written, since the content arrives through standard input.
    if (c.content != nullptr && c.args != std::vector<std::string>{"-"}) {
      tool.Write("in.csv", c.content);
    }
    // The content goes to standard input for file rows too. A null pointer becomes an empty string
    // here because a std::string must not be built from null.
    const ToolRunner::Result result =
        tool.Run(c.args, c.content != nullptr ? c.content : "");
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << c.name << ": " << result.err;
    // A refused input must leave nothing on standard output, not even part of a profile, since a
    // script may be reading it.
    EXPECT_TRUE(result.out.empty()) << c.name;
  }
}

// With a tick of 0.25, 1.30 is 5.2 ticks and goes to 5, which is 1.25, where its volume joins the
// 3 already there to make 4. 1.375 is exactly 5.5 ticks and goes up to 6, which is 1.50.
TEST(HostBadInput, OffGridPricesRoundWhenAsked) {
  ToolRunner tool;
  tool.Write("in.csv", "price,volume\n1.25,3\n1.30,1\n1.375,2\n");
  const ToolRunner::Result result =
      tool.Run({"in.csv", "--tick-size", "0.25", "--round", "--format", "csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "price,high,low,volume,point_of_control,value_area\n"
                        "1.25,1.25,1.25,4,1,1\n"
                        "1.50,1.50,1.50,2,0,1\n");
}

TEST(HostBadInput, SkipBadSkipsRowsAndCountsThem) {
  ToolRunner tool;
  tool.Write("bad.csv", "price,volume\n1.25,3\n1.50,x\n1.75,2\n,4\n2.00,1\n");
  tool.Write("good.csv", "price,volume\n1.25,3\n1.75,2\n2.00,1\n");
  const ToolRunner::Result skipped =
      tool.Run({"bad.csv", "--skip-bad", "--format", "csv"});
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("skipped bad.csv:3:6: volume \"x\" is not a "
                             "number"),
            std::string::npos)
      << skipped.err;
  EXPECT_NE(skipped.err.find("skipped bad.csv:5:1: malformed price \"\""),
            std::string::npos)
      << skipped.err;
  EXPECT_NE(skipped.err.find("volprofile: skipped 2 bad rows"),
            std::string::npos)
      << skipped.err;
  // Equal output shows that a skipped row leaves no trace in the profile, neither a level at 1.50
  // nor the volume 4 of the row without a price.
  EXPECT_EQ(skipped.out, tool.Run({"good.csv", "--format", "csv"}).out);

  // A file with a header and no rows is empty, whatever an earlier file
  // skipped.
  tool.Write("header.csv", "price,volume\n");
  const ToolRunner::Result empty =
      tool.Run({"bad.csv", "header.csv", "--skip-bad", "--format", "csv"});
  // The good rows of bad.csv do not rescue the run: one file without rows refuses the whole
  // command, even with --skip-bad.
  EXPECT_EQ(empty.status, 4);
  EXPECT_NE(empty.err.find("volprofile: header.csv:1: empty input: a header "
                           "and no rows"),
            std::string::npos)
      << empty.err;

  // Header problems are not rows: --skip-bad does not hide them.
  tool.Write("nocol.csv", "price,amount2\n1,2\n");
  // "amount2" is not taken for the known name "amount", so the file has no volume column.
  EXPECT_EQ(tool.Run({"nocol.csv", "--skip-bad"}).status, 4);
}

TEST(HostBadInput, DamagedSavedProfilesAreRefused) {
  ToolRunner tool;
  tool.Write("in.csv", "price,volume\n1.25,3\n1.50,2\n1.75,2\n");
  ASSERT_EQ(tool.Run({"in.csv", "--save", "good.vpf"}).status, 0);
  const std::string saved = tool.Read("good.vpf");
  // The edits below index straight into these bytes, so a nearly empty file must stop the test
  // here.
  ASSERT_GT(saved.size(), 40u);

  struct Damage {
    const char *name;
    std::string bytes;
    const char *message;
  };
  std::string badCount = saved;
  // Counted from the end: 4 closing bytes, then three levels of 32 bytes, one for each price in
  // in.csv. The index lands two bytes before the first level, so changing the number of prices
  // above means changing the 3 here.
  badCount[badCount.size() - 4 - 3 * 32 - 2] = '\x70'; // the level count
  std::string badTick = saved;
  badTick[10] = '\0'; // the tick size's mantissa
  badTick[11] = '\0';
  // Cutting 5 bytes removes the 4 closing bytes and the last byte of the final level. A 12-byte
  // stump is still recognised as a saved profile and called damaged, whereas an empty file has
  // nothing to recognise and gets the other message.
  const Damage damages[] = {
      {"truncated in the levels", saved.substr(0, saved.size() - 5),
       "good.vpf: damaged saved profile"},
      {"truncated in the header", saved.substr(0, 12),
       "good.vpf: damaged saved profile"},
      {"too long", saved + "x", "good.vpf: damaged saved profile"},
      {"wrong count", badCount, "good.vpf: damaged saved profile"},
      {"bad tick size", badTick, "good.vpf: damaged saved profile"},
      {"empty", "", "good.vpf: not a saved volprofile profile"},
  };
  for (const Damage &damage : damages) {
    // Overwrites the good file each time, which is harmless because every damaged copy was made
    // from the bytes held in memory.
    tool.Write("good.vpf", damage.bytes);
    const ToolRunner::Result result = tool.Run({"--load", "good.vpf"});
    EXPECT_EQ(result.status, 5) << damage.name << ": " << result.err;
    EXPECT_NE(result.err.find(damage.message), std::string::npos)
        << damage.name << ": " << result.err;
  }
  // A file that cannot be opened keeps its own status under --load, apart from the 5 for bad
  // content.
  EXPECT_EQ(tool.Run({"--load", "absent.vpf"}).status, 3);
}
