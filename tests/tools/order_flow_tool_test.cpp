// Order flow through the tool: the sides read from a side column, a signed
// size or a classification, their volume per row beside the plain total,
// imbalances, volume nodes, and what each output shows of them; run as a
// user runs the tool, and through the tool's library.
#include "profile_builder.h"
#include "render.h"
#include "report.h"
#include "side_profiles.h"
#include "tool_runner.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using nlohmann::json;
using namespace volprofile::cli;

namespace {

json Json(const ToolRunner::Result &result) {
  EXPECT_EQ(result.status, 0) << result.err;
  return result.status == 0 ? json::parse(result.out) : json();
}

// The sides of each JSON level as "buying/selling/unknown".
std::vector<std::string> Sides(const json &doc) {
  std::vector<std::string> sides;
  for (const json &level : doc.at("levels")) {
    sides.push_back(level.at("buying").dump() + "/" +
                    level.at("selling").dump() + "/" +
                    level.at("unknown").dump());
  }
  return sides;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

} // namespace

TEST(OrderFlowTool, ReadsASideColumnInEachSpellingFamily) {
  // Three trades: a buy of 5 at 10.00, a sell of 3 at 10.01, one of no side
  // of 2 at 10.02.
  const struct {
    const char *header;
    const char *buy;
    const char *sell;
    const char *unknown;
  } cases[] = {
      {"side", "B", "S", "N"},
      {"Side", "b", "s", ""},
      {"aggressor", "buy", "sell", "n"},
      {"aggressor_side", "BUY", "Sell", ""},
      {"taker_side", "ask", "bid", "N"},
      {"side", "1", "-1", ""},
      {"is_buyer_maker", "false", "true", "N"},
      {"isBuyerMaker", "FALSE", "True", ""},
      {"buyer_maker", "0", "1", ""},
  };
  ToolRunner tool;
  for (const auto &c : cases) {
    tool.Write("t.csv", std::string("price,size,") + c.header + "\n10.00,5," +
                            c.buy + "\n10.01,3," + c.sell + "\n10.02,2," +
                            c.unknown + "\n");
    const json doc = Json(tool.Run({"t.csv", "--format", "json"}));
    ASSERT_TRUE(doc.contains("order_flow")) << c.header;
    EXPECT_EQ(Sides(doc), (std::vector<std::string>{"5/0/0", "0/3/0", "0/0/2"}))
        << c.header << " " << c.buy;
    const json &flow = doc.at("order_flow");
    EXPECT_EQ(flow.at("buying"), 5);
    EXPECT_EQ(flow.at("selling"), 3);
    EXPECT_EQ(flow.at("unknown"), 2);
    EXPECT_EQ(flow.at("delta"), 2);
    EXPECT_EQ(flow.at("largest_delta").at("price"), 10.00);
    EXPECT_EQ(flow.at("smallest_delta").at("price"), 10.01);
  }
  // A column named by option, whatever its header; a buyer-maker name keeps
  // its kind when given.
  tool.Write("t.csv", "price,size,who\n10.00,5,B\n10.01,3,S\n");
  EXPECT_EQ(Sides(Json(tool.Run(
                {"t.csv", "--format", "json", "--side-column", "who"}))),
            (std::vector<std::string>{"5/0/0", "0/3/0"}));
  tool.Write("t.csv", "price,size,is_buyer_maker\n10.00,5,true\n");
  EXPECT_EQ(Sides(Json(tool.Run({"t.csv", "--format", "json", "--side-column",
                                 "IS_BUYER_MAKER"}))),
            (std::vector<std::string>{"0/5/0"}));
}

TEST(OrderFlowTool, PerRowTotalsAreThePlainProfilesWithAndWithoutSides) {
  // Random trades over a few hundred ticks, whole and fractional volumes,
  // sides in every spelling of a side column and some of none.
  std::mt19937 random(16);
  std::uniform_int_distribution<int> price(1000, 1400);
  std::uniform_int_distribution<int> volume(1, 500);
  const char *const spellings[] = {"B",   "S", "buy", "sell", "ask",
                                   "bid", "1", "-1",  "N",    ""};
  std::uniform_int_distribution<int> spelling(0, 9);
  for (bool bFractional : {false, true}) {
    std::string withSide = "price,size,side\n";
    std::string plain = "price,size\n";
    for (int i = 0; i < 4000; ++i) {
      const int p = price(random);
      const std::string v =
          std::to_string(volume(random)) + (bFractional ? ".37" : "");
      const std::string at = std::to_string(p / 100) + "." +
                             std::to_string(p % 100 / 10) +
                             std::to_string(p % 10);
      withSide += at + "," + v + "," + spellings[spelling(random)] + "\n";
      plain += at + "," + v + "\n";
    }
    ToolRunner tool;
    tool.Write("sides.csv", withSide);
    tool.Write("plain.csv", plain);
    for (const std::vector<std::string> &rows : {std::vector<std::string>{},
                                                 {"--ticks-per-row", "7"},
                                                 {"--rows", "13"}}) {
      std::vector<std::string> args = {"--format", "json"};
      args.insert(args.end(), rows.begin(), rows.end());
      std::vector<std::string> sideArgs = args;
      sideArgs.push_back("sides.csv");
      std::vector<std::string> plainArgs = args;
      plainArgs.push_back("plain.csv");
      std::vector<std::string> tickArgs = plainArgs;
      tickArgs.insert(tickArgs.end(), {"--classify", "tick"});
      const json sides = Json(tool.Run(sideArgs));
      const json flat = Json(tool.Run(plainArgs));
      const json ticked = Json(tool.Run(tickArgs));
      ASSERT_EQ(sides.at("levels").size(), flat.at("levels").size());
      EXPECT_FALSE(flat.contains("order_flow"));
      // Files with sides are read by the plain reader, row by row; files
      // without by the parallel one, which sums decimal volumes exactly
      // where the plain reader adds doubles. Whole volumes are exact both
      // ways; fractional ones may differ in their last bits.
      const auto same = [&](double got, double expected) {
        if (bFractional) {
          EXPECT_NEAR(got, expected, 1e-12 * std::abs(expected));
        } else {
          EXPECT_EQ(got, expected);
        }
      };
      for (const json *doc : {&sides, &ticked}) {
        for (const char *part : {"point_of_control", "value_area"}) {
          for (const char *index :
               {"index", "first_index", "last_index", "low", "high"}) {
            EXPECT_EQ(doc->at(part).value(index, json()),
                      flat.at(part).value(index, json()))
                << part << " " << index;
          }
          same(doc->at(part).at("volume"), flat.at(part).at("volume"));
        }
        same(doc->at("total_volume"), flat.at("total_volume"));
        ASSERT_EQ(doc->at("volume_nodes").size(),
                  flat.at("volume_nodes").size());
        for (std::size_t k = 0; k < flat.at("volume_nodes").size(); ++k) {
          EXPECT_EQ(doc->at("volume_nodes").at(k).at("index"),
                    flat.at("volume_nodes").at(k).at("index"));
        }
        for (std::size_t i = 0; i < flat.at("levels").size(); ++i) {
          const json &row = doc->at("levels").at(i);
          const double total = flat.at("levels").at(i).at("volume");
          same(row.at("volume").get<double>(), total);
          const double sum = row.at("buying").get<double>() +
                             row.at("selling").get<double>() +
                             row.at("unknown").get<double>();
          // Whole volumes add up exactly; fractional ones summed in another
          // order may differ in the last bits.
          if (bFractional) {
            EXPECT_NEAR(sum, total, 1e-9 * total) << i;
          } else {
            EXPECT_EQ(sum, total) << i;
          }
          EXPECT_EQ(row.at("delta").get<double>(),
                    row.at("buying").get<double>() -
                        row.at("selling").get<double>());
        }
      }
    }
  }
}

TEST(OrderFlowTool, UnknownVolumeIsKeptAndShownApart) {
  ToolRunner tool;
  tool.Write("t.csv", "price,size,side\n5.0,4,N\n5.1,6,\n5.0,1,B\n");
  const json doc = Json(tool.Run({"t.csv", "--format", "json"}));
  EXPECT_EQ(doc.at("total_volume"), 11);
  EXPECT_EQ(doc.at("order_flow").at("unknown"), 10);
  EXPECT_EQ(Sides(doc), (std::vector<std::string>{"1/0/4", "0/0/6"}));
  const ToolRunner::Result table = tool.Run({"t.csv", "--width", "60"});
  EXPECT_NE(table.out.find("unknown volume    10 (90.9%)"), std::string::npos)
      << table.out;

  // A file without a side column read with one that has: its volume, and a
  // loaded profile's, count as unknown.
  tool.Write("plain.csv", "price,size\n5.0,7\n");
  ASSERT_EQ(tool.Run({"plain.csv", "--save", "p.vpf"}).status, 0);
  const json mixed = Json(
      tool.Run({"plain.csv", "t.csv", "--load", "p.vpf", "--format", "json"}));
  EXPECT_EQ(Sides(mixed), (std::vector<std::string>{"1/0/18", "0/0/6"}));
  EXPECT_EQ(mixed.at("total_volume"), 25);
  // So does a file without one read after it (its volume was missing from
  // the sides once).
  const json after = Json(
      tool.Run({"t.csv", "plain.csv", "--load", "p.vpf", "--format", "json"}));
  EXPECT_EQ(Sides(after), (std::vector<std::string>{"1/0/18", "0/0/6"}));
}

TEST(OrderFlowTool, TickRuleOnAHandMadeSequence) {
  // Volumes are powers of two, so each row's sum says which trades it holds.
  // a.csv: 10.00 and 10.00 before any change (unknown), 10.01 up (buy),
  // 10.01 the same (buy), a bad row (skipped, not compared), 10.00 down
  // (sell), 10.02 up (buy). b.csv starts again: 10.02 unknown, 10.01 sell.
  ToolRunner tool;
  tool.Write("a.csv", "price,size\n10.00,1\n10.00,2\n10.01,4\n10.01,8\n"
                      "10.05,x\n10.00,16\n10.02,32\n");
  tool.Write("b.csv", "price,size\n10.02,64\n10.01,128\n");
  const ToolRunner::Result result =
      tool.Run({"a.csv", "b.csv", "--classify", "tick", "--skip-bad",
                "--format", "json"});
  const json doc = Json(result);
  EXPECT_EQ(Sides(doc),
            (std::vector<std::string>{"0/16/3", "12/128/0", "32/0/64"}));
  EXPECT_NE(result.err.find("a.csv:6:7: volume \"x\""), std::string::npos)
      << result.err;

  // A side column wins over the classification; a bar file is refused.
  tool.Write("s.csv", "price,size,side\n10.00,1,S\n10.01,2,S\n");
  EXPECT_EQ(Sides(Json(
                tool.Run({"s.csv", "--classify", "tick", "--format", "json"}))),
            (std::vector<std::string>{"0/1/0", "0/2/0"}));
  tool.Write("bars.csv", "close,high,low,volume\n10,11,9,5\n");
  const ToolRunner::Result bars = tool.Run({"bars.csv", "--classify", "tick"});
  EXPECT_EQ(bars.status, 4);
  EXPECT_NE(bars.err.find("bars.csv:1: --classify tick classifies ticks"),
            std::string::npos)
      << bars.err;
}

TEST(OrderFlowTool, BarRuleByCloseAgainstOpen) {
  ToolRunner tool;
  // Up (buying), down (selling), flat (unknown), each at its own close.
  tool.Write("bars.csv", "open,high,low,close,volume\n"
                         "1.0,1.3,0.9,1.2,10\n"
                         "1.5,1.6,1.0,1.1,20\n"
                         "1.3,1.4,1.2,1.30,40\n");
  EXPECT_EQ(Sides(Json(tool.Run({"bars.csv", "--classify", "bar",
                                 "--ticks-per-row", "1", "--format", "json"}))),
            (std::vector<std::string>{"0/20/0", "10/0/0", "0/0/40"}));
  // Spread over their ticks, each tick gets the bar's side.
  const json spread = Json(tool.Run(
      {"bars.csv", "--classify", "bar", "--spread", "--format", "json"}));
  EXPECT_EQ(spread.at("order_flow").at("buying"), 10);
  EXPECT_EQ(spread.at("order_flow").at("selling"), 20);
  EXPECT_EQ(spread.at("order_flow").at("unknown"), 40);

  const struct {
    const char *csv;
    std::vector<std::string> extra;
    const char *message;
  } refusals[] = {
      {"high,low,close,volume\n2,1,1,5\n",
       {},
       "bars.csv:1: no open column (looked for open); name it with "
       "--open-column"},
      {"price,volume\n2,5\n", {}, "--classify bar classifies bars"},
      {"open,high,low,close,volume\n1x,2,1,1,5\n",
       {},
       "bars.csv:2:1: malformed open \"1x\""},
  };
  for (const auto &refusal : refusals) {
    tool.Write("bars.csv", refusal.csv);
    std::vector<std::string> args = {"bars.csv", "--classify", "bar"};
    args.insert(args.end(), refusal.extra.begin(), refusal.extra.end());
    const ToolRunner::Result result = tool.Run(args);
    EXPECT_EQ(result.status, 4) << refusal.csv;
    EXPECT_NE(result.err.find(refusal.message), std::string::npos)
        << result.err;
  }
  // A side column says the side of bars too, over the classification.
  tool.Write("bars.csv", "open,high,low,close,volume,side\n"
                         "1.0,1.3,0.9,1.2,10,S\n1.5,1.6,1.0,1.1,20,B\n");
  EXPECT_EQ(Sides(Json(tool.Run({"bars.csv", "--classify", "bar",
                                 "--ticks-per-row", "1", "--format", "json"}))),
            (std::vector<std::string>{"20/0/0", "0/10/0"}));
  // The open column named by option.
  tool.Write("bars.csv", "o,high,low,close,volume\n1,2,1,2,5\n");
  EXPECT_EQ(Json(tool.Run({"bars.csv", "--classify", "bar", "--open-column",
                           "o", "--format", "json"}))
                .at("order_flow")
                .at("buying"),
            5);
}

TEST(OrderFlowTool, SignedSizeSaysTheSide) {
  ToolRunner tool;
  tool.Write("t.csv", "price,size,side\n1.0,-5,B\n1.0,3,S\n1.1,0,B\n1.1,2,B\n");
  const json doc =
      Json(tool.Run({"t.csv", "--signed-size", "--format", "json"}));
  EXPECT_EQ(Sides(doc), (std::vector<std::string>{"3/5/0", "2/0/0"}));
  EXPECT_EQ(doc.at("total_volume"), 10);
  tool.Write("bad.csv", "price,size\n1.0,--5\n");
  const ToolRunner::Result bad = tool.Run({"bad.csv", "--signed-size"});
  EXPECT_EQ(bad.status, 4);
  EXPECT_NE(bad.err.find("bad.csv:2:5: volume \"--5\" is not a number"),
            std::string::npos)
      << bad.err;
}

TEST(OrderFlowTool, ImbalancesAtTheRatiosEdge) {
  // Rows 10.00 (buy 1, sell 3), 10.01 (buy 9, sell 3), 10.02 (buy 1, sell 3).
  ToolRunner tool;
  tool.Write("t.csv", "price,size,side\n10.00,1,B\n10.00,3,S\n10.01,9,B\n"
                      "10.01,3,S\n10.02,1,B\n10.02,3,S\n");
  // Flags per row, lowest first, as "buying selling".
  const auto flags = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"t.csv", "--format", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string out;
    const json doc = Json(tool.Run(args));
    for (const json &level : doc.at("levels")) {
      out += std::string(level.at("buying_imbalance") ? "B" : "-") +
             (level.at("selling_imbalance") ? "S" : "-") + " ";
    }
    return out;
  };
  const struct {
    std::vector<std::string> args;
    const char *expected;
  } cases[] = {
      // Diagonal: 10.01's buying 9 against 10.00's selling 3 is exactly
      // 3:1; 10.01's selling 3 against 10.02's buying 1 is 3:1 too; 10.00's
      // selling 3 against 10.01's buying 9 is not.
      {{}, "-- BS -- "},
      {{"--imbalance-ratio", "3.0001"}, "-- -- -- "},
      {{"--imbalance-ratio", "2.9999"}, "-- BS -- "},
      // Horizontal: 10.01's 9 against its own 3 is 3:1; 10.00 and 10.02
      // sell 3 against their own 1.
      {{"--imbalance-compare", "horizontal"}, "-S B- -S "},
      {{"--imbalance-compare", "horizontal", "--imbalance-min-volume", "4"},
       "-- B- -- "},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(flags(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
  const std::string table = tool.Run({"t.csv", "--width", "80"}).out;
  EXPECT_NE(table.find("│ 10.01      12     +6 "), std::string::npos) << table;
  EXPECT_NE(table.find("+IMB -IMB"), std::string::npos) << table;
  const std::string csv = tool.Run({"t.csv", "--format", "csv"}).out;
  EXPECT_EQ(Lines(csv).at(0),
            "price,high,low,volume,point_of_control,value_area,buying,"
            "selling,unknown,delta,buying_imbalance,selling_imbalance,"
            "volume_node");
  EXPECT_EQ(Lines(csv).at(2).substr(0, 37),
            "10.01,10.01,10.01,12,1,1,9,3,0,6,1,1,");
  for (const char *bad : {"1", "0.5", "nan", "inf"}) {
    const ToolRunner::Result result =
        tool.Run({"t.csv", "--imbalance-ratio", bad});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_NE(result.err.find("--imbalance-ratio"), std::string::npos);
  }
}

TEST(OrderFlowTool, VolumeNodesOfATwoPeakProfile) {
  // Two peaks (rows 10.02 and 10.08) with a trough between at 10.05, and a
  // ripple of 1 that must not count.
  const int volumes[] = {10, 40, 100, 40, 12, 5, 6, 40, 90, 30, 10};
  std::string csv = "price,size\n";
  for (int i = 0; i < 11; ++i) {
    csv += fmt::format("{:.2f},{}\n", 10.0 + i / 100.0, volumes[i]);
  }
  ToolRunner tool;
  tool.Write("t.csv", csv);
  const json doc =
      Json(tool.Run({"t.csv", "--format", "json", "--node-smoothing", "1"}));
  std::string nodes;
  for (const json &node : doc.at("volume_nodes")) {
    nodes += node.at("kind").get<std::string>() + "@" +
             node.at("price").dump() + " ";
  }
  EXPECT_EQ(nodes, "high@10.02 low@10.05 high@10.08 ");
  // Smoothed over 3 rows the ripple is gone, the peaks stay.
  const json smoothed = Json(tool.Run({"t.csv", "--format", "json"}));
  EXPECT_EQ(smoothed.at("volume_nodes").size(), 3u);
  // A prominence above what the lesser peak stands out by leaves the
  // greater one only... which then has no trough to be told from.
  const json strict =
      Json(tool.Run({"t.csv", "--format", "json", "--node-smoothing", "1",
                     "--node-prominence", "90"}));
  EXPECT_EQ(strict.at("volume_nodes").size(), 1u);

  // Not marked in the table and CSV by default (they are as they were);
  // marked with --nodes.
  const std::string plain = tool.Run({"t.csv", "--format", "csv"}).out;
  EXPECT_EQ(Lines(plain).at(0),
            "price,high,low,volume,point_of_control,value_area");
  EXPECT_EQ(tool.Run({"t.csv", "--width", "70"}).out.find("HVN"),
            std::string::npos);
  const std::string marked =
      tool.Run({"t.csv", "--format", "csv", "--nodes", "--node-smoothing", "1"})
          .out;
  EXPECT_EQ(Lines(marked).at(0),
            "price,high,low,volume,point_of_control,value_area,volume_node");
  EXPECT_EQ(Lines(marked).at(3), "10.02,10.02,10.02,100,1,1,high");
  EXPECT_EQ(Lines(marked).at(6), "10.05,10.05,10.05,5,0,1,low");
  const std::string table =
      tool.Run({"t.csv", "--nodes", "--node-smoothing", "1", "--width", "70"})
          .out;
  EXPECT_NE(table.find("POC HVN"), std::string::npos) << table;
  EXPECT_NE(table.find("HVN 10.02, 10.08; LVN 10.05"), std::string::npos)
      << table;
  EXPECT_NE(tool.Run({"t.csv", "--nodes", "--svg", "t.svg"}).status, 2);
  EXPECT_NE(tool.Read("t.svg").find("LVN 10.05"), std::string::npos);
  // Folded rows have none looked for.
  EXPECT_TRUE(Json(tool.Run({"t.csv", "--format", "json", "--fold", "3"}))
                  .at("volume_nodes")
                  .is_null());
  for (const char *smoothing : {"2", "0", "101"}) {
    EXPECT_EQ(tool.Run({"t.csv", "--node-smoothing", smoothing}).status, 2);
  }
}

TEST(OrderFlowTool, BadSidesAreReportedWithFileLineAndColumn) {
  const struct {
    const char *header;
    const char *value;
    const char *message;
  } cases[] = {
      {"side", "X",
       "t.csv:3:9: side \"X\" is not a side (B, buy, ask or 1: "
       "a buy; S, sell, bid or -1: a sell; N or empty: unknown)"},
      {"side", "true", "t.csv:3:9: side \"true\" is a flag"},
      {"side", "0", "t.csv:3:9: side \"0\" is not a side"},
      {"is_buyer_maker", "buy",
       "t.csv:3:9: side \"buy\" is not a buyer-maker flag"},
      {"side", "\x1b[31m", "t.csv:3:9: side \"\\x1b[31m\" is not a side"},
  };
  ToolRunner tool;
  for (const auto &c : cases) {
    const bool bMaker = c.header == std::string("is_buyer_maker");
    // A buy of 1 at 10.5, the bad row, a sell of 4 at 10.5.
    tool.Write("t.csv", std::string("price,qty,") + c.header + "\n10.5,1," +
                            (bMaker ? "false" : "B") + "\n10.25,2," + c.value +
                            "\n10.5,4," + (bMaker ? "true" : "S") + "\n");
    const ToolRunner::Result result = tool.Run({"t.csv"});
    EXPECT_EQ(result.status, 4) << c.value;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // Skipped, the row is gone from the total and from the sides.
    const ToolRunner::Result skipped =
        tool.Run({"t.csv", "--skip-bad", "--format", "json"});
    const json doc = Json(skipped);
    EXPECT_EQ(doc.at("total_volume"), 5);
    EXPECT_EQ(Sides(doc), (std::vector<std::string>{"1/4/0"}));
    EXPECT_NE(skipped.err.find("skipped 1 bad row"), std::string::npos);
  }
}

TEST(OrderFlowTool, ProfileViewsInTheTableAndTheSvg) {
  ToolRunner tool;
  tool.Write("t.csv", "price,size,side\n10.00,6,S\n10.00,2,B\n10.01,3,N\n"
                      "10.02,8,B\n10.02,4,S\n");
  const struct {
    const char *view;
    const char *header;
    const char *top;    // the row of 10.02
    const char *bottom; // the row of 10.00
  } cases[] = {
      // Bars of 20 cells: selling first, then buying, then unknown, to the
      // total's length (12 is the largest): 10.00 sells 6 (10 cells) and
      // buys 2 (8 of 12 is 13 cells); 10.01 is all unknown.
      {"volume", "  price  volume  delta",
       "│ 10.02      12     +4 ▒▒▒▒▒▒▒█████████████ ◀ POC VAH +IMB",
       "│ 10.00       8     -4 ▒▒▒▒▒▒▒▒▒▒███ ◀ VAL -IMB"},
      // The delta around the middle, halves of 10 cells: the largest
      // |delta| is 4.
      {"delta", "  price  volume  delta",
       "│ 10.02      12     +4           ┊██████████ ◀ POC VAH +IMB",
       "│ 10.00       8     -4 ▒▒▒▒▒▒▒▒▒▒┊ ◀ VAL -IMB"},
      // Selling to the left, buying to the right, halves of 9 cells (the
      // number columns are wider) for the largest side, 8.
      {"bidask", "  price  selling  buying",
       "│ 10.02        4       8     ▒▒▒▒▒┊█████████ ◀ POC VAH +IMB",
       "│ 10.00        6       2   ▒▒▒▒▒▒▒┊██ ◀ VAL -IMB"},
  };
  // The marks are those of 10.02's and 10.00's sides against 10.01, which
  // holds only unknown volume: against 0, counted with --imbalance-zero any.
  for (const auto &c : cases) {
    const ToolRunner::Result result =
        tool.Run({"t.csv", "--profile", c.view, "--width", "66", "--svg",
                  std::string(c.view) + ".svg", "--imbalance-zero", "any"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    EXPECT_EQ(lines.at(0), c.header) << c.view;
    EXPECT_EQ(lines.at(1), c.top) << c.view << "\n" << result.out;
    EXPECT_EQ(lines.at(3), c.bottom) << c.view << "\n" << result.out;
    EXPECT_NE(result.out.find("legend            █ buying  ▒ selling  ░ "
                              "unknown"),
              std::string::npos);
    // Not a terminal: no colour codes.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    const std::string svg = tool.Read(std::string(c.view) + ".svg");
    EXPECT_NE(svg.find("#1a9850"), std::string::npos) << c.view; // green
    EXPECT_NE(svg.find("#d73027"), std::string::npos) << c.view; // red
  }
  ASSERT_EQ(
      tool.Run({"t.csv", "--palette", "blue-orange", "--svg", "b.svg"}).status,
      0);
  const std::string svg = tool.Read("b.svg");
  EXPECT_NE(svg.find("#1f77b4"), std::string::npos);
  EXPECT_NE(svg.find("#ff7f0e"), std::string::npos);
  EXPECT_EQ(svg.find("#1a9850"), std::string::npos);

  // Delta and bidask need sides; --fold shows no order flow.
  tool.Write("plain.csv", "price,size\n1,2\n");
  const ToolRunner::Result noSides =
      tool.Run({"plain.csv", "--profile", "delta"});
  EXPECT_EQ(noSides.status, 2);
  EXPECT_NE(noSides.err.find("--profile delta needs the sides"),
            std::string::npos);
  EXPECT_EQ(tool.Run({"t.csv", "--fold", "2", "--signed-size"}).status, 2);
  // A side column found by header is not read with --fold.
  const json folded =
      Json(tool.Run({"t.csv", "--fold", "2", "--format", "json"}));
  EXPECT_FALSE(folded.contains("order_flow"));
}

// Per session, each view draws what it draws for one profile: each
// session's table shows the bars of its rows read alone, and its column of
// the SVG a bar of each side's colour where the view has one.
TEST(OrderFlowTool, ProfileViewsPerSession) {
  const char *const day1 = "2026-03-09T10:00:00Z,10.00,6,S\n"
                           "2026-03-09T10:01:00Z,10.00,2,B\n"
                           "2026-03-09T10:02:00Z,10.01,3,N\n"
                           "2026-03-09T10:03:00Z,10.02,8,B\n"
                           "2026-03-09T10:04:00Z,10.02,4,S\n";
  const char *const day2 = "2026-03-10T10:00:00Z,10.01,5,B\n"
                           "2026-03-10T10:01:00Z,10.02,1,S\n"
                           "2026-03-10T10:02:00Z,10.03,7,S\n"
                           "2026-03-10T10:03:00Z,10.03,2,B\n";
  const std::string header = "time,price,size,side\n";
  ToolRunner tool;
  tool.Write("both.csv", header + day1 + day2);
  tool.Write("day1.csv", header + day1);
  tool.Write("day2.csv", header + day2);
  // The lines of a table from its column header to the blank line after
  // its rows.
  const auto bars = [](const std::string &table, std::size_t nFrom) {
    const std::size_t nStart = table.find("  price", nFrom);
    return table.substr(nStart, table.find("\n\n", nStart) - nStart);
  };
  const std::vector<std::string> rows = {"--tick-size", "0.01",
                                         "--ticks-per-row", "1", "--nodes",
                                         "--width", "66"};
  for (const char *view : {"volume", "delta", "bidask"}) {
    SCOPED_TRACE(view);
    std::vector<std::string> run = {"both.csv", "--session", "day",
                                    "--profile", view, "--svg", "s.svg"};
    run.insert(run.end(), rows.begin(), rows.end());
    const ToolRunner::Result sessions = tool.Run(run);
    ASSERT_EQ(sessions.status, 0) << sessions.err;
    const std::size_t nSecond = sessions.out.find("== 2026-03-10 ==");
    ASSERT_NE(nSecond, std::string::npos) << sessions.out;
    for (const auto &[file, nAt] :
         {std::pair<const char *, std::size_t>{"day1.csv", 0},
          {"day2.csv", nSecond}}) {
      std::vector<std::string> alone = {file, "--profile", view};
      alone.insert(alone.end(), rows.begin(), rows.end());
      const ToolRunner::Result one = tool.Run(alone);
      ASSERT_EQ(one.status, 0) << one.err;
      EXPECT_EQ(bars(sessions.out, nAt), bars(one.out, 0)) << file;
    }
    // In the SVG, a bar (or a swatch of the legend) per side drawn: the
    // rows' sides from the CSV of the same run.
    run.insert(run.end(), {"--format", "csv"});
    run[6] = "csv.svg";
    const ToolRunner::Result csv = tool.Run(run);
    ASSERT_EQ(csv.status, 0) << csv.err;
    int nBuying = 1;
    int nSelling = 1;
    int nUnknown = std::string(view) == "volume" ? 1 : 0;
    for (const std::string &line : Lines(csv.out)) {
      double dBuying = 0;
      double dSelling = 0;
      double dUnknown = 0;
      // symbol,session,price,high,low,volume,poc,va,buying,selling,unknown
      if (std::sscanf(line.c_str(), ",%*[^,],%*[^,],%*[^,],%*[^,],%*[^,],"
                                    "%*[^,],%*[^,],%lf,%lf,%lf",
                      &dBuying, &dSelling, &dUnknown) != 3) {
        continue;
      }
      if (std::string(view) == "delta") {
        nBuying += dBuying > dSelling ? 1 : 0;
        nSelling += dSelling > dBuying ? 1 : 0;
      } else {
        nBuying += dBuying > 0 ? 1 : 0;
        nSelling += dSelling > 0 ? 1 : 0;
        nUnknown += std::string(view) == "volume" && dUnknown > 0 ? 1 : 0;
      }
    }
    const std::string svg = tool.Read("s.svg");
    const auto count = [&svg](const char *colour) {
      int n = 0;
      const std::string fill = std::string("fill=\"") + colour + "\"";
      for (std::size_t nAt = svg.find(fill); nAt != std::string::npos;
           nAt = svg.find(fill, nAt + 1)) {
        ++n;
      }
      return n;
    };
    EXPECT_EQ(count("#1a9850"), nBuying) << svg;
    EXPECT_EQ(count("#d73027"), nSelling);
    EXPECT_EQ(count("#a9a9a9"), nUnknown);
  }
  // Without sides there is nothing to draw a delta of.
  tool.Write("plain.csv", "time,price,size\n2026-03-09T10:00:00Z,1,2\n"
                          "2026-03-10T10:00:00Z,2,2\n");
  const ToolRunner::Result noSides =
      tool.Run({"plain.csv", "--session", "day", "--profile", "bidask"});
  EXPECT_EQ(noSides.status, 2);
  EXPECT_NE(noSides.err.find("--profile bidask needs the sides"),
            std::string::npos)
      << noSides.err;
}

TEST(OrderFlowTool, SidesFollowARefinedTickThroughTheToolsLibrary) {
  // Coarse prices first, finer ones later: the unit is refined and every
  // profile rescaled; the sides must stay on the plain profile's prices.
  const std::string csv = "price,size,side\n10.1,3,B\n10.2,4,S\n10.15,5,N\n"
                          "10.1,1,S\n10.125,2,B\n";
  std::FILE *file = ::fmemopen(const_cast<char *>(csv.data()), csv.size(), "r");
  ASSERT_NE(file, nullptr);
  CHostProfile profile(2); // small batches: merges between rows
  SideProfiles sides;
  BuildOptions options;
  ProfileBuilder builder(options, profile, &sides);
  builder.ReadCsv(file, "t.csv", [](std::int64_t) {});
  std::fclose(file);
  ASSERT_TRUE(builder.HasSides());
  profile.Finish();
  sides.Finish();
  EXPECT_EQ(FormatDecimal(builder.Unit()), "0.001");
  const auto levels = [](CHostProfile &p) {
    std::string text;
    for (int i = 0; i < p.fnGetSize(); ++i) {
      text += std::to_string(p.fnGetSession(i).m_nPrice) + ":" +
              std::to_string(static_cast<int>(p.fnGetSession(i).m_dVolume)) +
              " ";
    }
    return text;
  };
  EXPECT_EQ(levels(profile), "10100:4 10125:2 10150:5 10200:4 ");
  EXPECT_EQ(levels(sides.m_buying), "10100:3 10125:2 ");
  EXPECT_EQ(levels(sides.m_selling), "10100:1 10200:4 ");
  EXPECT_EQ(levels(sides.m_unknown), "10150:5 ");

  // Without side profiles the builder reads the side column not at all: a
  // bad side is no bad row.
  const std::string bad = "price,size,side\n1,1,X\n";
  file = ::fmemopen(const_cast<char *>(bad.data()), bad.size(), "r");
  CHostProfile plain;
  ProfileBuilder plainBuilder(options, plain);
  EXPECT_NO_THROW(plainBuilder.ReadCsv(file, "b.csv", [](std::int64_t) {}));
  std::fclose(file);
  EXPECT_FALSE(plainBuilder.HasSides());
}

TEST(OrderFlowTool, TableColoursTheSidesOnATerminalOnly) {
  // Two rows: 10 bought and 5 sold at tick 100, 4 sold at 101.
  CSessionArray total;
  CSessionArray buying;
  CSessionArray selling;
  CSessionArray unknown;
  for (const auto &[nPrice, dVolume, pSide] :
       {std::tuple<int, double, CSessionArray *>{100, 10, &buying},
        {100, 5, &selling},
        {101, 4, &selling}}) {
    total.fnAddTick(nPrice, dVolume);
    pSide->fnAddTick(nPrice, dVolume);
  }
  for (CSessionArray *profile : {&total, &buying, &selling, &unknown}) {
    profile->fnSortAndMerge();
  }
  volprofile::COrderFlowGrid flow;
  flow.Build(total, buying, selling, unknown, 1);
  CSessionArray rows;
  volprofile::BuildRowGrid(total, 1, rows);
  ReportInput input;
  input.m_unit = PowerOfTenUnit(2);
  input.m_dVolumeRead = 19;
  input.m_pFlow = &flow;
  const struct {
    bool bBlueOrange;
    const char *buying;
    const char *selling;
  } palettes[] = {{false, "\x1b[32m", "\x1b[31m"},
                  {true, "\x1b[38;5;33m", "\x1b[38;5;208m"}};
  for (const auto &palette : palettes) {
    input.m_bBlueOrange = palette.bBlueOrange;
    const Report report = MakeReport(rows, input);
    const std::string coloured = RenderTable(report, 60, true);
    const std::string bar = std::string(palette.selling) + "█";
    EXPECT_NE(coloured.find(bar), std::string::npos) << coloured;
    EXPECT_NE(coloured.find(std::string(palette.buying) + "█"),
              std::string::npos);
    EXPECT_EQ(coloured.find("▒"), std::string::npos);
    const std::string plain = RenderTable(report, 60, false);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(plain.find("▒"), std::string::npos);
  }
}

TEST(OrderFlowTool, SidesReadTheSameFromAFileAPipeAndACompressedStream) {
  // Files with sides are read row by row whatever the input: a mapped file
  // again from its start, a stream from its header on. Blank lines before
  // the header, CRLF line ends and a bad row show that line numbers and
  // messages survive the hand-over.
  std::string csv = "\r\n\r\nprice,size,side\r\n";
  std::mt19937 random(3);
  std::uniform_int_distribution<int> price(100, 160);
  for (int i = 0; i < 30000; ++i) {
    csv += std::to_string(price(random)) + "," + std::to_string(i % 7 + 1) +
           "," +
           (i % 3 == 0   ? "B"
            : i % 3 == 1 ? "S"
                         : "") +
           "\r\n";
    if (i == 20000) {
      csv += "120,1,Q\r\n";
    }
  }
  ToolRunner tool;
  tool.Write("t.csv", csv);
  ASSERT_EQ(std::system(("gzip -kf '" + tool.Path("t.csv") + "'").c_str()), 0);
  const struct {
    const char *input;
    const char *name; // in messages
  } inputs[] = {{"t.csv", "t.csv"}, {"-", "<stdin>"}, {"t.csv.gz", "t.csv.gz"}};
  json first;
  for (const auto &input : inputs) {
    for (const char *threads : {"1", "4"}) {
      const ToolRunner::Result bad =
          tool.Run({input.input, "-j", threads}, csv);
      EXPECT_EQ(bad.status, 4) << input.input;
      EXPECT_EQ(bad.err, std::string("volprofile: ") + input.name +
                             ":20005:7: side \"Q\" is not a side (B, buy, "
                             "ask or 1: a buy; S, sell, bid or -1: a sell; N "
                             "or empty: unknown)\n");
      const ToolRunner::Result skipped = tool.Run(
          {input.input, "-j", threads, "--skip-bad", "--format", "json"}, csv);
      json doc = Json(skipped);
      doc.erase("title");
      if (first.is_null()) {
        first = doc;
      }
      EXPECT_EQ(doc, first) << input.input << " -j " << threads;
      EXPECT_EQ(doc.at("order_flow").at("unknown").get<double>(),
                doc.at("total_volume").get<double>() -
                    doc.at("order_flow").at("buying").get<double>() -
                    doc.at("order_flow").at("selling").get<double>());
    }
  }
  // A compressed stream cut short says so, as it does without sides.
  ASSERT_EQ(std::system(("head -c 20000 '" + tool.Path("t.csv.gz") + "' > '" +
                         tool.Path("cut.gz") + "'")
                            .c_str()),
            0);
  const ToolRunner::Result cut = tool.Run({"cut.gz"});
  EXPECT_EQ(cut.status, 4);
  EXPECT_EQ(
      cut.err,
      "volprofile: cut.gz: gzip data ends early: the file is cut short\n");
}
