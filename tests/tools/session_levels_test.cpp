// The levels a trader places orders at, across sessions and symbols, run
// through the tool: naked points of control, the open of TPO profiles, and
// developing levels against the session's own.
#include "tool_runner.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::vector<std::string> With(std::vector<std::string> args,
                              const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The x of each SVG text whose content matches `text` (a column's name),
// or the x2 of each line drawn in `colour`.
std::vector<double> TextXs(const std::string &svg, const std::string &text) {
  std::vector<double> xs;
  const std::regex pattern("<text x=\"([0-9.]+)\"[^>]*>" + text + "</text>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), pattern), end;
       it != end; ++it) {
    xs.push_back(std::stod((*it)[1]));
  }
  return xs;
}
std::vector<double> LineEnds(const std::string &svg,
                             const std::string &colour) {
  std::vector<double> xs;
  const std::regex pattern("<line (?:class=\"[a-z-]+\" )?x1=\"[0-9.]+\" "
                           "y1=\"[0-9.]+\" "
                           "x2=\"([0-9.]+)\" y2=\"[0-9.]+\" stroke=\"" +
                           colour + "\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), pattern), end;
       it != end; ++it) {
    xs.push_back(std::stod((*it)[1]));
  }
  return xs;
}

const char *const kNakedColour = "#005560";

} // namespace

// A later session reaches a point of control when its range overlaps the
// POC's row, wherever in the row it traded: a row of 100.00-100.09 is
// reached by a trade at 100.09, not only by one at its low edge.
TEST(SessionLevels, NakedPointOfControlIsReachedAnywhereInItsRow) {
  struct Case {
    const char *m_name;
    std::string m_dayTwo; // the second day's rows
    bool m_bReached;
  };
  const std::vector<Case> cases = {
      {"at the row's top tick",
       "2026-01-06T10:00:00Z,100.09,1\n2026-01-06T10:01:00Z,100.50,50\n", true},
      {"inside the row",
       "2026-01-06T10:00:00Z,100.40,50\n2026-01-06T10:01:00Z,100.08,1\n", true},
      {"just above the row", "2026-01-06T10:00:00Z,100.10,1\n"
                             "2026-01-06T10:01:00Z,100.50,50\n",
       false},
  };
  for (const Case &c : cases) {
    ToolRunner tool;
    tool.Write("days.csv", "time,price,size\n"
                           "2026-01-05T10:00:00Z,100.09,100\n"
                           "2026-01-05T10:01:00Z,100.50,10\n" +
                               c.m_dayTwo);
    const std::vector<std::string> args = {"days.csv", "--session", "day",
                                           "--ticks-per-row", "10"};
    const ToolRunner::Result result = tool.Run(With(args, {"--format", "json"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const json doc = json::parse(result.out);
    ASSERT_EQ(doc.size(), 2u) << c.m_name;
    EXPECT_EQ(doc[0]["profile"]["point_of_control"]["low"], 100.0) << c.m_name;
    EXPECT_EQ(doc[0]["point_of_control_reached_by"],
              c.m_bReached ? json("2026-01-06") : json(nullptr))
        << c.m_name;
    EXPECT_EQ(doc[1]["naked_points_of_control"].size(), c.m_bReached ? 0u : 1u)
        << c.m_name;
    const ToolRunner::Result table = tool.Run(args);
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.find("no later session (naked)") == std::string::npos,
              c.m_bReached)
        << c.m_name << "\n"
        << table.out;
  }
}

// A point of control is reached only by later sessions of its own symbol,
// and is naked only while one of them exists; its ray in the picture stays
// among its symbol's columns.
TEST(SessionLevels, NakedPointsOfControlStayWithTheirSymbol) {
  ToolRunner tool;
  // One day of two symbols: neither has a later session.
  tool.Write("one.csv", "time,symbol,price,size\n"
                        "2026-01-05T10:00:00Z,AAA,100,5\n"
                        "2026-01-05T10:01:00Z,AAA,101,1\n"
                        "2026-01-05T10:00:00Z,BBB,100,5\n"
                        "2026-01-05T10:01:00Z,BBB,101,1\n");
  const ToolRunner::Result one =
      tool.Run({"one.csv", "--session", "day", "--svg", "one.svg"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.find("naked"), std::string::npos) << one.out;
  EXPECT_EQ(tool.Read("one.svg").find(">naked POC"), std::string::npos);

  // Two days: AAA's first POC (100) stays naked, BBB's (50) is reached by
  // BBB's second day; BBB trading at 100 does not reach AAA's.
  tool.Write("two.csv", "time,symbol,price,size\n"
                        "2026-01-05T10:00:00Z,AAA,100,5\n"
                        "2026-01-05T10:01:00Z,AAA,101,1\n"
                        "2026-01-05T10:00:00Z,BBB,50,5\n"
                        "2026-01-05T10:01:00Z,BBB,51,1\n"
                        "2026-01-06T10:00:00Z,AAA,110,5\n"
                        "2026-01-06T10:00:00Z,BBB,50,1\n"
                        "2026-01-06T10:01:00Z,BBB,100,5\n");
  const std::vector<std::string> args = {"two.csv", "--session", "day",
                                         "--tick-size", "1", "--ticks-per-row",
                                         "1"};
  const ToolRunner::Result result = tool.Run(With(args, {"--format", "json"}));
  ASSERT_EQ(result.status, 0) << result.err;
  const json doc = json::parse(result.out);
  ASSERT_EQ(doc.size(), 4u);
  for (const json &session : doc) {
    const std::string name =
        session["symbol"].get<std::string>() + " " +
        session["session"]["name"].get<std::string>();
    if (name == "BBB 2026-01-05") {
      EXPECT_EQ(session["point_of_control_reached_by"], "2026-01-06");
    } else {
      EXPECT_TRUE(session["point_of_control_reached_by"].is_null()) << name;
    }
    const std::size_t nNaked = name == "AAA 2026-01-06" ? 1 : 0;
    EXPECT_EQ(session["naked_points_of_control"].size(), nNaked) << name;
  }
  const ToolRunner::Result table = tool.Run(args);
  ASSERT_EQ(table.status, 0) << table.err;
  // Only AAA's first day is naked; the last session of each symbol is not.
  std::size_t nNaked = 0;
  for (std::size_t at = 0;
       (at = table.out.find("no later session (naked)", at)) !=
       std::string::npos;
       ++at) {
    ++nNaked;
  }
  EXPECT_EQ(nNaked, 1u) << table.out;
  EXPECT_NE(table.out.find("== AAA 2026-01-05 ==\n"), std::string::npos);
  const std::string aaa = table.out.substr(
      table.out.find("== AAA 2026-01-05 =="),
      table.out.find("== BBB 2026-01-05 ==") -
          table.out.find("== AAA 2026-01-05 =="));
  EXPECT_NE(aaa.find("no later session (naked)"), std::string::npos) << aaa;

  ASSERT_EQ(tool.Run(With(args, {"--svg", "two.svg", "-o", "/dev/null"}))
                .status,
            0);
  const std::string svg = tool.Read("two.svg");
  EXPECT_NE(svg.find(">naked POC 100<"), std::string::npos);
  EXPECT_EQ(svg.find(">naked POC 50<"), std::string::npos);
  // The naked ray ends before the first of BBB's columns begins.
  const std::vector<double> ends = LineEnds(svg, kNakedColour);
  const std::vector<double> bbb = TextXs(svg, "BBB 2026-01-0[56]");
  ASSERT_EQ(ends.size(), 1u) << svg;
  ASSERT_EQ(bbb.size(), 2u) << svg;
  const std::vector<double> aaa2 = TextXs(svg, "AAA 2026-01-06");
  ASSERT_EQ(aaa2.size(), 1u);
  EXPECT_GT(ends[0], aaa2[0]);
  for (double x : bbb) {
    EXPECT_LT(ends[0], x);
  }
}

// With an open column, a TPO profile opens where the volume profile of the
// same rows does: at the first bar's open, not its close.
TEST(SessionLevels, TpoOpenIsTheBarsOpen) {
  ToolRunner tool;
  tool.Write("bars.csv", "time,open,high,low,close,volume\n"
                         "2026-01-05T10:00:00Z,100,102,99,101,10\n"
                         "2026-01-05T10:30:00Z,101,103,100,102,10\n"
                         "2026-01-06T10:00:00Z,107,108,104,105,10\n"
                         "2026-01-06T10:30:00Z,105,106,103,104,10\n");
  const std::vector<std::string> args = {"bars.csv", "--session", "day",
                                         "--format", "json"};
  const ToolRunner::Result volume = tool.Run(args);
  const ToolRunner::Result tpo = tool.Run(With(args, {"--profile", "tpo"}));
  ASSERT_EQ(volume.status, 0) << volume.err;
  ASSERT_EQ(tpo.status, 0) << tpo.err;
  const json volumeDoc = json::parse(volume.out);
  const json tpoDoc = json::parse(tpo.out);
  ASSERT_EQ(volumeDoc.size(), 2u);
  ASSERT_EQ(tpoDoc.size(), 2u);
  const double opens[] = {100, 107};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(volumeDoc[i]["ohlc"]["open"], opens[i]);
    EXPECT_EQ(tpoDoc[i]["ohlc"], volumeDoc[i]["ohlc"]) << i;
  }
  // The table's OPEN mark sits on the open's row.
  const ToolRunner::Result table =
      tool.Run({"bars.csv", "--session", "day", "--profile", "tpo"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(std::regex_search(table.out, std::regex("\\b100 .*OPEN")))
      << table.out;
  EXPECT_TRUE(std::regex_search(table.out, std::regex("\\b107 .*OPEN")))
      << table.out;
}

namespace {

// Days of one-minute bars on a tick of 0.25: a seeded random walk with
// whole volumes, in time order.
std::string MinuteBars(int nDays, int nBarsPerDay, unsigned nSeed) {
  std::mt19937 random(nSeed);
  std::string text = "time,open,high,low,close,volume\n";
  int nPrice = 18000; // 4500.00 in quarters
  const auto price = [](int nQuarters) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", nQuarters / 4,
                  nQuarters % 4 * 25);
    return std::string(text);
  };
  for (int d = 0; d < nDays; ++d) {
    for (int m = 0; m < nBarsPerDay; ++m) {
      const int nOpen = nPrice;
      const int nClose = nOpen + static_cast<int>(random() % 9) - 4;
      const int nHigh =
          std::max(nOpen, nClose) + static_cast<int>(random() % 3);
      const int nLow = std::min(nOpen, nClose) - static_cast<int>(random() % 3);
      char time[48]; // room for any int the format may be given
      std::snprintf(time, sizeof time, "2026-03-%02dT%02d:%02d:00Z", 9 + d,
                    14 + m / 60, m % 60);
      text += std::string(time) + "," + price(nOpen) + "," + price(nHigh) +
              "," + price(nLow) + "," + price(nClose) + "," +
              std::to_string(1 + random() % 400) + "\n";
      nPrice = nClose;
    }
  }
  return text;
}

} // namespace

// The developing levels grow on the session's own rows, so that at the last
// step they are the session's point of control and value area exactly, for
// every session and whatever lays the rows out.
TEST(SessionLevels, DevelopingLevelsEndOnTheSessionsLevels) {
  ToolRunner tool;
  tool.Write("bars.csv", MinuteBars(4, 150, 26));
  const std::vector<std::vector<std::string>> cases = {
      {"--developing", "30m"},
      {"--developing", "30m", "--rows", "12"},
      {"--developing", "1h", "--ticks-per-row", "3", "--threads", "4"},
      {"--developing", "15m", "--spread", "--tick-size", "0.25", "--rows",
       "20"},
      {"--developing", "bar", "--rows", "25", "--two-row-steps"},
      {"--developing", "30m", "--rows", "10", "--value-area", "80"},
  };
  for (const std::vector<std::string> &options : cases) {
    std::string name;
    for (const std::string &option : options) {
      name += option + " ";
    }
    const ToolRunner::Result result = tool.Run(
        With({"bars.csv", "--session", "day", "--format", "json"}, options));
    ASSERT_EQ(result.status, 0) << name << result.err;
    const json doc = json::parse(result.out);
    ASSERT_EQ(doc.size(), 4u) << name;
    for (const json &session : doc) {
      const json &profile = session["profile"];
      const json &steps = session["developing"];
      ASSERT_FALSE(steps.empty()) << name;
      const json &last = steps.back();
      EXPECT_EQ(last["point_of_control"], profile["point_of_control"]["low"])
          << name << session["session"]["name"];
      EXPECT_EQ(last["value_area_low"], profile["value_area"]["low"])
          << name << session["session"]["name"];
      EXPECT_EQ(last["value_area_high"], profile["value_area"]["high"])
          << name << session["session"]["name"];
    }
  }
}

// A composite with developing levels is one session spanning those it
// merges: its profile is the plain composite's, and its developing levels,
// walked over every merged session's steps, end on it.
TEST(SessionLevels, CompositeDevelopingLevelsEndOnTheComposite) {
  ToolRunner tool;
  tool.Write("bars.csv", MinuteBars(3, 120, 7));
  const std::vector<std::string> args = {"bars.csv", "--session", "day",
                                         "--composite", "--rows", "15",
                                         "--format", "json"};
  const ToolRunner::Result plain = tool.Run(args);
  const ToolRunner::Result developing =
      tool.Run(With(args, {"--developing", "1h"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(developing.status, 0) << developing.err;
  const json composite = json::parse(plain.out);
  const json doc = json::parse(developing.out);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["session"]["name"], "2026-03-09 to 2026-03-11");
  const json &profile = doc[0]["profile"];
  EXPECT_EQ(profile["point_of_control"], composite["point_of_control"]);
  EXPECT_EQ(profile["value_area"], composite["value_area"]);
  EXPECT_EQ(profile["levels"], composite["levels"]);
  // A step an hour over the three days' 2 hours each.
  const json &steps = doc[0]["developing"];
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps.back()["point_of_control"], profile["point_of_control"]["low"]);
  EXPECT_EQ(steps.back()["value_area_low"], profile["value_area"]["low"]);
  EXPECT_EQ(steps.back()["value_area_high"], profile["value_area"]["high"]);
  // The first step is the first day's first hour alone.
  const ToolRunner::Result day =
      tool.Run({"bars.csv", "--session", "day", "--rows", "15", "--format",
                "json", "--developing", "1h", "--to", "2026-03-09T15:00:00Z"});
  ASSERT_EQ(day.status, 0) << day.err;
  EXPECT_EQ(json::parse(day.out)[0]["developing"][0]["end"], steps[0]["end"]);
}

// Each session is laid on the row height its own prices give (by --rows or
// the default rule), each symbol apart; --common-rows lays every session of
// a symbol on the height found over all of them; --ticks-per-row is one
// height for all. Every output says which height a session has.
TEST(SessionLevels, RowsPerSessionAndSymbol) {
  ToolRunner tool;
  // AAA: a narrow day (180.00-180.40) and a wide one (170.00-190.00); BBB
  // near 50.
  tool.Write("two.csv", "time,symbol,price,size\n"
                        "2026-01-05T10:00:00Z,AAA,180.00,5\n"
                        "2026-01-05T11:00:00Z,AAA,180.40,3\n"
                        "2026-01-05T10:00:00Z,BBB,50.00,5\n"
                        "2026-01-05T11:00:00Z,BBB,50.90,3\n"
                        "2026-01-06T10:00:00Z,AAA,170.00,5\n"
                        "2026-01-06T11:00:00Z,AAA,190.00,3\n"
                        "2026-01-06T10:00:00Z,BBB,49.00,5\n"
                        "2026-01-06T11:00:00Z,BBB,49.50,3\n");
  struct Case {
    std::vector<std::string> m_options;
    // ticks per row of AAA's two days, then BBB's
    std::vector<int> m_heights;
  };
  const std::vector<Case> cases = {
      // Default: at most 100 rows of 1, 2, 5, 10, ... ticks over each
      // session's own range (41, 2001, 91 and 51 ticks).
      {{}, {1, 50, 1, 1}},
      {{"--rows", "10"}, {5, 207, 10, 6}},
      // Over each symbol's sessions together: AAA 170.00-190.00, BBB
      // 49.00-50.90.
      {{"--common-rows"}, {50, 50, 2, 2}},
      {{"--common-rows", "--rows", "10"}, {207, 207, 20, 20}},
      {{"--ticks-per-row", "4"}, {4, 4, 4, 4}},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> args = With(
        {"two.csv", "--session", "day", "--tick-size", "0.01"}, c.m_options);
    const ToolRunner::Result result = tool.Run(With(args, {"--format", "json"}));
    ASSERT_EQ(result.status, 0) << result.err;
    const json doc = json::parse(result.out);
    ASSERT_EQ(doc.size(), 4u);
    std::map<std::string, int> heights;
    for (const json &session : doc) {
      heights[session["symbol"].get<std::string>() +
              session["session"]["name"].get<std::string>()] =
          session["profile"]["rows"]["ticks_per_row"].get<int>();
    }
    EXPECT_EQ(heights["AAA2026-01-05"], c.m_heights[0]) << args.back();
    EXPECT_EQ(heights["AAA2026-01-06"], c.m_heights[1]) << args.back();
    EXPECT_EQ(heights["BBB2026-01-05"], c.m_heights[2]) << args.back();
    EXPECT_EQ(heights["BBB2026-01-06"], c.m_heights[3]) << args.back();
  }
  // The table, the CSV and the picture say each session's height.
  const std::vector<std::string> args = {"two.csv", "--session", "day",
                                         "--tick-size", "0.01", "--rows", "10"};
  const ToolRunner::Result table = tool.Run(args);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("of 5 ticks (0.05)"), std::string::npos);
  EXPECT_NE(table.out.find("of 207 ticks (2.07)"), std::string::npos);
  const ToolRunner::Result csv = tool.Run(With(args, {"--format", "csv"}));
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
            "symbol,session,price,high,low,volume,point_of_control,"
            "value_area,row_height");
  EXPECT_NE(csv.out.find("\nAAA,2026-01-05,180.00,180.04,180.00,5,1,1,0.05\n"),
            std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("\nAAA,2026-01-06,169.74,171.80,169.74,5,1,1,2.07\n"),
            std::string::npos)
      << csv.out;
  ASSERT_EQ(tool.Run(With(args, {"--svg", "two.svg", "-o", "/dev/null"}))
                .status,
            0);
  const std::string svg = tool.Read("two.svg");
  for (const char *text : {">rows of 0.05<", ">rows of 2.07<", ">rows of 0.10<",
                           ">rows of 0.06<"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // Folded rows have no one height, and --common-rows cannot give them one.
  const ToolRunner::Result folded = tool.Run(
      {"two.csv", "--session", "day", "--common-rows", "--fold", "3"});
  EXPECT_EQ(folded.status, 2) << folded.err;
  EXPECT_NE(folded.err.find("--common-rows and --fold"), std::string::npos)
      << folded.err;
}

// Equal rows above and below the value area: the side above alone by
// default, both with --value-area-tie both; the same in the developing
// levels and the TPO profile.
TEST(SessionLevels, ValueAreaTies) {
  ToolRunner tool;
  // Volumes 1, 3, 10, 3, 1 at 1 to 5: after the POC (3) the sides tie.
  tool.Write("tie.csv", "time,price,volume\n"
                        "2026-01-05T10:00:00Z,1,1\n"
                        "2026-01-05T10:01:00Z,2,3\n"
                        "2026-01-05T10:02:00Z,3,10\n"
                        "2026-01-05T10:03:00Z,4,3\n"
                        "2026-01-05T10:04:00Z,5,1\n");
  struct Case {
    std::vector<std::string> m_options;
    double m_dLow, m_dHigh;
  };
  const std::vector<Case> cases = {
      {{}, 3, 4},
      {{"--value-area-tie", "above"}, 3, 4},
      {{"--value-area-tie", "both"}, 2, 4},
      {{"--two-row-steps"}, 3, 5},
      {{"--two-row-steps", "--value-area-tie", "both"}, 1, 5},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> args =
        With({"tie.csv", "--tick-size", "1", "--ticks-per-row", "1",
              "--format", "json"},
             c.m_options);
    const ToolRunner::Result plain = tool.Run(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const json area = json::parse(plain.out)["value_area"];
    EXPECT_EQ(area["low"], c.m_dLow) << args.back();
    EXPECT_EQ(area["high"], c.m_dHigh) << args.back();
    const ToolRunner::Result developing =
        tool.Run(With(args, {"--developing", "1d"}));
    ASSERT_EQ(developing.status, 0) << developing.err;
    const json last = json::parse(developing.out)[0]["developing"].back();
    EXPECT_EQ(last["value_area_low"], c.m_dLow) << args.back();
    EXPECT_EQ(last["value_area_high"], c.m_dHigh) << args.back();
  }
  // In TPO counts: one period at each of 2 and 4, three at 3.
  tool.Write("tpo.csv", "time,price,volume\n"
                        "2026-01-05T10:00:00Z,3,1\n"
                        "2026-01-05T10:30:00Z,3,1\n"
                        "2026-01-05T11:00:00Z,3,1\n"
                        "2026-01-05T11:01:00Z,2,1\n"
                        "2026-01-05T11:02:00Z,4,1\n");
  for (const char *tie : {"above", "both"}) {
    const ToolRunner::Result tpo =
        tool.Run({"tpo.csv", "--profile", "tpo", "--tick-size", "1",
                  "--value-area", "80", "--value-area-tie", tie, "--format",
                  "json"});
    ASSERT_EQ(tpo.status, 0) << tpo.err;
    const json area = json::parse(tpo.out)[0]["tpo"]["value_area"];
    EXPECT_EQ(area["low"], std::string(tie) == "both" ? 2.0 : 3.0) << area;
    EXPECT_EQ(area["high"], 4.0) << area;
  }
  EXPECT_EQ(tool.Run({"tie.csv", "--value-area-tie", "below"}).status, 2);
}

// A side against an opposite side of no volume is no imbalance by default,
// as footprint charts compare; --imbalance-zero one compares the 0 as 1,
// any takes any positive side.
TEST(SessionLevels, ImbalanceAgainstZero) {
  ToolRunner tool;
  // Diagonally: buying at 2 against selling at 1, selling at 3 against
  // buying at 4.
  tool.Write("sides.csv", "price,volume,side\n"
                          "1,4,B\n"
                          "2,5,B\n"
                          "2,1,S\n"
                          "3,2,S\n"
                          "4,0,B\n"
                          "3,1,B\n");
  struct Case {
    const char *m_zero; // nullptr: the default
    bool m_bBuyingAt2, m_bSellingAt3;
  };
  const Case cases[] = {{nullptr, false, false},
                        {"skip", false, false},
                        {"one", true, false},
                        {"any", true, true}};
  for (const Case &c : cases) {
    std::vector<std::string> args = {"sides.csv", "--tick-size", "1",
                                     "--ticks-per-row", "1", "--format",
                                     "json"};
    if (c.m_zero != nullptr) {
      args = With(args, {"--imbalance-zero", c.m_zero});
    }
    const ToolRunner::Result result = tool.Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const json doc = json::parse(result.out);
    const json &levels = doc["levels"];
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[1]["buying_imbalance"], c.m_bBuyingAt2) << args.back();
    EXPECT_EQ(levels[2]["selling_imbalance"], c.m_bSellingAt3)
        << args.back();
    EXPECT_EQ(doc["order_flow"]["imbalance_rule"]["against_zero"],
              c.m_zero != nullptr ? c.m_zero : "skip");
  }
  EXPECT_EQ(tool.Run({"sides.csv", "--imbalance-zero", "never"}).status, 2);
}

// --developing-csv writes the developing steps apart, and the CSV output
// keeps the rows: the two CSV files the run gives without it.
TEST(SessionLevels, DevelopingStepsAndRowsInOneRun) {
  ToolRunner tool;
  tool.Write("bars.csv", MinuteBars(2, 90, 3));
  const std::vector<std::string> args = {"bars.csv", "--session", "day",
                                         "--rows", "20", "--format", "csv"};
  const ToolRunner::Result rows = tool.Run(args);
  const ToolRunner::Result steps = tool.Run(With(args, {"--developing", "30m"}));
  const ToolRunner::Result both = tool.Run(
      With(args, {"--developing", "30m", "--developing-csv", "steps.csv"}));
  ASSERT_EQ(rows.status, 0) << rows.err;
  ASSERT_EQ(steps.status, 0) << steps.err;
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(steps.out.substr(0, steps.out.find('\n')),
            "symbol,session,step_end,point_of_control,value_area_low,"
            "value_area_high");
  EXPECT_EQ(both.out, rows.out);
  EXPECT_EQ(tool.Read("steps.csv"), steps.out);
  const ToolRunner::Result alone =
      tool.Run(With(args, {"--developing-csv", "steps.csv"}));
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--developing-csv needs --developing"),
            std::string::npos)
      << alone.err;
}

// The TPO initial balance is the first hour by default, whatever the
// period; --initial-balance takes a length of time or a count of periods.
TEST(SessionLevels, InitialBalanceAsALengthOfTime) {
  ToolRunner tool;
  // A tick every 5 minutes from 09:00 to 11:00, one price higher each time.
  std::string csv = "time,price,volume\n";
  for (int m = 0; m < 120; m += 5) {
    char row[64];
    std::snprintf(row, sizeof row, "2026-01-05T%02d:%02d:00Z,%d,1\n",
                  9 + m / 60, m % 60, 100 + m / 5);
    csv += row;
  }
  tool.Write("day.csv", csv);
  struct Case {
    std::vector<std::string> m_options;
    int m_nPeriods;
    double m_dHigh; // the initial balance's high: its last tick's price
  };
  const std::vector<Case> cases = {
      {{}, 2, 111},                              // 30m periods: A and B
      {{"--period", "15m"}, 4, 111},             // still the first hour
      {{"--period", "45m"}, 2, 117},             // the hour, in whole periods
      {{"--period", "15m", "--initial-balance", "30m"}, 2, 105},
      {{"--period", "15m", "--initial-balance", "3"}, 3, 108},
      {{"--initial-balance", "90m"}, 3, 117},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> args =
        With({"day.csv", "--session", "day", "--session-hours",
              "09:00-17:00", "--profile", "tpo",
              "--tick-size", "1", "--ticks-per-row", "1", "--format", "json"},
             c.m_options);
    const ToolRunner::Result result = tool.Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const json balance = json::parse(result.out)[0]["tpo"]["initial_balance"];
    EXPECT_EQ(balance["periods"], c.m_nPeriods) << args.back();
    EXPECT_EQ(balance["low"], 100.0) << args.back();
    EXPECT_EQ(balance["high"], c.m_dHigh) << args.back();
  }
  for (const char *bad : {"20m", "0", "bar", "soon"}) {
    const ToolRunner::Result result =
        tool.Run({"day.csv", "--profile", "tpo", "--period", "15m",
                  "--initial-balance", bad});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_NE(result.err.find("--initial-balance: "), std::string::npos)
        << result.err;
  }
}
