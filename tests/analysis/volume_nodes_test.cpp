#include "profile_fixture.h"
#include "support/raises.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using volprofile::BuildRowGrid;
using volprofile::CVolumeNode;
using volprofile::CVolumeNodeRule;
using volprofile::FindVolumeNodes;
using volprofile::VolumeNodeKind;

namespace {

CVolumeNodeRule Rule(int smoothingRows, double percent) {
  CVolumeNodeRule rule;
  rule.m_nSmoothingRows = smoothingRows;
  rule.m_dProminencePercent = percent;
  return rule;
}

// The nodes of one-tick rows from 0 holding the volumes.
std::vector<CVolumeNode> Nodes(const std::vector<double> &volumes,
                               const CVolumeNodeRule &rule) {
  auto grid = MakeProfileFrom(0, volumes);
  return FindVolumeNodes(*grid, 1, rule);
}

// "H3 L6 H9": the kind and row of each node; a flat top or bottom of more
// than one row adds its first and last rows ("H2[1-4]").
std::string Describe(const std::vector<CVolumeNode> &nodes) {
  std::ostringstream out;
  for (const CVolumeNode &node : nodes) {
    out << (out.tellp() > 0 ? " " : "")
        << (node.m_kind == VolumeNodeKind::kHigh ? 'H' : 'L') << node.m_nRow;
    if (node.m_nFirstRow != node.m_nLastRow) {
      out << '[' << node.m_nFirstRow << '-' << node.m_nLastRow << ']';
    }
  }
  return out.str();
}

} // namespace

// Raw rows 1 2 5 9 5 2 1 2 6 10 6 2 1 smoothed over 3 rows (2 at the ends):
// 1.5 8/3 16/3 19/3 16/3 8/3 5/3 3 6 22/3 6 3 1.5. Rows of 5 ticks from 100.
TEST(VolumeNodes, FindsTwoPeaksAndTheTroughBetweenThem) {
  const std::vector<double> volumes = {1, 2, 5, 9, 5, 2, 1, 2, 6, 10, 6, 2, 1};
  std::vector<std::pair<int, double>> levels;
  for (int i = 0; i < static_cast<int>(volumes.size()); ++i) {
    levels.emplace_back(100 + 5 * i + 2, volumes[i]);
  }
  auto profile = MakeProfile(levels);
  CSessionArray grid;
  BuildRowGrid(*profile, 5, grid);
  const std::vector<CVolumeNode> nodes = FindVolumeNodes(grid, 5);
  ASSERT_EQ(Describe(nodes), "H3 L6 H9");

  // The higher peak: 22/3 less the higher of its tails (1.5 both sides).
  EXPECT_EQ(nodes[2].m_nLow, 145);
  EXPECT_EQ(nodes[2].m_nHigh, 149);
  EXPECT_EQ(nodes[2].m_dVolume, 10);
  EXPECT_DOUBLE_EQ(nodes[2].m_dSmoothed, 22.0 / 3);
  EXPECT_DOUBLE_EQ(nodes[2].m_dProminence, 22.0 / 3 - 1.5);
  // The lesser peak: 19/3 less the trough of 5/3 that parts it from 22/3
  // (higher than its left tail of 1.5).
  EXPECT_EQ(nodes[0].m_nLow, 115);
  EXPECT_DOUBLE_EQ(nodes[0].m_dProminence, 19.0 / 3 - 5.0 / 3);
  // The trough: the lower of its ridges (19/3, 22/3) less 5/3.
  EXPECT_EQ(nodes[1].m_kind, VolumeNodeKind::kLow);
  EXPECT_EQ(nodes[1].m_dVolume, 1);
  EXPECT_DOUBLE_EQ(nodes[1].m_dProminence, 19.0 / 3 - 5.0 / 3);
}

TEST(VolumeNodes, MatchesHandWorkedProfiles) {
  struct Case {
    const char *name;
    std::vector<double> volumes;
    CVolumeNodeRule rule;
    const char *nodes;
  };
  const Case cases[] = {
      {"flat", {4, 4, 4, 4, 4, 4}, Rule(1, 0), ""},
      {"flat, smoothed", {4, 4, 4, 4, 4, 4}, Rule(5, 0), ""},
      {"one row", {7}, Rule(1, 0), ""},
      {"climbing to the last row", {1, 2, 3, 4, 5}, Rule(1, 0), ""},
      {"the ends are no peaks", {5, 1, 5}, Rule(1, 10), "L1"},
      {"the ends are no troughs", {1, 5, 1}, Rule(1, 10), "H1"},
      {"a valley", {9, 5, 1, 5, 9}, Rule(1, 10), "L2"},
      // Flat tops and bottoms: the middle row, the lower of two middles.
      {"flat top, odd", {1, 5, 5, 5, 1}, Rule(1, 10), "H2[1-3]"},
      {"flat top, even", {1, 5, 5, 5, 5, 1}, Rule(1, 10), "H2[1-4]"},
      {"flat bottom", {6, 2, 2, 6}, Rule(1, 10), "L1[1-2]"},
      {"a shoulder is no peak", {1, 5, 5, 8, 2}, Rule(1, 0), "H3"},
      // Prominences 80 (peak 100), 30 (trough 20), 20 (peak 50: its right
      // tail of 30 is higher than the trough of 20). A threshold of exactly
      // 20 keeps it, 25 does not.
      {"prominence, 10%", {10, 100, 20, 50, 30}, Rule(1, 10), "H1 L2 H3"},
      {"prominence at the threshold",
       {10, 100, 20, 50, 30},
       Rule(1, 20),
       "H1 L2 H3"},
      {"prominence below the threshold",
       {10, 100, 20, 50, 30},
       Rule(1, 25),
       "H1 L2"},
      {"all of the point of control", {0, 10, 0}, Rule(1, 100), "H1"},
      {"empty rows part two peaks",
       {0, 8, 0, 0, 6, 1},
       Rule(1, 10),
       "H1 L2[2-3] H4"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Describe(Nodes(c.volumes, c.rule)), c.nodes) << c.name;
  }
}

// Volumes alternating 5, 6: with no smoothing every interior turn stands
// out by 1, over the default 10% of 6; smoothed over 3 rows they stand out
// by a third or a sixth, and none is left.
TEST(VolumeNodes, SmoothingAndTheThresholdKeepNoiseOut) {
  const std::vector<double> zigzag = {5, 6, 5, 6, 5, 6, 5, 6, 5};
  EXPECT_EQ(Describe(Nodes(zigzag, Rule(1, 10))), "H1 L2 H3 L4 H5 L6 H7");
  EXPECT_EQ(Describe(Nodes(zigzag, Rule(3, 10))), "");
  // Without a threshold the smoothed zigzag still turns.
  EXPECT_FALSE(Nodes(zigzag, Rule(3, 0)).empty());

  // A bell of 10 on a floor of 1, with noise of up to 0.3 either way: the
  // noise makes turns of at most 0.6 high, under 10% of the point of control
  // (11.15). Only the bell's top is a node.
  std::vector<double> bell;
  for (int i = 0; i < 41; ++i) {
    const double x = (i - 20) / 7.0;
    bell.push_back(1 + 10 * std::exp(-x * x / 2) +
                   (i % 2 == 0 ? 0.3 : -0.3) * (i % 3 == 0 ? 1 : 0.5));
  }
  const std::vector<CVolumeNode> nodes = Nodes(bell, Rule(1, 10));
  EXPECT_EQ(Describe(nodes), "H20");
  EXPECT_GT(Nodes(bell, Rule(1, 0)).size(), 5u) << "the noise must turn";
}

TEST(VolumeNodes, SmoothsOverTheRowsTheWindowHoldsAtTheEnds) {
  // Smoothed over 5, rows 12 0 0 0 0 0 12 become 4 3 2.4 0 2.4 3 4: row 0
  // is the mean of rows 0-2, row 1 of rows 0-3, row 3 of rows 1-5.
  const std::vector<CVolumeNode> nodes =
      Nodes({12, 0, 0, 0, 0, 0, 12}, Rule(5, 0));
  ASSERT_EQ(Describe(nodes), "L3");
  // Its ridges are the ends' means of three rows, 4 on each side.
  EXPECT_EQ(nodes[0].m_dSmoothed, 0);
  EXPECT_DOUBLE_EQ(nodes[0].m_dProminence, 4);
}

namespace {

// A plain reference: each flat stretch, each walk to the nearest higher
// (lower) row done row by row.
std::vector<CVolumeNode> ReferenceNodes(const std::vector<double> &s,
                                        double threshold) {
  std::vector<CVolumeNode> nodes;
  const int n = static_cast<int>(s.size());
  for (int a = 0; a < n;) {
    int b = a;
    while (b + 1 < n && s[b + 1] == s[a]) {
      ++b;
    }
    const double h = s[a];
    if (a > 0 && b + 1 < n) {
      for (const int sign : {+1, -1}) { // +1 peaks, -1 troughs
        if (!(sign * s[a - 1] < sign * h && sign * s[b + 1] < sign * h)) {
          continue;
        }
        double leftCol = sign * h;
        for (int j = a; j >= 0 && !(sign * s[j] > sign * h); --j) {
          leftCol = std::min(leftCol, sign * s[j]);
        }
        double rightCol = sign * h;
        for (int j = b; j < n && !(sign * s[j] > sign * h); ++j) {
          rightCol = std::min(rightCol, sign * s[j]);
        }
        const double prominence = sign * h - std::max(leftCol, rightCol);
        if (prominence > 0 && prominence >= threshold) {
          CVolumeNode node;
          node.m_kind = sign > 0 ? VolumeNodeKind::kHigh : VolumeNodeKind::kLow;
          node.m_nFirstRow = a;
          node.m_nLastRow = b;
          node.m_nRow = a + (b - a) / 2;
          node.m_dProminence = prominence;
          nodes.push_back(node);
        }
      }
    }
    a = b + 1;
  }
  return nodes;
}

} // namespace

// Unsmoothed profiles of small whole volumes (many ties and flat stretches),
// against the reference.
TEST(VolumeNodes, AgreesWithAPlainWalkOnRandomProfiles) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::uniform_int_distribution<int> length(1, 60);
    std::uniform_int_distribution<int> volume(0, round % 2 == 0 ? 4 : 40);
    std::vector<double> volumes(static_cast<std::size_t>(length(random)));
    for (double &v : volumes) {
      v = volume(random);
    }
    volumes[0] += 1; // a positive total
    const double largest = *std::max_element(volumes.begin(), volumes.end());
    for (const double percent : {0.0, 10.0, 30.0}) {
      const std::vector<CVolumeNode> got = Nodes(volumes, Rule(1, percent));
      const std::vector<CVolumeNode> want =
          ReferenceNodes(volumes, largest * percent / 100);
      ASSERT_EQ(Describe(got), Describe(want))
          << "round " << round << ", " << percent << "%";
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].m_dProminence, want[i].m_dProminence);
        EXPECT_EQ(got[i].m_dVolume, volumes[got[i].m_nRow]);
      }
    }
  }
}

TEST(VolumeNodes, RefusesBadRulesAndProfilesThatAreNoGrid) {
  auto grid = MakeProfileFrom(0, {1, 3, 1});
  for (const int rows : {0, 2, -1, 100, volprofile::kMaxSmoothingRows + 2}) {
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      FindVolumeNodes(*grid, 1, Rule(rows, 10));
    })) << rows;
  }
  // The widest window is taken; over three rows it makes them all equal.
  EXPECT_TRUE(FindVolumeNodes(*grid, 1, Rule(volprofile::kMaxSmoothingRows, 0))
                  .empty());
  EXPECT_EQ(Describe(FindVolumeNodes(*grid, 1, Rule(1, 0))), "H1");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double percent : {-1.0, 100.5, nan}) {
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      FindVolumeNodes(*grid, 1, Rule(3, percent));
    })) << percent;
  }
  const struct {
    const char *name;
    std::vector<std::pair<int, double>> levels;
    int ticksPerRow;
  } bad[] = {
      {"a gap", {{0, 1}, {2, 1}}, 1},
      {"prices not a row apart", {{0, 1}, {1, 1}}, 2},
      {"first price off the rows", {{1, 1}, {3, 1}}, 2},
      {"no rows", {}, 1},
      {"rows of no ticks", {{0, 1}}, 0},
      {"no volume", {{0, 0}, {1, 0}}, 1},
      {"negative volume", {{0, 2}, {1, -1}}, 1},
  };
  for (const auto &c : bad) {
    auto profile = MakeProfile(c.levels);
    EXPECT_TRUE(Raises<CInvalidArgException>([&] {
      FindVolumeNodes(*profile, c.ticksPerRow);
    })) << c.name;
  }
}
