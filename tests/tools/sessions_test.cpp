// Profiles per session and instrument, time windows, saved sessions,
// developing levels and naked points of control, run through the tool and
// through its library.
#include "tool_runner.h"

#include "failure.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "session_profiles.h"
#include "time_router.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using namespace volprofile::cli;

namespace {

// A row of a test file, with the session (and symbol) it must land in
// written by hand.
struct Row {
  std::string m_time;
  std::string m_symbol;
  std::string m_price;
  std::string m_volume;
  std::string m_session; // the session's name the row belongs to
};

std::string Csv(const std::vector<Row> &rows, bool bSymbol) {
  std::string text =
      bSymbol ? "time,symbol,price,volume\n" : "time,price,volume\n";
  for (const Row &row : rows) {
    text += row.m_time + "," + (bSymbol ? row.m_symbol + "," : "") +
            row.m_price + "," + row.m_volume + "\n";
  }
  return text;
}

// Two days of two instruments, written out of time order and interleaved:
// sessions come from each row's time, not from where it stands.
std::vector<Row> TwoDaysTwoSymbols() {
  return {
      {"2026-03-10T15:00:00Z", "ES", "5010.25", "4", "2026-03-10"},
      {"2026-03-09T14:30:00Z", "NQ", "18000.50", "2", "2026-03-09"},
      {"2026-03-09T14:31:00Z", "ES", "5000.00", "10", "2026-03-09"},
      {"2026-03-10T09:00:00Z", "NQ", "18100.00", "6", "2026-03-10"},
      {"2026-03-09T23:59:59.999999999Z", "ES", "5001.50", "3", "2026-03-09"},
      {"2026-03-10T00:00:00Z", "ES", "5009.75", "8", "2026-03-10"},
      {"2026-03-09T10:00:00Z", "ES", "5000.25", "7", "2026-03-09"},
      {"2026-03-10T21:00:00Z", "NQ", "18099.25", "1", "2026-03-10"},
      {"2026-03-09T12:00:00Z", "NQ", "18001.00", "9", "2026-03-09"},
      {"2026-03-10T03:00:00Z", "ES", "5010.25", "5", "2026-03-10"},
  };
}

// The per-session CSV equals the tool's plain CSV of each session's rows
// written to a file of their own, with the symbol and session in front.
TEST(Sessions, PerSessionCsvEqualsTheFileSplitByHand) {
  struct Case {
    const char *m_name;
    bool m_bSymbols;
    std::vector<std::string> m_options;
  };
  const std::vector<Case> cases = {
      {"one instrument", false, {"--ticks-per-row", "2"}},
      {"two symbols interleaved", true, {"--ticks-per-row", "3"}},
      {"one symbol kept", true, {"--symbol", "NQ", "--ticks-per-row", "1"}},
      // Each session on the height a file of its rows alone gets.
      {"each session its own height", true, {"--symbol", "ES", "--rows", "3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_name);
    std::vector<Row> rows = TwoDaysTwoSymbols();
    if (!c.m_bSymbols) {
      rows.erase(
          std::remove_if(rows.begin(), rows.end(),
                         [](const Row &row) { return row.m_symbol != "ES"; }),
          rows.end());
    }
    ToolRunner tool;
    tool.Write("all.csv", Csv(rows, c.m_bSymbols));
    std::vector<std::string> args = {"all.csv",     "--session", "day",
                                     "--tick-size", "0.25",      "--format",
                                     "csv"};
    args.insert(args.end(), c.m_options.begin(), c.m_options.end());
    const ToolRunner::Result whole = tool.Run(args);
    ASSERT_EQ(whole.status, 0) << whole.err;

    // The parts, by hand: in time order of sessions, then symbol.
    std::map<std::pair<std::string, std::string>, std::vector<Row>> parts;
    for (const Row &row : rows) {
      if (c.m_options[0] == "--symbol" && row.m_symbol != c.m_options[1]) {
        continue;
      }
      parts[{row.m_session, c.m_bSymbols ? row.m_symbol : ""}].push_back(row);
    }
    std::string expected = "symbol,session,price,high,low,volume,"
                           "point_of_control,value_area,row_height\n";
    for (const auto &[key, part] : parts) {
      tool.Write("part.csv", Csv(part, false));
      std::vector<std::string> partArgs = {"part.csv", "--tick-size", "0.25",
                                           "--format", "csv"};
      partArgs.insert(partArgs.end(), c.m_options.end() - 2, c.m_options.end());
      const ToolRunner::Result one = tool.Run(partArgs);
      ASSERT_EQ(one.status, 0) << one.err;
      std::size_t nAt = one.out.find('\n') + 1;
      while (nAt < one.out.size()) {
        const std::size_t nEnd = one.out.find('\n', nAt);
        // The session's row height last: the part's rows' high less low,
        // and a tick.
        const std::string line = one.out.substr(nAt, nEnd - nAt);
        const std::size_t nHigh = line.find(',') + 1;
        const std::size_t nLow = line.find(',', nHigh) + 1;
        const double dHeight = std::stod(line.substr(nHigh)) -
                               std::stod(line.substr(nLow)) + 0.25;
        expected += key.second + "," + key.first + "," + line + "," +
                    fmt::format("{:.2f}", dHeight) + "\n";
        nAt = nEnd + 1;
      }
    }
    EXPECT_EQ(whole.out, expected);
  }
}

// With a side column each session keeps its own order flow: the sessions'
// CSV, with its buying, selling, unknown, delta, imbalance and volume node
// columns, is that of each session's rows read alone, at any thread count.
TEST(Sessions, OrderFlowPerSessionEqualsTheFileSplitByHand) {
  const std::vector<Row> rows = TwoDaysTwoSymbols();
  const char *const sides[] = {"B", "S", "N", "S", "B", "B", "S", "S"};
  // Each row with its side, in the whole file and in its session's part.
  std::string all = "time,symbol,price,volume,side\n";
  std::map<std::pair<std::string, std::string>, std::string> parts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row &row = rows[i];
    const std::string line = row.m_time + "," + row.m_symbol + "," +
                             row.m_price + "," + row.m_volume + "," +
                             sides[i % 8] + "\n";
    all += line;
    std::string &part = parts[{row.m_session, row.m_symbol}];
    if (part.empty()) {
      part = "time,price,volume,side\n";
    }
    part += row.m_time + "," + row.m_price + "," + row.m_volume + "," +
            sides[i % 8] + "\n";
  }
  ToolRunner tool;
  tool.Write("all.csv", all);
  std::string expected;
  for (const auto &[key, part] : parts) {
    tool.Write("part.csv", part);
    const ToolRunner::Result one = tool.Run(
        {"part.csv", "--tick-size", "0.25", "--ticks-per-row", "1",
         "--format", "csv"});
    ASSERT_EQ(one.status, 0) << one.err;
    std::size_t nAt = one.out.find('\n') + 1;
    while (nAt < one.out.size()) {
      const std::size_t nEnd = one.out.find('\n', nAt);
      expected += key.second + "," + key.first + "," +
                  one.out.substr(nAt, nEnd - nAt) + ",0.25\n";
      nAt = nEnd + 1;
    }
  }
  for (const char *threads : {"1", "3"}) {
    const ToolRunner::Result whole =
        tool.Run({"all.csv", "--session", "day", "--tick-size", "0.25",
                  "--ticks-per-row", "1", "--format", "csv", "-j", threads});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::size_t nHeader = whole.out.find('\n');
    EXPECT_EQ(whole.out.substr(0, nHeader),
              "symbol,session,price,high,low,volume,point_of_control,"
              "value_area,buying,selling,unknown,delta,buying_imbalance,"
              "selling_imbalance,volume_node,row_height");
    EXPECT_EQ(whole.out.substr(nHeader + 1), expected) << threads;
  }
  // --composite of every session merges their sides too: the plain run's
  // order flow.
  std::string one = "time,price,volume,side\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    one += rows[i].m_time + "," + rows[i].m_price + "," + rows[i].m_volume +
           "," + sides[i % 8] + "\n";
  }
  tool.Write("one.csv", one);
  const ToolRunner::Result plain =
      tool.Run({"one.csv", "--tick-size", "0.25", "--format", "csv"});
  const ToolRunner::Result composite =
      tool.Run({"one.csv", "--tick-size", "0.25", "--format", "csv",
                "--session", "day", "--composite"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find(",buying,"), std::string::npos);
  EXPECT_EQ(composite.out, plain.out) << composite.err;
}

// Each session's volume nodes are found by the run's rule, as one
// profile's are (they once kept the default rule whatever was asked).
TEST(Sessions, VolumeNodesFollowTheRunsRule) {
  ToolRunner tool;
  tool.Write("in.csv", Csv(TwoDaysTwoSymbols(), true));
  const ToolRunner::Result result =
      tool.Run({"in.csv", "--session", "day", "--format", "json",
                "--node-smoothing", "1", "--node-prominence", "25"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json doc = json::parse(result.out);
  ASSERT_EQ(doc.size(), 4u);
  for (const json &session : doc) {
    EXPECT_EQ(session.at("profile").at("volume_node_rule"),
              json::parse(R"({"smoothing_rows": 1,
                              "prominence_percent": 25})"));
  }
}

// The same rows in any order give the same sessions, open and close by time.
TEST(Sessions, RowsOutOfTimeOrderLandInTheirSessions) {
  std::vector<Row> rows = TwoDaysTwoSymbols();
  ToolRunner tool;
  tool.Write("shuffled.csv", Csv(rows, true));
  std::sort(rows.begin(), rows.end(),
            [](const Row &a, const Row &b) { return a.m_time < b.m_time; });
  tool.Write("sorted.csv", Csv(rows, true));
  const std::vector<std::string> options = {"--session", "day", "--format",
                                            "json"};
  std::vector<std::string> a = {"shuffled.csv"};
  std::vector<std::string> b = {"sorted.csv"};
  a.insert(a.end(), options.begin(), options.end());
  b.insert(b.end(), options.begin(), options.end());
  const ToolRunner::Result shuffled = tool.Run(a);
  const ToolRunner::Result sorted = tool.Run(b);
  ASSERT_EQ(shuffled.status, 0) << shuffled.err;
  ASSERT_EQ(sorted.status, 0) << sorted.err;
  json first = json::parse(shuffled.out);
  json second = json::parse(sorted.out);
  // The titles name the files.
  for (json *doc : {&first, &second}) {
    for (json &session : *doc) {
      session["profile"].erase("title");
    }
  }
  EXPECT_EQ(first, second);
  ASSERT_EQ(first.size(), 4u);
  // Time order, then symbol.
  const std::vector<std::pair<std::string, std::string>> order = {
      {"2026-03-09", "ES"},
      {"2026-03-09", "NQ"},
      {"2026-03-10", "ES"},
      {"2026-03-10", "NQ"}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(first[i]["session"]["name"], order[i].first);
    EXPECT_EQ(first[i]["symbol"], order[i].second);
  }
  // ES on the 9th: first by time 10:00 (5000.25), last 23:59:59.999999999.
  const json &es = first[0];
  EXPECT_EQ(es["session"]["start"], "2026-03-09T00:00:00Z");
  EXPECT_EQ(es["session"]["end"], "2026-03-10T00:00:00Z");
  EXPECT_EQ(es["ohlc"]["open"].get<double>(), 5000.25);
  EXPECT_EQ(es["ohlc"]["close"].get<double>(), 5001.5);
  EXPECT_EQ(es["ohlc"]["high"].get<double>(), 5001.5);
  EXPECT_EQ(es["ohlc"]["low"].get<double>(), 5000.0);
  EXPECT_EQ(es["profile"]["total_volume"].get<double>(), 20);
}

// --from is kept, --to is not, in the zone of the rows; with --session none
// the window still makes one profile.
TEST(Sessions, WindowEdges) {
  const std::string csv = "time,price,volume\n"
                          "2026-03-09 09:29:59.999,10,1\n"
                          "2026-03-09 09:30:00,11,2\n"
                          "2026-03-09 15:59:59.999999999,12,4\n"
                          "2026-03-09 16:00:00,13,8\n";
  struct Case {
    std::string m_from;
    std::string m_to;
    double m_dVolume;
  };
  const std::vector<Case> cases = {
      {"2026-03-09 09:30", "2026-03-09 16:00", 6},
      {"2026-03-09 09:29:59.999", "", 15},
      {"", "2026-03-09 09:30:00.000000001", 3},
      {"2026-03-09T13:30:00Z", "", 14}, // an offset given wins over --tz
      {"2026-03-09", "2026-03-10", 15},
  };
  ToolRunner tool;
  tool.Write("day.csv", csv);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_from + " to " + c.m_to);
    std::vector<std::string> args = {"day.csv", "--tz", "America/New_York",
                                     "--format", "json"};
    if (!c.m_from.empty()) {
      args.insert(args.end(), {"--from", c.m_from});
    }
    if (!c.m_to.empty()) {
      args.insert(args.end(), {"--to", c.m_to});
    }
    const ToolRunner::Result result = tool.Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const json doc = json::parse(result.out);
    ASSERT_TRUE(doc.is_object()); // one profile, as without a window
    EXPECT_EQ(doc["total_volume"].get<double>(), c.m_dVolume);
  }
  // Rows read and none in the window: said so, not called an empty input.
  const ToolRunner::Result empty =
      tool.Run({"day.csv", "--from", "2026-03-10"});
  EXPECT_EQ(empty.status, 4);
  EXPECT_NE(empty.err.find("no rows in the time window"), std::string::npos)
      << empty.err;
}

// A session starting at 17:00 stays at 17:00 wall time across both
// daylight-saving changes, and is named by the day it ends.
TEST(Sessions, SeventeenHundredStartAcrossDaylightSaving) {
  struct Case {
    const char *m_time; // New York wall clock
    const char *m_name;
    const char *m_start;
    const char *m_end;
  };
  const std::vector<Case> cases = {
      // Clocks go forward on Sunday 2026-03-08: a 23-hour session.
      {"2026-03-07 17:00:00", "2026-03-08", "2026-03-07T22:00:00Z",
       "2026-03-08T21:00:00Z"},
      {"2026-03-08 16:59:59", "2026-03-08", "2026-03-07T22:00:00Z",
       "2026-03-08T21:00:00Z"},
      {"2026-03-08 17:00:00", "2026-03-09", "2026-03-08T21:00:00Z",
       "2026-03-09T21:00:00Z"},
      // Back on Sunday 2026-11-01: a 25-hour session.
      {"2026-10-31 17:00:00", "2026-11-01", "2026-10-31T21:00:00Z",
       "2026-11-01T22:00:00Z"},
      {"2026-11-01 01:30:00", "2026-11-01", "2026-10-31T21:00:00Z",
       "2026-11-01T22:00:00Z"},
      {"2026-11-01 17:00:00", "2026-11-02", "2026-11-01T22:00:00Z",
       "2026-11-02T22:00:00Z"},
  };
  ToolRunner tool;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_time);
    tool.Write("one.csv",
               std::string("time,price,volume\n") + c.m_time + ",100,1\n");
    const ToolRunner::Result result =
        tool.Run({"one.csv", "--tz", "America/New_York", "--session", "day",
                  "--session-start", "17:00", "--format", "json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json doc = json::parse(result.out);
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0]["session"]["name"], c.m_name);
    EXPECT_EQ(doc[0]["session"]["start"], c.m_start);
    EXPECT_EQ(doc[0]["session"]["end"], c.m_end);
  }
}

// The last instant (an epoch of 2^63 - 1 ns) is in its session as in no
// session, and the steps of rows before 1970 without sessions are laid from
// 1970 backwards, in order.
TEST(Sessions, TheEndsOfTime) {
  ToolRunner tool;
  tool.Write("last.csv", "time,price,volume\n9223372036854775807,7,3\n");
  for (const char *kind : {"none", "day", "week", "month"}) {
    SCOPED_TRACE(kind);
    const ToolRunner::Result result =
        tool.Run({"last.csv", "--epoch-unit", "ns", "--session", kind,
                  "--session-tz", "America/New_York", "--format", "json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json doc = json::parse(result.out);
    const json &profile = doc.is_array() ? doc[0]["profile"] : doc;
    EXPECT_EQ(profile["total_volume"].get<double>(), 3);
  }
  tool.Write("old.csv", "time,price,volume\n1969-12-31T23:59:58Z,1,1\n"
                        "1969-12-31T23:59:59Z,2,1\n1970-01-01T00:00:00Z,3,1\n");
  const ToolRunner::Result steps =
      tool.Run({"old.csv", "--developing", "1s", "--format", "csv"});
  ASSERT_EQ(steps.status, 0) << steps.err;
  std::vector<std::string> ends;
  std::istringstream lines(steps.out);
  std::string line;
  std::getline(lines, line); // the header
  while (std::getline(lines, line)) {
    ends.push_back(line.substr(2, line.find(',', 2) - 2));
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"1969-12-31T23:59:59Z",
                                            "1970-01-01T00:00:00Z",
                                            "1970-01-01T00:00:01Z"}))
      << steps.out;
}

// Hand-made sessions: which points of control stay naked, and until when.
TEST(Sessions, NakedPointsOfControl) {
  // Day 1: POC 100, range 99-101. Day 2: POC 103, range 102-104. Day 3:
  // range 100.5-103.5 reaches 103 but not 100; POC 101. Day 4: range 95-96
  // reaches nothing; POC 95.
  const std::string csv = "time,price,volume\n"
                          "2026-03-09 10:00,99,1\n"
                          "2026-03-09 11:00,100,5\n"
                          "2026-03-09 12:00,101,1\n"
                          "2026-03-10 10:00,102,1\n"
                          "2026-03-10 11:00,103,5\n"
                          "2026-03-10 12:00,104,1\n"
                          "2026-03-11 10:00,100.5,1\n"
                          "2026-03-11 11:00,101,5\n"
                          "2026-03-11 12:00,103.5,1\n"
                          "2026-03-12 10:00,95,5\n"
                          "2026-03-12 11:00,96,1\n";
  ToolRunner tool;
  tool.Write("days.csv", csv);
  const ToolRunner::Result result =
      tool.Run({"days.csv", "--session", "day", "--ticks-per-row", "1",
                "--format", "json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json doc = json::parse(result.out);
  ASSERT_EQ(doc.size(), 4u);
  const auto naked = [&](std::size_t i) {
    std::vector<std::pair<double, std::string>> points;
    for (const json &point : doc[i]["naked_points_of_control"]) {
      points.emplace_back(point["price"].get<double>(),
                          point["session"].get<std::string>());
    }
    return points;
  };
  using Points = std::vector<std::pair<double, std::string>>;
  EXPECT_EQ(naked(0), Points{});
  EXPECT_EQ(naked(1), (Points{{100, "2026-03-09"}}));
  EXPECT_EQ(naked(2), (Points{{100, "2026-03-09"}}));
  EXPECT_EQ(naked(3), (Points{{100, "2026-03-09"}, {101, "2026-03-11"}}));
  EXPECT_TRUE(doc[0]["point_of_control_reached_by"].is_null());
  EXPECT_EQ(doc[1]["point_of_control_reached_by"], "2026-03-11");
  EXPECT_TRUE(doc[2]["point_of_control_reached_by"].is_null());

  // The table marks them in each session's summary; --last keeps the
  // earlier sessions' naked points.
  const ToolRunner::Result table =
      tool.Run({"days.csv", "--session", "day", "--ticks-per-row", "1",
                "--last", "1", "--width", "60"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.find("== 2026-03-11 =="), std::string::npos);
  EXPECT_NE(table.out.find("== 2026-03-12 =="), std::string::npos);
  EXPECT_NE(table.out.find("naked POCs        100.0 (from 2026-03-09), 101.0 "
                           "(from 2026-03-11)"),
            std::string::npos)
      << table.out;

  // The picture: a column per session, and a ray labelled at the right edge
  // for each point of control still naked (day 4's, the last, has no later
  // session to be naked against).
  const ToolRunner::Result picture =
      tool.Run({"days.csv", "--session", "day", "--ticks-per-row", "1", "--svg",
                "days.svg"});
  ASSERT_EQ(picture.status, 0) << picture.err;
  const std::string svg = tool.Read("days.svg");
  for (const char *day :
       {">2026-03-09<", ">2026-03-10<", ">2026-03-11<", ">2026-03-12<"}) {
    EXPECT_NE(svg.find(day), std::string::npos) << day;
  }
  EXPECT_NE(svg.find(">naked POC 100.0<"), std::string::npos);
  EXPECT_NE(svg.find(">naked POC 101.0<"), std::string::npos);
  EXPECT_EQ(svg.find(">naked POC 103.0<"), std::string::npos);
  EXPECT_EQ(svg.find(">naked POC 95.0<"), std::string::npos);

  // The report page carries the same array of sessions.
  ASSERT_EQ(tool.Run({"days.csv", "--session", "day", "--html", "days.html",
                      "-o", "/dev/null"})
                .status,
            0);
  const std::string html = tool.Read("days.html");
  EXPECT_NE(html.find("naked_points_of_control"), std::string::npos);
  EXPECT_NE(html.find("2026-03-12"), std::string::npos);
}

// The developing levels at each step's end equal the tool's own plain
// profile of the rows before that end (--to), built from scratch.
TEST(Sessions, DevelopingLevelsEqualProfilesOfEachPrefix) {
  std::mt19937 random(15);
  std::string csv = "time,price,volume\n";
  int nPrice = 1000;
  for (int i = 0; i < 150; ++i) {
    nPrice += static_cast<int>(random() % 7) - 3;
    char text[96];
    std::snprintf(text, sizeof text, "2026-03-09 %02d:%02d:%02d,%d.%02d,%u\n",
                  9 + i / 60, i % 60, static_cast<int>(random() % 60),
                  nPrice / 100, nPrice % 100,
                  static_cast<unsigned>(random() % 50 + 1));
    csv += text;
  }
  ToolRunner tool;
  tool.Write("ticks.csv", csv);
  for (const char *step : {"30m", "7m", "bar"}) {
    SCOPED_TRACE(step);
    const ToolRunner::Result series =
        tool.Run({"ticks.csv", "--tick-size", "0.01", "--developing", step,
                  "--format", "json"});
    ASSERT_EQ(series.status, 0) << series.err;
    const json points = json::parse(series.out)[0]["developing"];
    ASSERT_GT(points.size(), 2u);
    for (std::size_t i = 0; i < points.size(); i += step[0] == 'b' ? 37 : 1) {
      const json &point = points[i];
      std::string to = point["end"].get<std::string>();
      if (step[0] == 'b') {
        // A bar's point stands at the bar's own time: the prefix is the rows
        // up to and including it.
        to.insert(to.size() - 1, ".000000001");
      }
      const ToolRunner::Result prefix =
          tool.Run({"ticks.csv", "--tick-size", "0.01", "--ticks-per-row", "1",
                    "--to", to, "--format", "json"});
      ASSERT_EQ(prefix.status, 0) << prefix.err;
      const json plain = json::parse(prefix.out);
      EXPECT_EQ(point["point_of_control"], plain["point_of_control"]["price"])
          << to;
      EXPECT_EQ(point["value_area_low"], plain["value_area"]["low"]) << to;
      EXPECT_EQ(point["value_area_high"], plain["value_area"]["high"]) << to;
    }
  }
  // Rows out of time order go to the steps of their own times: the rows
  // shuffled give the same series as in time order (steps of a length of
  // time; `bar` refuses them, as its steps are the rows themselves).
  std::vector<std::string> rows;
  for (std::size_t nStart = csv.find('\n') + 1; nStart < csv.size();) {
    const std::size_t nEnd = csv.find('\n', nStart) + 1;
    rows.push_back(csv.substr(nStart, nEnd - nStart));
    nStart = nEnd;
  }
  std::shuffle(rows.begin(), rows.end(), random);
  std::string shuffled = "time,price,volume\n";
  for (const std::string &row : rows) {
    shuffled += row;
  }
  tool.Write("shuffled.csv", shuffled);
  for (const char *step : {"30m", "7m"}) {
    const ToolRunner::Result ordered = tool.Run(
        {"ticks.csv", "--tick-size", "0.01", "--developing", step, "--format",
         "csv"});
    const ToolRunner::Result mixed = tool.Run(
        {"shuffled.csv", "--tick-size", "0.01", "--developing", step,
         "--format", "csv"});
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(mixed.out, ordered.out) << step;
  }
  // Prices that become finer part way (whole ones first): every step's
  // levels are on the rows of the final unit, as with that --tick-size,
  // not on the coarser rows of the unit at the time.
  std::string coarseFirst = "time,price,volume\n";
  int nQuarters = 400;
  for (int i = 0; i < 120; ++i) {
    nQuarters += static_cast<int>(random() % 9) - 4;
    coarseFirst += fmt::format("2026-03-09 {:02}:{:02}:00,{},{}\n", 9 + i / 60,
                               i % 60,
                               i < 60 ? fmt::format("{}", nQuarters / 4)
                                      : fmt::format("{:.2f}", nQuarters / 4.0),
                               1 + random() % 9);
  }
  tool.Write("coarse_first.csv", coarseFirst);
  const ToolRunner::Result free = tool.Run(
      {"coarse_first.csv", "--developing", "10m", "--format", "csv"});
  const ToolRunner::Result fixed =
      tool.Run({"coarse_first.csv", "--developing", "10m", "--tick-size",
                "0.01", "--format", "csv"});
  ASSERT_EQ(free.status, 0) << free.err;
  EXPECT_EQ(free.out, fixed.out);
  const ToolRunner::Result bar = tool.Run(
      {"shuffled.csv", "--tick-size", "0.01", "--developing", "bar"});
  EXPECT_EQ(bar.status, 4);
  EXPECT_NE(bar.err.find("--developing bar needs each session's rows in time "
                         "order"),
            std::string::npos)
      << bar.err;
}

// --save of sessions and --load give back the same sessions; old saved
// profiles still load as one.
TEST(Sessions, SavedSessionsRoundTrip) {
  ToolRunner tool;
  tool.Write("all.csv", Csv(TwoDaysTwoSymbols(), true));
  const ToolRunner::Result direct =
      tool.Run({"all.csv", "--session", "day", "--format", "json", "--save",
                "days.vpf", "--tick-size", "0.25"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  const ToolRunner::Result loaded = tool.Run(
      {"--load", "days.vpf", "--format", "json", "--tick-size", "0.25"});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  json a = json::parse(direct.out);
  json b = json::parse(loaded.out);
  for (json *doc : {&a, &b}) {
    for (json &session : *doc) {
      session["profile"].erase("title");
    }
  }
  EXPECT_EQ(a, b);

  // A damaged byte is caught by the checksum.
  std::string bytes = tool.Read("days.vpf");
  bytes[bytes.size() / 2] ^= 0x10;
  tool.Write("bad.vpf", bytes);
  const ToolRunner::Result bad = tool.Run({"--load", "bad.vpf"});
  EXPECT_EQ(bad.status, 5);
  EXPECT_NE(bad.err.find("damaged saved profile"), std::string::npos);

  // --composite merges the loaded sessions into the one profile the plain
  // run makes of the same rows (without the symbols it would keep apart).
  const ToolRunner::Result composite =
      tool.Run({"--load", "days.vpf", "--composite", "--format", "csv",
                "--tick-size", "0.25"});
  tool.Write("plain.csv", Csv(TwoDaysTwoSymbols(), false));
  const ToolRunner::Result plain =
      tool.Run({"plain.csv", "--format", "csv", "--tick-size", "0.25"});
  ASSERT_EQ(composite.status, 0) << composite.err;
  EXPECT_EQ(composite.out, plain.out);

  // A profile saved without sessions loads as one, as before.
  const ToolRunner::Result old =
      tool.Run({"plain.csv", "--save", "plain.vpf", "--format", "csv"});
  ASSERT_EQ(old.status, 0);
  EXPECT_EQ(tool.Run({"--load", "plain.vpf", "--format", "csv"}).out, old.out);
}

TEST(Sessions, MessagesOfTime) {
  struct Case {
    std::string m_csv;
    std::vector<std::string> m_args;
    int m_nStatus;
    std::string m_message;
  };
  const std::vector<Case> cases = {
      {"price,volume\n1,1\n",
       {"--session", "day"},
       4,
       "volprofile: in.csv: --session needs a time column, and the header "
       "has none"},
      {"time,price,volume\n2026-03-09,1,1\nyesterday,2,1\n",
       {"--session", "day"},
       4,
       "volprofile: in.csv:3:1: cannot read \"yesterday\""},
      {"price,volume\n1,1\n", {"--symbol", "ES"}, 4, "--symbol needs a symbol"},
      // Valid times beyond the range of instants are out of range, not
      // unreadable.
      {"time,price,volume\n1500-01-01T00:00:00Z,1,1\n",
       {"--session", "day"},
       4,
       "in.csv:2:1: time \"1500-01-01T00:00:00Z\" is out of range (years "
       "1678 to 2261)"},
      {"time,price,volume\n2026-03-09,1,1\n",
       {"--from", "2300-06-01"},
       2,
       "time \"2300-06-01\" is out of range"},
      {"time,price,volume\n2026-03-09,1,1\n",
       {"--session", "day", "--tz", "Mars/Olympus"},
       2,
       "Mars/Olympus"},
      {"time,price,volume\n2026-03-09 10:00,1,1\n2026-03-09 09:00,1,1\n",
       {"--developing", "bar"},
       4,
       "in.csv:3:1: the time is before the previous row's of its session"},
      // Folded rows are of unequal height: the developing levels take rows
      // of one tick, too many over this range.
      {"time,price,volume\n2026-03-09 10:00,1,1\n2026-03-09 10:01,90000000,1\n",
       {"--developing", "1m", "--fold", "5"},
       4,
       "would number more than 1000000"},
  };
  // A symbol's control bytes reach the table escaped, the CSV quoted.
  {
    ToolRunner tool;
    tool.Write("sym.csv", "symbol,price,volume\n\"E\x1b[2J,S\",5,1\n");
    const ToolRunner::Result table = tool.Run({"sym.csv", "--width", "40"});
    EXPECT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("== E\\x1b[2J,S all rows =="), std::string::npos)
        << table.out;
    const ToolRunner::Result csv = tool.Run({"sym.csv", "--format", "csv"});
    EXPECT_NE(csv.out.find("\n\"E\x1b[2J,S\",,5,5,5,1,1,1,1\n"),
              std::string::npos)
        << csv.out;
  }
  // Instruments from a pipe: the rows are replayed to the plain reader,
  // which keeps each instrument apart, as from a file.
  {
    ToolRunner tool;
    const std::string two = "symbol,time,price,volume\n"
                            "ES,2026-03-09 10:00,5,1\n"
                            "NQ,2026-03-09 10:00,7,2\n";
    const std::string expected =
        "symbol,session,price,high,low,volume,point_of_control,value_area,"
        "row_height\nES,,5,5,5,1,1,1,1\nNQ,,7,7,7,2,1,1,1\n";
    const ToolRunner::Result redirected =
        tool.Run({"-", "--format", "csv"}, two);
    EXPECT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_EQ(redirected.out, expected);
    tool.Write("two.csv", two);
    const std::string command = "cd '" + tool.Path("") +
                                "' && cat two.csv | '" + VOLPROFILE_TOOL +
                                "' - --format csv >piped.out 2>piped.err";
    const int nRaw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(nRaw) ? WEXITSTATUS(nRaw) : -1, 0)
        << tool.Read("piped.err");
    EXPECT_EQ(tool.Read("piped.out"), expected);
    const ToolRunner::Result one =
        tool.Run({"-", "--symbol", "NQ", "--format", "csv"}, two);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "symbol,session,price,high,low,volume,point_of_control,"
                       "value_area,row_height\nNQ,,7,7,7,2,1,1,1\n");
    const ToolRunner::Result days =
        tool.Run({"-", "--session", "day", "--format", "csv"}, two);
    EXPECT_EQ(days.status, 0) << days.err;
    EXPECT_NE(days.out.find("ES,2026-03-09,5,"), std::string::npos);
  }
  // Two usual time headers are ambiguous only when the time is asked for.
  {
    ToolRunner tool;
    tool.Write("two.csv", "date,timestamp,price,volume\n2026-03-09,1,5,1\n");
    EXPECT_EQ(tool.Run({"two.csv"}).status, 0);
    const ToolRunner::Result asked = tool.Run({"two.csv", "--session", "day"});
    EXPECT_EQ(asked.status, 4);
    EXPECT_NE(asked.err.find("--time-column"), std::string::npos) << asked.err;
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_message);
    ToolRunner tool;
    tool.Write("in.csv", c.m_csv);
    std::vector<std::string> args = {"in.csv"};
    args.insert(args.end(), c.m_args.begin(), c.m_args.end());
    const ToolRunner::Result result = tool.Run(args);
    EXPECT_EQ(result.status, c.m_nStatus);
    EXPECT_NE(result.err.find(c.m_message), std::string::npos) << result.err;
  }
}

// Through the library: the router sends rows to their sessions by time,
// and a finer tick found late (0.01 after whole prices) rescales every
// session, its open and close with it.
TEST(Sessions, RouterScalesEverySessionToAFinerTick) {
  SessionProfiles profiles;
  TimeRouter router(profiles);
  TimeOptions options;
  options.m_sessions.m_kind = SessionKind::kDay;
  ASSERT_FALSE(router.Configure(options));
  BuildOptions build;
  ProfileBuilder builder(build, router.Whole().m_profile);
  builder.SetRouter(&router);
  const std::string csv = "time,price,volume\n"
                          "2026-03-10 10:00,7,1\n"
                          "2026-03-09 10:00,5,2\n"
                          "2026-03-10 11:00,7.25,4\n";
  std::FILE *file = fmemopen(const_cast<char *>(csv.data()), csv.size(), "r");
  ASSERT_NE(file, nullptr);
  builder.ReadCsv(file, "mem.csv", [](std::int64_t) {});
  std::fclose(file);
  EXPECT_EQ(FormatDecimal(builder.Unit()), "0.01");
  std::vector<SessionProfile *> ordered = profiles.InOrder();
  // The whole profile (empty here) sorts first: it has no start.
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[1]->m_session.m_name, "2026-03-09");
  EXPECT_EQ(ordered[2]->m_session.m_name, "2026-03-10");
  EXPECT_EQ(ordered[2]->m_nOpen, 700); // 7 in ticks of 0.01
  EXPECT_EQ(ordered[2]->m_nClose, 725);
  ordered[2]->m_profile.Finish();
  ASSERT_EQ(ordered[2]->m_profile.fnGetSize(), 2);
  EXPECT_EQ(ordered[2]->m_profile.fnGetSession(0).m_nPrice, 700);
  EXPECT_EQ(ordered[1]->m_nOpen, 500);
  EXPECT_EQ(ordered[1]->m_dVolumeRead, 2);
}

} // namespace

namespace {

// The saved form of sessions refuses damage that its checksum cannot see
// (a file written wrongly, with a checksum of its own): counts beyond the
// bytes there, before they ask for memory.
TEST(Sessions, SavedSessionsRefuseCountsBeyondTheirBytes) {
  SavedSession one;
  one.m_symbol = "ES";
  one.m_name = "2026-03-09";
  one.m_nStart = 0;
  one.m_nEnd = 1;
  one.m_levels.push_back(CSession());
  one.m_levels.back().m_dVolume = 1;
  const Decimal unit = PowerOfTenUnit(2);
  const std::string saved = SaveSessions({one, one}, unit);
  // "VPROFILE", the version (2 bytes), the mantissa (8) and scale (2): the
  // session count follows at byte 20, then the first symbol's length.
  struct Case {
    std::size_t m_nAt;
    unsigned char m_byte;
    const char *m_message;
  };
  const std::vector<Case> cases = {
      {20, 0xFE, "bytes for 254 sessions"},
      {22, 0xF0, "its symbol of 240 bytes runs past its end"},
      {8, 5, "unknown format version 5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_message);
    std::string bytes = saved.substr(0, saved.size() - 4);
    bytes[c.m_nAt] = static_cast<char>(c.m_byte);
    std::uint32_t nCrc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()),
              static_cast<uInt>(bytes.size())));
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<char>(nCrc & 0xFF));
      nCrc >>= 8;
    }
    std::vector<SavedSession> sessions;
    Decimal loaded;
    try {
      LoadSessions(bytes, "bad.vpf", sessions, loaded);
      ADD_FAILURE() << "loaded";
    } catch (const Failure &failure) {
      EXPECT_EQ(failure.Status(), kExitBadArchive);
      EXPECT_NE(std::string(failure.what()).find(c.m_message),
                std::string::npos)
          << failure.what();
    }
  }
  // Undamaged, both sessions come back, and the plain loader merges them.
  std::vector<SavedSession> sessions;
  Decimal loaded;
  LoadSessions(saved, "good.vpf", sessions, loaded);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].m_symbol, "ES");
  EXPECT_EQ(sessions[1].m_name, "2026-03-09");
  CArray<CSession, CSession &> levels;
  LoadProfile(saved, "good.vpf", levels, loaded);
  EXPECT_EQ(levels.GetSize(), 2);
}

} // namespace
