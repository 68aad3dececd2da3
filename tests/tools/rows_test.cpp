// The rows every output shows: a contiguous grid of equal rows with empty
// rows kept, the value area and point of control by their rows' edges,
// volumes as people and programs read them, folded levels at their spans,
// inputs that are not CSV, and names that need escaping.
#include "support/required_program.h"
#include "tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::string Cents(std::int64_t n) {
  return std::to_string(n / 100) + "." + (n % 100 < 10 ? "0" : "") +
         std::to_string(n % 100);
}

std::int64_t ToCents(double price) { return std::llround(price * 100); }

// Daily bars of a stock in cents, as a data vendor gives them: a random
// walk from 185.88 with a gap up half way, whole-number volumes in the
// millions. Returns the CSV and the volumes' sum.
std::string DailyBars(std::int64_t &nTotal) {
  std::mt19937 random(7);
  std::normal_distribution<double> move(8, 380);
  std::normal_distribution<double> reach(0, 220);
  std::uniform_int_distribution<std::int64_t> volume(900000, 14000000);
  std::string csv = "date,open,high,low,close,volume\n";
  std::int64_t nPrice = 18588;
  nTotal = 0;
  for (int day = 0; day < 400; ++day) {
    const std::int64_t nOpen = day == 200 ? nPrice + 1700 : nPrice;
    const std::int64_t nClose =
        std::max<std::int64_t>(9000, nOpen + std::llround(move(random)));
    const std::int64_t nHigh =
        std::max(nOpen, nClose) + std::llabs(std::llround(reach(random)));
    const std::int64_t nLow =
        std::min(nOpen, nClose) - std::llabs(std::llround(reach(random)));
    const std::int64_t nVolume = volume(random);
    nTotal += nVolume;
    csv += "d" + std::to_string(day) + "," + Cents(nOpen) + "," + Cents(nHigh) +
           "," + Cents(nLow) + "," + Cents(nClose) + "," +
           std::to_string(nVolume) + "\n";
    nPrice = nClose;
  }
  return csv;
}

json Json(const ToolRunner &tool, std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "json"});
  const ToolRunner::Result result = tool.Run(args);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.status == 0 ? json::parse(result.out) : json();
}

// The rows of a JSON document: contiguous, each of nHeight ticks of a cent
// (0: any heights, as folded levels have), summing exactly to nTotal.
void ExpectContiguousRows(const json &doc, std::int64_t nHeight,
                          std::int64_t nTotal, const std::string &what) {
  const json &rows = doc.at("levels");
  ASSERT_FALSE(rows.empty()) << what;
  double dSum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int64_t nLow = ToCents(rows[i].at("low").get<double>());
    const std::int64_t nHigh = ToCents(rows[i].at("high").get<double>());
    const std::int64_t nLabel = ToCents(rows[i].at("price").get<double>());
    EXPECT_LE(nLow, nLabel) << what << " row " << i;
    EXPECT_LE(nLabel, nHigh) << what << " row " << i;
    if (nHeight > 0) {
      EXPECT_EQ(nHigh - nLow + 1, nHeight) << what << " row " << i;
      EXPECT_EQ(nLow % nHeight, 0) << what << " row " << i;
    }
    if (i > 0) {
      EXPECT_EQ(nLow, ToCents(rows[i - 1].at("high").get<double>()) + 1)
          << what << " row " << i;
    }
    dSum += rows[i].at("volume").get<double>();
  }
  EXPECT_EQ(dSum, static_cast<double>(nTotal)) << what;
  EXPECT_EQ(doc.at("total_volume").get<double>(), static_cast<double>(nTotal))
      << what;
  // The edges of the value area and the point of control are rows' edges.
  const json &va = doc.at("value_area");
  EXPECT_EQ(va.at("low"),
            rows.at(va.at("first_index").get<std::size_t>()).at("low"));
  EXPECT_EQ(va.at("high"),
            rows.at(va.at("last_index").get<std::size_t>()).at("high"));
  const json &poc = doc.at("point_of_control");
  EXPECT_EQ(poc.at("low"),
            rows.at(poc.at("index").get<std::size_t>()).at("low"));
  EXPECT_EQ(poc.at("high"),
            rows.at(poc.at("index").get<std::size_t>()).at("high"));
}

} // namespace

// --rows N made rows of unequal price height (the adaptive shrink); every
// row option now gives equal rows over the whole range, empty ones included.
TEST(Rows, EveryRowOptionGivesContiguousEqualRowsOfTheInputsVolume) {
  ToolRunner tool;
  std::int64_t nTotal = 0;
  tool.Write("bars.csv", DailyBars(nTotal));
  const std::int64_t nLowest = [&] {
    const json doc = Json(tool, {"bars.csv", "--ticks-per-row", "1"});
    return ToCents(doc.at("levels").front().at("low").get<double>());
  }();
  const std::int64_t nHighest = [&] {
    const json doc = Json(tool, {"bars.csv", "--ticks-per-row", "1"});
    return ToCents(doc.at("levels").back().at("high").get<double>());
  }();
  ASSERT_GT(nHighest - nLowest, 5000); // a range of some $50 and more

  const struct {
    std::vector<std::string> args;
    int maxRows; // 0: no bound to check
  } cases[] = {
      {{"--rows", "24"}, 24},        {{"--rows", "7"}, 7},
      {{"--rows", "1000"}, 1000},    {{"--ticks-per-row", "1000"}, 0},
      {{"--ticks-per-row", "1"}, 0}, {{}, 100},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"bars.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string what =
        c.args.empty() ? "default" : c.args[0] + " " + c.args[1];
    const json doc = Json(tool, args);
    const json &rows = doc.at("rows");
    const std::int64_t nHeight = rows.at("ticks_per_row").get<std::int64_t>();
    ExpectContiguousRows(doc, nHeight, nTotal, what);
    EXPECT_EQ(rows.at("count").get<std::size_t>(), doc.at("levels").size());
    if (c.maxRows > 0) {
      EXPECT_LE(rows.at("count").get<int>(), c.maxRows) << what;
      // The smallest height that does it: one tick less gives too many rows.
      const auto count = [&](std::int64_t k) {
        return nHighest / k - nLowest / k + 1;
      };
      EXPECT_LE(count(nHeight), c.maxRows) << what;
      if (!c.args.empty() && nHeight > 1) {
        EXPECT_GT(count(nHeight - 1), c.maxRows) << what;
      }
    }
    if (c.args.empty()) {
      // The default is a round height: 1, 2 or 5 times a power of ten.
      std::int64_t n = nHeight;
      while (n % 10 == 0) {
        n /= 10;
      }
      EXPECT_TRUE(n == 1 || n == 2 || n == 5) << nHeight;
      EXPECT_GE(rows.at("count").get<int>(), 40);
    }
  }

  // CSV reads the same rows back: contiguous, equal, the input's volume.
  const ToolRunner::Result csv =
      tool.Run({"bars.csv", "--rows", "24", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "price,high,low,volume,point_of_control,value_area");
  double dSum = 0;
  std::int64_t nPreviousHigh = -1;
  std::int64_t nHeight = -1;
  int nRows = 0;
  while (std::getline(lines, line)) {
    double price = 0, high = 0, low = 0, volume = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &price, &high, &low,
                          &volume),
              4)
        << line;
    if (nPreviousHigh >= 0) {
      EXPECT_EQ(ToCents(low), nPreviousHigh + 1) << line;
      EXPECT_EQ(ToCents(high) - ToCents(low), nHeight) << line;
    }
    nHeight = ToCents(high) - ToCents(low);
    nPreviousHigh = ToCents(high);
    dSum += volume;
    ++nRows;
  }
  EXPECT_LE(nRows, 24);
  EXPECT_EQ(dSum, static_cast<double>(nTotal));
}

// Closes grouped into $10 rows with no trade from 110.00 to 119.99: the
// empty row is a row, so the value area cannot step from 120 to 100 as if
// the rows were adjacent. By hand (share 70%, 84 of 120): from the point of
// control 120 (50) the rows above (10 each) outweigh the empty row below,
// then the empty row is taken (both sides offer 0 once the top is reached),
// then 100 (40).
TEST(Rows, AnEmptyRowInsideTheValueAreaIsARowOfVolumeZero) {
  ToolRunner tool;
  tool.Write("closes.csv", "price,volume\n100.50,40\n120.10,30\n129.99,20\n"
                           "131.00,10\n145.00,10\n150.25,10\n");
  const json doc = Json(tool, {"closes.csv", "--ticks-per-row", "1000"});
  const json &rows = doc.at("levels");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1].at("price").get<double>(), 110.0);
  EXPECT_EQ(rows[1].at("volume").get<double>(), 0.0);
  const json &va = doc.at("value_area");
  EXPECT_EQ(va.at("low").get<double>(), 100.0);
  EXPECT_EQ(va.at("high").get<double>(), 159.99);
  EXPECT_EQ(va.at("levels").get<int>(), 6);
  EXPECT_EQ(va.at("volume").get<double>(), 120.0);
  EXPECT_EQ(doc.at("point_of_control").at("low").get<double>(), 120.0);
  EXPECT_EQ(doc.at("point_of_control").at("high").get<double>(), 129.99);

  const ToolRunner::Result table =
      tool.Run({"closes.csv", "--ticks-per-row", "1000", "--width", "60"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("110.00-119.99       0"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("point of control  120.00-129.99 (volume 50)"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("value area 70%    100.00 to 159.99 (6 rows, "
                           "volume 120, 100.0%)"),
            std::string::npos)
      << table.out;
}

// With --ticks-per-row 10 on cents the value area's high was the label of
// its highest row (27.30) where that row reaches 27.39. By hand (70% of 19
// is 13.3): from 27.10 (9) up to 27.20 (3, against 2 below), then 27.30 (4).
TEST(Rows, TheValueAreaAndThePointOfControlAreGivenByTheirRowsEdges) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n27.05,2\n27.15,9\n27.25,3\n27.35,4\n"
                          "27.45,1\n");
  const json doc = Json(tool, {"ticks.csv", "--ticks-per-row", "10"});
  const json &va = doc.at("value_area");
  EXPECT_EQ(va.at("low").get<double>(), 27.10);
  EXPECT_EQ(va.at("high").get<double>(), 27.39);
  EXPECT_EQ(va.at("low_label").get<double>(), 27.10);
  EXPECT_EQ(va.at("high_label").get<double>(), 27.30);
  const json &poc = doc.at("point_of_control");
  EXPECT_EQ(poc.at("price").get<double>(), 27.10);
  EXPECT_EQ(poc.at("low").get<double>(), 27.10);
  EXPECT_EQ(poc.at("high").get<double>(), 27.19);

  const ToolRunner::Result table =
      tool.Run({"ticks.csv", "--ticks-per-row", "10", "--width", "60", "--svg",
                "p.svg"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("value area 70%    27.10 to 27.39 (3 rows"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("point of control  27.10-27.19 (volume 9)"),
            std::string::npos)
      << table.out;
  const std::string svg = tool.Read("p.svg");
  EXPECT_NE(svg.find(">VAH 27.39<"), std::string::npos);
  EXPECT_NE(svg.find(">VAL 27.10<"), std::string::npos);
  EXPECT_NE(svg.find(">POC 27.10-27.19<"), std::string::npos);
}

// Folded levels are rows of unequal height that cover the range without
// gaps: each from the lowest price it holds to just below the next.
TEST(Rows, FoldedLevelsSpanTheRangeAndTheTableSaysTheirSpans) {
  ToolRunner tool;
  std::int64_t nTotal = 0;
  tool.Write("bars.csv", DailyBars(nTotal));
  for (const char *fold : {"2", "24", "100000"}) {
    const json doc = Json(tool, {"bars.csv", "--fold", fold});
    EXPECT_TRUE(doc.at("rows").at("folded").get<bool>());
    ExpectContiguousRows(doc, 0, nTotal, std::string("--fold ") + fold);
  }
  const json folded = Json(tool, {"bars.csv", "--fold", "24"});
  EXPECT_EQ(folded.at("levels").size(), 24u);
  const ToolRunner::Result table =
      tool.Run({"bars.csv", "--fold", "24", "--width", "80"});
  ASSERT_EQ(table.status, 0) << table.err;
  // Every level's span is on its line, the highest first.
  std::size_t nAt = 0;
  const json &levels = folded.at("levels");
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    const std::string low = Cents(ToCents(level->at("low").get<double>()));
    const std::string high = Cents(ToCents(level->at("high").get<double>()));
    nAt = table.out.find(low == high ? " " + low + " " : low + "-" + high, nAt);
    ASSERT_NE(nAt, std::string::npos) << low << "-" << high << table.out;
  }
  EXPECT_NE(table.out.find("rows              24 folded"), std::string::npos);
}

// The table shows volumes with the decimals the input carries, grouped by
// thousands; the total is the input's volumes as read, so whole-number
// bars spread over their ticks still total a whole number.
TEST(Rows, VolumesReadAsTheInputWroteThem) {
  ToolRunner tool;
  std::int64_t nTotal = 0;
  tool.Write("bars.csv", DailyBars(nTotal));
  const struct {
    const char *content;
    std::vector<std::string> args;
    const char *total; // the table's total volume line
  } cases[] = {
      {"price,volume\n1,1000000\n2,2\n", {}, "total volume      1,000,002\n"},
      {"price,volume\n1,12.5\n2,3\n", {}, "total volume      15.5\n"},
      {"price,volume\n1,0.125\n2,1000\n", {}, "total volume      1,000.125\n"},
      {"price,volume\n1,2.50\n2,1e3\n", {}, "total volume      1,002.50\n"},
      {nullptr, {"--spread", "--tick-size", "0.01"}, nullptr},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {c.content ? "in.csv" : "bars.csv",
                                     "--width", "80"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.content) {
      tool.Write("in.csv", c.content);
    }
    const ToolRunner::Result result = tool.Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    if (c.total) {
      EXPECT_NE(result.out.find(c.total), std::string::npos) << result.out;
      continue;
    }
    // Whole-number bars spread: shown rounded to whole numbers, the total
    // exact.
    std::string grouped = std::to_string(nTotal);
    for (int i = static_cast<int>(grouped.size()) - 3; i > 0; i -= 3) {
      grouped.insert(static_cast<std::size_t>(i), ",");
    }
    EXPECT_NE(result.out.find("total volume      " + grouped + "\n"),
              std::string::npos)
        << result.out;
    args.insert(args.end(), {"--format", "json"});
    const json doc = json::parse(tool.Run(args).out);
    EXPECT_EQ(doc.at("total_volume").get<double>(),
              static_cast<double>(nTotal));
    const double dPoc = doc.at("point_of_control").at("volume").get<double>();
    EXPECT_NE(dPoc, std::floor(dPoc)); // a share of a bar, not whole
    std::string poc = std::to_string(std::llround(dPoc));
    for (int i = static_cast<int>(poc.size()) - 3; i > 0; i -= 3) {
      poc.insert(static_cast<std::size_t>(i), ",");
    }
    EXPECT_NE(result.out.find("(volume " + poc + ")\n"), std::string::npos)
        << poc << "\n"
        << result.out.substr(result.out.find("\nrows"));
  }
}

TEST(Rows, RowOptionsThatCannotWorkSayWhy) {
  const struct {
    const char *content;
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {"price,volume\n0.01,1\n20000.00,2\n",
       {"--ticks-per-row", "1"},
       2,
       "volprofile: --ticks-per-row 1: the prices 0.01 to 20000.00 make "
       "2000000 rows, more than the 1000000 a profile can show; give a larger "
       "--ticks-per-row or --rows\n"},
      {"price,volume\n-1,2\n1,3\n",
       {"--rows", "1"},
       2,
       "volprofile: --rows 1: the prices -1 to 1 lie on both sides of zero, "
       "which always starts a row: give at least 2\n"},
      {"price,volume\n1,2\n",
       {"--rows", "4", "--ticks-per-row", "2"},
       2,
       "volprofile: --rows and --ticks-per-row both set the row height: give "
       "one\n"},
      {"price,volume\n1,2\n",
       {"--rows", "4", "--fold", "2"},
       2,
       "volprofile: --rows and --fold both set the number of rows: give one\n"},
      {"price,volume\n1,0\n2,0\n",
       {"--rows", "4"},
       4,
       "volprofile: the profile's volume is 0 (every row has volume 0): it has "
       "no point of control\n"},
      {"price,volume\n1,2\n",
       {"--ticks-per-row", "0"},
       2,
       "--ticks-per-row: Value 0 not in range 1 to 2147483647"},
  };
  for (const auto &c : cases) {
    ToolRunner tool;
    tool.Write("in.csv", c.content);
    std::vector<std::string> args = {"in.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRunner::Result result = tool.Run(args);
    EXPECT_EQ(result.status, c.status) << c.message << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 300u) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

// A compressed or binary file read as "no price column"; its first bytes
// say what it is. gzip, zstd and xz files are decompressed instead.
TEST(Rows, InputsThatAreNotCsvSayWhatTheyAre) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    const char *kind;
  } cases[] = {
      {"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03price"s, "gzip-compressed"},
      {"\x28\xb5\x2f\xfd\x24\x00price,volume\n"s, "zstd-compressed"},
      {"\xfd"
       "7zXZ\0\0\x04\xe6\xd6\xb4\x46"s,
       "xz-compressed"},
      {"BZh91AY&SY\x12\x34price,volume\n"s, "bzip2-compressed"},
      {"PK\x03\x04\x14\x00\x00\x00price.csv"s, "a zip archive"},
      {"\xff\xfep\0r\0i\0c\0e\0,\0v\0\n\0"s, "UTF-16 text (save it as UTF-8)"},
      {"price,volume\n1,2\0\0\n"s, nullptr},
      {"\x7f"
       "ELF\x02\x01\x01\0\0\0\0\0\n"s,
       "binary (it holds NUL bytes)"},
  };
  for (const auto &c : cases) {
    ToolRunner tool;
    tool.Write("in.csv", c.bytes);
    const ToolRunner::Result result = tool.Run({"in.csv"});
    if (c.kind == nullptr) {
      // A NUL byte after the first line is a bad row, found where it is.
      EXPECT_EQ(result.status, 4);
      EXPECT_EQ(result.err.rfind("volprofile: in.csv:2:3: volume", 0), 0u)
          << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 4) << c.kind;
    const ToolRunner::Result piped = tool.Run({"-"}, c.bytes);
    const std::string kind = c.kind;
    if (kind == "gzip-compressed" || kind == "zstd-compressed" ||
        kind == "xz-compressed") {
      // These are read, decompressed: their made-up data is damaged.
      const std::string format = kind.substr(0, kind.find('-'));
      EXPECT_EQ(result.err.rfind("volprofile: in.csv: " + format + " data ", 0), 0u)
          << result.err;
      EXPECT_EQ(piped.status, 4);
      EXPECT_EQ(piped.err.rfind("volprofile: <stdin>: " + format + " data ", 0), 0u)
          << piped.err;
      continue;
    }
    EXPECT_EQ(result.err, std::string("volprofile: in.csv: is ") + c.kind +
                              ", not CSV text\n");
    // Standard input is told apart the same way.
    EXPECT_EQ(piped.err, std::string("volprofile: <stdin>: is ") + c.kind +
                             ", not CSV text\n");
  }
}

// A file name with a quote, a backslash, a control character and a byte
// that is not UTF-8 is a well-formed JSON string and well-formed SVG text.
TEST(Rows, TitlesAreEscapedForJsonAndSvg) {
  ToolRunner tool;
  const std::string name = "q\"b\\c\x01"
                           "d\xff<&>.csv";
  tool.Write(name, "price,volume\n1,2\n");
  const ToolRunner::Result result =
      tool.Run({name, "--format", "json", "--svg", "p.svg"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("  \"title\": \"Volume profile of q\\\"b\\\\c"
                            "\\u0001d\xEF\xBF\xBD<&>.csv\",\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(json::parse(result.out).at("title").get<std::string>(),
            "Volume profile of q\"b\\c\x01"
            "d\xEF\xBF\xBD<&>.csv");
  const std::string svg = tool.Read("p.svg");
  EXPECT_NE(svg.find(">Volume profile of q&quot;b\\c\xEF\xBF\xBD"
                     "d\xEF\xBF\xBD&lt;&amp;&gt;.csv</text>"),
            std::string::npos)
      << svg.substr(0, 600);
  VOLPROFILE_SKIP_WITHOUT_PROGRAM("xmllint");
  const std::string check =
      "xmllint --noout '" + tool.Path("p.svg") + "' 2>/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

// --spread without --tick-size spreads on the tick found from all the
// prices: the whole-dollar bars read before the first cent are spread over
// cents too, as --tick-size 0.01 spreads them.
TEST(Rows, SpreadWithoutATickSizeSpreadsOnTheFinalTick) {
  ToolRunner tool;
  tool.Write("bars.csv", "high,low,close,volume\n11,10,10,303\n12,10,11,7\n"
                         "10.5,10.25,10.5,26\n");
  std::int64_t nTotal = 0;
  tool.Write("daily.csv", DailyBars(nTotal));
  for (const char *file : {"bars.csv", "daily.csv"}) {
    json found = Json(tool, {file, "--spread", "--ticks-per-row", "1"});
    json given = Json(tool, {file, "--spread", "--ticks-per-row", "1",
                             "--tick-size", "0.01"});
    EXPECT_EQ(found.at("tick_size").get<double>(), 0.01);
    EXPECT_EQ(found, given) << file;
  }
  // 303 over the 101 cents of 10 to 11, 7 over 201, 26 over 26.
  const json doc = Json(tool, {"bars.csv", "--spread", "--ticks-per-row", "1"});
  const json &rows = doc.at("levels");
  ASSERT_EQ(rows.size(), 201u);
  EXPECT_EQ(rows[0].at("volume").get<double>(), 3 + 7.0 / 201);
  EXPECT_EQ(rows[200].at("volume").get<double>(), 7.0 / 201);
  EXPECT_EQ(doc.at("total_volume").get<double>(), 336);

  // A bar that grows too wide when the tick becomes finer is a bad row.
  tool.Write("wide.csv", "high,low,close,volume\n20000,1,5,3\n1.25,1,1,2\n");
  const ToolRunner::Result wide = tool.Run({"wide.csv", "--spread"});
  EXPECT_EQ(wide.status, 4);
  EXPECT_EQ(wide.err, "volprofile: wide.csv:2: the bar spans 1999901 ticks of "
                      "the tick size 0.01, more than the 1000000 that --spread "
                      "spreads a bar over; give --tick-size\n");
}
