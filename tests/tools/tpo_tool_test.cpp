// --profile tpo run through the tool: letters and counts of hand-made
// sessions, the initial balance and its extensions, single prints and
// tails, the TPO point of control and value area against a volume profile
// of the counts, bars against ticks, the split into sessions, and the
// table's width.
#include "support/required_program.h"
#include "tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

struct Tick {
  std::string m_time; // HH:MM on its day
  int m_nPrice;
};

// Day one, periods of 30 minutes from the 09:00 open:
//   A 09:00 100-104, B 09:30 102-106, C no trade, D 10:30 103-104 (inside
//   B), E 11:00 110-112 (leaves 107-109 untouched), F 11:30 95-101.
// Rows:  95-99 F | 100-101 AF | 102 AB | 103-104 ABD | 105-106 B |
//        107-109 none | 110-112 E
const std::vector<Tick> kDayOne = {
    {"09:00", 100}, {"09:20", 104}, {"09:31", 106}, {"09:45", 102},
    {"10:35", 104}, {"10:40", 103}, {"11:05", 110}, {"11:10", 112},
    {"11:35", 95},  {"11:50", 101}};
// Day two: A 200-203, B 201-203 (two periods at the top: a poor high).
const std::vector<Tick> kDayTwo = {
    {"09:00", 201}, {"09:10", 200}, {"09:20", 203}, {"09:40", 203},
    {"09:50", 201}};

std::string TickRows(const std::string &day, const std::vector<Tick> &ticks,
                     const std::string &symbol = "") {
  std::string text;
  for (const Tick &tick : ticks) {
    text += day + "T" + tick.m_time + ":00Z," +
            (symbol.empty() ? "" : symbol + ",") +
            std::to_string(tick.m_nPrice) + ",1\n";
  }
  return text;
}

const std::vector<std::string> kDayOptions = {
    "--session", "day", "--session-hours", "09:00-17:00", "--tick-size", "1",
    "--ticks-per-row", "1"};

std::vector<std::string> Args(std::vector<std::string> args,
                              const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The CSV's lines split into fields, header first.
std::vector<std::vector<std::string>> CsvLines(const std::string &text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ',');) {
      fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
      fields.emplace_back();
    }
    lines.push_back(fields);
  }
  return lines;
}

// The tokens of a row's letters: a letter and the digits after it.
std::vector<std::string> Tokens(const std::string &letters) {
  std::vector<std::string> tokens;
  for (char c : letters) {
    if (std::isalpha(static_cast<unsigned char>(c)) != 0 || tokens.empty()) {
      tokens.emplace_back(1, c);
    } else {
      tokens.back() += c;
    }
  }
  return tokens;
}

// Letters, counts and marks of day one, row by row, from the CSV.
TEST(TpoTool, LettersCountsAndMarksOfAHandMadeSession) {
  ToolRunner tool;
  tool.Write("day.csv", "time,price,volume\n" + TickRows("2026-03-09", kDayOne));
  const ToolRunner::Result run =
      tool.Run(Args({"day.csv", "--profile", "tpo", "--format", "csv"},
                    kDayOptions));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = CsvLines(run.out);
  ASSERT_EQ(lines[0],
            (std::vector<std::string>{
                "symbol", "session", "price", "high", "low", "tpo_count",
                "letters", "point_of_control", "value_area", "initial_balance",
                "single_print", "tail", "open", "close"}));
  struct Expected {
    const char *m_letters;
    int m_nBalance, m_nSingle, m_nTail, m_nOpen, m_nClose;
  };
  // Prices 95 to 112.
  const std::vector<Expected> expected = {
      {"F", 0, 0, 1, 0, 0},   {"F", 0, 0, 1, 0, 0},  {"F", 0, 0, 1, 0, 0},
      {"F", 0, 0, 1, 0, 0},   {"F", 0, 0, 1, 0, 0},  {"AF", 1, 0, 0, 1, 0},
      {"AF", 1, 0, 0, 0, 1},  {"AB", 1, 0, 0, 0, 0}, {"ABD", 1, 0, 0, 0, 0},
      {"ABD", 1, 0, 0, 0, 0}, {"B", 1, 1, 0, 0, 0},  {"B", 1, 1, 0, 0, 0},
      {"", 0, 0, 0, 0, 0},    {"", 0, 0, 0, 0, 0},   {"", 0, 0, 0, 0, 0},
      {"E", 0, 0, 1, 0, 0},   {"E", 0, 0, 1, 0, 0},  {"E", 0, 0, 1, 0, 0}};
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(95 + static_cast<int>(i));
    const std::vector<std::string> &line = lines[i + 1];
    ASSERT_EQ(line.size(), 14u);
    EXPECT_EQ(line[0], "");
    EXPECT_EQ(line[1], "2026-03-09");
    EXPECT_EQ(line[2], std::to_string(95 + i));
    EXPECT_EQ(line[6], expected[i].m_letters);
    EXPECT_EQ(line[5], std::to_string(Tokens(line[6]).size()));
    EXPECT_EQ(line[9], std::to_string(expected[i].m_nBalance));
    EXPECT_EQ(line[10], std::to_string(expected[i].m_nSingle));
    EXPECT_EQ(line[11], std::to_string(expected[i].m_nTail));
    EXPECT_EQ(line[12], std::to_string(expected[i].m_nOpen));
    EXPECT_EQ(line[13], std::to_string(expected[i].m_nClose));
  }
}

// The JSON of both days: periods, the initial balance and its extensions
// (for 2 periods and for 1), single prints, tails, poor extremes.
TEST(TpoTool, JsonHoldsPeriodsInitialBalanceAndWhatTheRowsShow) {
  ToolRunner tool;
  tool.Write("days.csv", "time,price,volume\n" +
                             TickRows("2026-03-09", kDayOne) +
                             TickRows("2026-03-10", kDayTwo));
  const ToolRunner::Result run =
      tool.Run(Args({"days.csv", "--profile", "tpo", "--format", "json"},
                    kDayOptions));
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = json::parse(run.out);
  ASSERT_EQ(doc.size(), 2u);
  const json &one = doc[0];
  EXPECT_EQ(one["session"]["name"], "2026-03-09");
  EXPECT_EQ(one["ohlc"], json::parse(R"({"open": 100, "high": 112, "low": 95,
                                         "close": 101})"));
  const json &tpo = one["tpo"];
  EXPECT_EQ(tpo["period"], "30m");
  EXPECT_EQ(tpo["period_seconds"], 1800);
  EXPECT_EQ(tpo["periods_start"], "2026-03-09T09:00:00Z");
  // C did not trade: no period, and D keeps its own letter and time.
  std::vector<std::string> letters;
  for (const json &period : tpo["periods"]) {
    letters.push_back(period["letter"]);
  }
  EXPECT_EQ(letters, (std::vector<std::string>{"A", "B", "D", "E", "F"}));
  EXPECT_EQ(tpo["periods"][2],
            json::parse(R"({"letter": "D", "index": 3,
                            "start": "2026-03-09T10:30:00Z",
                            "end": "2026-03-09T11:00:00Z",
                            "high": 104, "low": 103})"));
  EXPECT_EQ(tpo["initial_balance"],
            json::parse(R"({"periods": 2, "low": 100, "high": 106,
              "extensions_above": [{"letter": "E", "index": 4, "from": 107,
                                    "to": 112}],
              "extensions_below": [{"letter": "F", "index": 5, "from": 99,
                                    "to": 95}]})"));
  EXPECT_EQ(tpo["single_prints"],
            json::parse(R"([{"low": 105, "high": 106, "first_index": 10,
                             "last_index": 11}])"));
  EXPECT_EQ(tpo["selling_tail"]["low"], 110);
  EXPECT_EQ(tpo["selling_tail"]["high"], 112);
  EXPECT_EQ(tpo["buying_tail"]["low"], 95);
  EXPECT_EQ(tpo["buying_tail"]["high"], 99);
  EXPECT_EQ(tpo["gaps"], json::parse(R"([{"low": 107, "high": 109,
                                          "first_index": 12,
                                          "last_index": 14}])"));
  EXPECT_EQ(tpo["poor_high"], false);
  EXPECT_EQ(tpo["poor_low"], false);
  EXPECT_EQ(tpo["open"], json::parse(R"({"price": 100, "index": 5})"));
  EXPECT_EQ(tpo["close"], json::parse(R"({"price": 101, "index": 6})"));
  EXPECT_EQ(tpo["total_count"], 22);
  std::size_t nCounted = 0;
  for (const json &row : tpo["rows"]) {
    EXPECT_EQ(row["count"].get<std::size_t>(),
              Tokens(row["letters"].get<std::string>()).size());
    nCounted += row["count"].get<std::size_t>();
  }
  EXPECT_EQ(nCounted, 22u);

  // Day two: two periods reached the top row, one the bottom (one row of
  // excess is neither a tail nor a single print).
  const json &two = doc[1]["tpo"];
  EXPECT_EQ(two["poor_high"], true);
  EXPECT_EQ(two["poor_low"], false);
  EXPECT_EQ(two["buying_tail"], nullptr);
  EXPECT_EQ(two["single_prints"], json::array());
  EXPECT_EQ(two["initial_balance"]["extensions_above"], json::array());

  // An initial balance of A alone: B and E extend it above, F below.
  const ToolRunner::Result first = tool.Run(
      Args({"days.csv", "--profile", "tpo", "--format", "json",
            "--initial-balance", "1"},
           kDayOptions));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(json::parse(first.out)[0]["tpo"]["initial_balance"],
            json::parse(R"({"periods": 1, "low": 100, "high": 104,
              "extensions_above": [
                {"letter": "B", "index": 1, "from": 105, "to": 106},
                {"letter": "E", "index": 4, "from": 107, "to": 112}],
              "extensions_below": [{"letter": "F", "index": 5, "from": 99,
                                    "to": 95}]})"));
}

// The TPO point of control and value area are those of a volume profile
// whose volume at each price is the TPO count there, for both value-area
// steps and several shares and row heights.
TEST(TpoTool, PointOfControlAndValueAreaAreThoseOfAProfileOfTheCounts) {
  ToolRunner tool;
  tool.Write("day.csv", "time,price,volume\n" + TickRows("2026-03-09", kDayOne));
  // The counts of day one by hand, one row per price (rows of volume 0 are
  // in the grid either way).
  const std::map<int, int> counts = {
      {95, 1},  {96, 1},  {97, 1},  {98, 1},  {99, 1},  {100, 2},
      {101, 2}, {102, 2}, {103, 3}, {104, 3}, {105, 1}, {106, 1},
      {107, 0}, {108, 0}, {109, 0}, {110, 1}, {111, 1}, {112, 1}};
  std::string byHand = "price,volume\n";
  for (const auto &[price, count] : counts) {
    byHand += std::to_string(price) + "," + std::to_string(count) + "\n";
  }
  tool.Write("counts.csv", byHand);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--value-area", "50"},
      {"--value-area", "90", "--two-row-steps"},
  };
  for (const auto &more : cases) {
    SCOPED_TRACE(more.empty() ? "default" : more[1]);
    const ToolRunner::Result tpoRun = tool.Run(Args(
        Args({"day.csv", "--profile", "tpo", "--format", "json"}, kDayOptions),
        more));
    const ToolRunner::Result volumeRun = tool.Run(
        Args({"counts.csv", "--tick-size", "1", "--ticks-per-row", "1",
              "--format", "json"},
             more));
    ASSERT_EQ(tpoRun.status, 0) << tpoRun.err;
    ASSERT_EQ(volumeRun.status, 0) << volumeRun.err;
    const json tpo = json::parse(tpoRun.out)[0]["tpo"];
    const json volume = json::parse(volumeRun.out);
    EXPECT_EQ(tpo["point_of_control"]["index"],
              volume["point_of_control"]["index"]);
    EXPECT_EQ(tpo["point_of_control"]["price"],
              volume["point_of_control"]["price"]);
    EXPECT_EQ(tpo["value_area"]["low"], volume["value_area"]["low"]);
    EXPECT_EQ(tpo["value_area"]["high"], volume["value_area"]["high"]);
    EXPECT_EQ(tpo["value_area"]["count"], volume["value_area"]["volume"]);
  }
}

// Bars shorter than the period make the periods their ticks would; a bar
// longer than the period is refused, naming both lengths, the bar length
// being the most common gap between bars.
TEST(TpoTool, BarsBuildPeriodsAndABarLongerThanThePeriodIsRefused) {
  ToolRunner tool;
  tool.Write("day.csv", "time,price,volume\n" + TickRows("2026-03-09", kDayOne));
  // Day one as 10-minute bars with the ticks' extremes.
  tool.Write("bars.csv", "time,high,low,close,volume\n"
                         "2026-03-09T09:00:00Z,100,100,100,1\n"
                         "2026-03-09T09:20:00Z,104,104,104,1\n"
                         "2026-03-09T09:30:00Z,106,102,102,2\n"
                         "2026-03-09T10:30:00Z,104,103,103,2\n"
                         "2026-03-09T11:00:00Z,112,110,112,2\n"
                         "2026-03-09T11:30:00Z,95,95,95,1\n"
                         "2026-03-09T11:50:00Z,101,101,101,1\n");
  const auto letters = [&](const std::string &file) {
    const ToolRunner::Result run = tool.Run(
        Args({file, "--profile", "tpo", "--format", "csv"}, kDayOptions));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> column;
    for (const auto &line : CsvLines(run.out)) {
      column.push_back(line.size() > 6 ? line[2] + ":" + line[6] : "?");
    }
    return column;
  };
  EXPECT_EQ(letters("bars.csv"), letters("day.csv"));

  tool.Write("hours.csv", "time,high,low,close,volume\n"
                          "2026-03-09T09:00:00Z,101,100,101,1\n"
                          "2026-03-09T12:00:00Z,104,101,103,1\n"
                          "2026-03-09T11:00:00Z,102,100,101,1\n");
  // Hourly bars with one stray bar a second after another: still hourly
  // bars, which 30-minute periods cannot hold.
  tool.Write("stray.csv", "time,high,low,close,volume\n"
                          "2026-03-09T09:00:00Z,101,100,101,1\n"
                          "2026-03-09T10:00:00Z,104,101,103,1\n"
                          "2026-03-09T10:00:01Z,103,102,103,1\n"
                          "2026-03-09T11:00:00Z,102,100,101,1\n"
                          "2026-03-09T12:00:00Z,102,101,101,1\n");
  for (const char *file : {"hours.csv", "stray.csv"}) {
    const ToolRunner::Result refused = tool.Run(
        Args({file, "--profile", "tpo", "--format", "csv"}, kDayOptions));
    EXPECT_EQ(refused.status, 4) << file;
    EXPECT_NE(refused.err.find(std::string(file) +
                               ": a bar of 1h is longer than the "
                               "period of 30m"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "") << file;
  }
  // The same bars fit periods of an hour, or of 90 minutes.
  for (const char *period : {"1h", "90m"}) {
    const ToolRunner::Result fits = tool.Run(Args(
        {"hours.csv", "--profile", "tpo", "--period", period}, kDayOptions));
    EXPECT_EQ(fits.status, 0) << period << ": " << fits.err;
  }
}

// The per-session split: the TPO CSV of a file of two instruments over two
// days, interleaved and out of time order, equals that of each (symbol,
// session)'s rows written to a file of its own.
TEST(TpoTool, PerSessionOutputEqualsTheFileSplitByHand) {
  struct Part {
    std::string m_symbol;
    std::string m_day;
    const std::vector<Tick> *m_pTicks;
  };
  const std::vector<Part> parts = {{"ES", "2026-03-09", &kDayOne},
                                   {"NQ", "2026-03-09", &kDayTwo},
                                   {"ES", "2026-03-10", &kDayTwo},
                                   {"NQ", "2026-03-10", &kDayOne}};
  std::vector<std::string> rows;
  for (const Part &part : parts) {
    std::istringstream in(TickRows(part.m_day, *part.m_pTicks, part.m_symbol));
    for (std::string line; std::getline(in, line);) {
      rows.push_back(line + "\n");
    }
  }
  // Interleaved and reversed: every row's time decides its session.
  std::reverse(rows.begin(), rows.end());
  std::string all = "time,symbol,price,volume\n";
  for (std::size_t i = 0; i < rows.size(); i += 2) {
    all += rows[i];
  }
  for (std::size_t i = 1; i < rows.size(); i += 2) {
    all += rows[i];
  }
  ToolRunner tool;
  tool.Write("all.csv", all);
  const ToolRunner::Result whole = tool.Run(
      Args({"all.csv", "--profile", "tpo", "--format", "csv"}, kDayOptions));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::string expected;
  for (const Part &part : parts) {
    tool.Write("part.csv",
               "time,price,volume\n" + TickRows(part.m_day, *part.m_pTicks));
    const ToolRunner::Result one = tool.Run(
        Args({"part.csv", "--profile", "tpo", "--format", "csv"}, kDayOptions));
    ASSERT_EQ(one.status, 0) << one.err;
    std::istringstream in(one.out);
    std::string line;
    std::getline(in, line);
    if (expected.empty()) {
      expected = line + "\n";
    }
    while (std::getline(in, line)) {
      // ",2026-03-09,..." becomes "ES,2026-03-09,...".
      expected += part.m_symbol + line + "\n";
    }
  }
  EXPECT_EQ(whole.out, expected);
}

// Without --session every row is one session whose periods lie on the
// clock, A at the earliest row's: rows out of order, and prices whose
// decimals refine the tick as they come, give the same profile.
TEST(TpoTool, OneSessionOfEveryRowWhateverTheOrderAndTheDecimals) {
  ToolRunner tool;
  tool.Write("sorted.csv", "time,price,volume\n"
                           "2026-03-09T09:05:00Z,10.0,1\n"
                           "2026-03-09T09:20:00Z,10.5,1\n"
                           "2026-03-09T09:40:00Z,10.2,1\n"
                           "2026-03-09T10:10:00Z,10.7,1\n");
  // The earliest row comes last (A moves back to it) and the first rows
  // are whole numbers (the tick refines from 1 to 0.1 after them).
  tool.Write("shuffled.csv", "time,price,volume\n"
                             "2026-03-09T10:10:00Z,10.7,1\n"
                             "2026-03-09T09:40:00Z,10.2,1\n"
                             "2026-03-09T09:20:00Z,10.5,1\n"
                             "2026-03-09T09:05:00Z,10,1\n");
  std::vector<std::string> outputs;
  for (const char *file : {"sorted.csv", "shuffled.csv"}) {
    const ToolRunner::Result run = tool.Run(
        {file, "--profile", "tpo", "--format", "csv", "--ticks-per-row", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    outputs.push_back(run.out);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  const auto lines = CsvLines(outputs[0]);
  // 10.0-10.5: A (09:00-09:30), 10.2 B, 10.7 C; 10.6 untouched.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1][2] + ":" + lines[1][6], "10.0:A");
  EXPECT_EQ(lines[3][2] + ":" + lines[3][6], "10.2:AB");
  EXPECT_EQ(lines[6][2] + ":" + lines[6][6], "10.5:A");
  EXPECT_EQ(lines[7][2] + ":" + lines[7][6], "10.6:");
  EXPECT_EQ(lines[8][2] + ":" + lines[8][6], "10.7:C");
  // The first row read is the latest: the open and close still go by time.
  EXPECT_EQ(lines[1][12], "1");
  EXPECT_EQ(lines[8][13], "1");

  const ToolRunner::Result json = tool.Run(
      {"shuffled.csv", "--profile", "tpo", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc[0]["session"]["start"], nullptr);
  EXPECT_EQ(doc[0]["tpo"]["periods_start"], "2026-03-09T09:00:00Z");
}

// 52 periods and more take the letters again with their round's number,
// and the table cuts a wide row at a whole letter with a mark, never
// wrapping it: every line fits the width.
TEST(TpoTool, PastFiftyTwoPeriodsAndRowsCutToTheWidth) {
  std::string csv = "time,price,volume\n";
  for (int nMinute = 0; nMinute < 70; ++nMinute) {
    // Every period trades 100 and 101; every third also 102.
    const std::string time = "2026-03-09T" +
                             std::string(nMinute < 60 ? "09:" : "10:") +
                             (nMinute % 60 < 10 ? "0" : "") +
                             std::to_string(nMinute % 60);
    csv += time + ":00Z,100,1\n" + time + ":30Z,101,1\n";
    if (nMinute % 3 == 0) {
      csv += time + ":40Z,102,1\n";
    }
  }
  ToolRunner tool;
  tool.Write("minutes.csv", csv);
  const std::vector<std::string> options = {
      "minutes.csv", "--profile", "tpo", "--period", "1m", "--session",
      "day", "--session-hours", "09:00-17:00", "--ticks-per-row", "1"};
  const ToolRunner::Result run = tool.Run(Args(options, {"--format", "json"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const json tpo = json::parse(run.out)[0]["tpo"];
  ASSERT_EQ(tpo["periods"].size(), 70u);
  EXPECT_EQ(tpo["periods"][25]["letter"], "Z");
  EXPECT_EQ(tpo["periods"][26]["letter"], "a");
  EXPECT_EQ(tpo["periods"][51]["letter"], "z");
  EXPECT_EQ(tpo["periods"][52]["letter"], "A2");
  EXPECT_EQ(tpo["periods"][69]["letter"], "R2");
  const std::string full = tpo["rows"][0]["letters"];
  const std::vector<std::string> tokens = Tokens(full);
  ASSERT_EQ(tokens.size(), 70u);
  EXPECT_EQ(tokens[52], "A2");
  EXPECT_EQ(tpo["rows"][2]["count"], 24);

  for (int nWidth : {50, 70, 80, 120, 200}) {
    SCOPED_TRACE(nWidth);
    const ToolRunner::Result table = tool.Run(
        Args(options, {"--width", std::to_string(nWidth)}));
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream in(table.out);
    bool bCut = false;
    bool bRows = true; // the rows come first, up to an empty line
    for (std::string line; std::getline(in, line);) {
      bRows = bRows && !line.empty();
      std::size_t nColumns = 0;
      for (unsigned char c : line) {
        nColumns += (c & 0xC0) != 0x80 ? 1 : 0;
      }
      // The rows fit any width; the summary's lines fit 80 columns.
      if (bRows || nWidth >= 80) {
        EXPECT_LE(nColumns, static_cast<std::size_t>(nWidth)) << line;
      }
      // The row of 100: its letters, or a cut of them at a token's end.
      if (!bRows || line.find(" 100 ") == std::string::npos) {
        continue;
      }
      const std::string letters = line.substr(line.rfind(' ') + 1);
      if (letters == full) {
        continue;
      }
      bCut = true;
      const std::string mark = "»";
      ASSERT_GT(letters.size(), mark.size());
      ASSERT_EQ(letters.substr(letters.size() - mark.size()), mark);
      const std::string kept = letters.substr(0, letters.size() - mark.size());
      EXPECT_EQ(full.compare(0, kept.size(), kept), 0);
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(full[kept.size()])))
          << "cut inside a token: " << kept;
    }
    EXPECT_EQ(bCut, nWidth < 200);
  }
}

// Options that cannot go with a TPO profile, and a file without times.
TEST(TpoTool, RefusedOptions) {
  ToolRunner tool;
  tool.Write("day.csv", "time,price,volume\n" + TickRows("2026-03-09", kDayOne));
  tool.Write("ticks.csv", "price,volume\n1,2\n");
  struct Case {
    std::vector<std::string> m_args;
    int m_nStatus;
    const char *m_message;
  };
  const std::vector<Case> cases = {
      {{"day.csv", "--period", "1h"}, 2, "--period is for --profile tpo"},
      {{"day.csv", "--initial-balance", "3"},
       2,
       "--initial-balance is for --profile tpo"},
      {{"day.csv", "--profile", "tpo", "--period", "bar"},
       2,
       "not bar"},
      {{"day.csv", "--profile", "tpo", "--period", "0m"}, 2, "--period: "},
      {{"day.csv", "--profile", "tpo", "--developing", "1h"},
       2,
       "--developing and --profile tpo"},
      {{"day.csv", "--profile", "tpo", "--composite", "--session", "day"},
       2,
       "--composite and --profile tpo"},
      {{"day.csv", "--profile", "tpo", "--fold", "5"}, 2, "--fold and"},
      {{"day.csv", "--profile", "tpo", "--save", "x.vpp"}, 2, "--save and"},
      {{"day.csv", "--profile", "tpo", "--load", "x.vpp"}, 2, "--load and"},
      {{"ticks.csv", "--profile", "tpo"},
       4,
       "ticks.csv: --profile tpo needs a time column"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_args.back());
    const ToolRunner::Result run = tool.Run(c.m_args);
    EXPECT_EQ(run.status, c.m_nStatus) << run.err;
    EXPECT_NE(run.err.find(c.m_message), std::string::npos) << run.err;
  }
}

} // namespace

namespace {

std::size_t Occurrences(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The SVG draws every TPO of both days as a letter, the initial balance's
// own in its colour, a bar per initial balance and per single print, and an
// outline per point of control; it is well-formed XML.
TEST(TpoTool, SvgDrawsEveryLetterAndTheMarks) {
  ToolRunner tool;
  tool.Write("days.csv", "time,price,volume\n" +
                             TickRows("2026-03-09", kDayOne) +
                             TickRows("2026-03-10", kDayTwo));
  const ToolRunner::Result run = tool.Run(Args(
      {"days.csv", "--profile", "tpo", "--svg", "days.svg"}, kDayOptions));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = tool.Read("days.svg");
  // The rows' letters: one text per row that any period reached, the
  // initial balance's in a span of its colour first.
  std::size_t nLetters = 0;
  std::size_t nBalance = 0;
  std::size_t nRows = 0;
  const std::string open = "font-family=\"monospace\" fill=\"#333333\">";
  const std::string span = "<tspan fill=\"#2e8b57\">";
  for (std::size_t at = svg.find(open); at != std::string::npos;
       at = svg.find(open, at + 1)) {
    ++nRows;
    std::string text = svg.substr(at + open.size(),
                                  svg.find("</text>", at) - at - open.size());
    if (text.compare(0, span.size(), span) == 0) {
      const std::size_t nEnd = text.find("</tspan>");
      nBalance += Tokens(text.substr(span.size(), nEnd - span.size())).size();
      text.erase(0, nEnd + 8);
    }
    nLetters += Tokens(text).size();
  }
  // Day one has 15 rows with TPOs, 22 of them, 10 of A and B; day two 4
  // rows, 7 TPOs, all of A and B.
  EXPECT_EQ(nRows, 15u + 4u);
  EXPECT_EQ(nBalance, 10u + 7u);
  EXPECT_EQ(nLetters + nBalance, 22u + 7u);
  // Two initial balances and one single print (day one's 105-106).
  EXPECT_EQ(Occurrences(svg, "width=\"4\" height=\"") , 3u);
  EXPECT_EQ(Occurrences(svg, "fill=\"#c2185b\""), 1u);
  EXPECT_EQ(Occurrences(svg, "stroke=\"#e8772e\""), 2u);
  EXPECT_NE(svg.find(">2026-03-10</text>"), std::string::npos);
  VOLPROFILE_SKIP_WITHOUT_PROGRAM("xmllint");
  const std::string check =
      "xmllint --noout '" + tool.Path("days.svg") + "' 2>/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

} // namespace
