#include "tpo_test_support.h"

#include "support/raises.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using volprofile::TpoLetter;
using volprofile::TpoRowLetters;

TEST(TpoLetter, NamesPeriodsAToZThenAToZThenRounds) {
  const struct {
    int period;
    const char *letter;
  } cases[] = {{0, "A"},
               {1, "B"},
               {25, "Z"},
               {26, "a"},
               {51, "z"},
               {52, "A2"},
               {53, "B2"},
               {77, "Z2"},
               {103, "z2"},
               {104, "A3"},
               {519, "z10"},
               {520, "A11"},
               {2147483647, "X41297763"}};
  for (const auto &c : cases) {
    EXPECT_EQ(TpoLetter(c.period), c.letter) << c.period;
  }
  EXPECT_TRUE(Raises<CInvalidArgException>([] { TpoLetter(-1); }));
}

// Splits a row's letters into tokens: a token starts at every letter.
std::vector<std::string> Tokens(const std::string &letters) {
  std::vector<std::string> tokens;
  for (char c : letters) {
    if (c >= '0' && c <= '9') {
      tokens.back() += c;
    } else {
      tokens.emplace_back(1, c);
    }
  }
  return tokens;
}

// A session of 120 periods (two hours of one-minute periods) is past two
// rounds of letters: every period trades at 500, every other one also at
// 501. The row of 500 lists all 120 tokens in period order, and they split
// back into them.
TEST(TpoRowLetters, KeepsEveryPeriodApartPastFiftyTwo) {
  std::vector<CTpoPeriod> periods;
  for (int i = 0; i < 120; ++i) {
    periods.push_back(CTpoPeriod{i, i % 2 == 0 ? 501 : 500, 500});
  }
  const std::vector<std::string> rows = TpoRowLetters(periods, 1);
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> all, even;
  for (int i = 0; i < 120; ++i) {
    all.push_back(TpoLetter(i));
    if (i % 2 == 0) {
      even.push_back(TpoLetter(i));
    }
  }
  EXPECT_EQ(Tokens(rows[0]), all);
  EXPECT_EQ(Tokens(rows[1]), even);
  EXPECT_EQ(rows[1].substr(0, 8), "ACEGIKMO");
  // Period 52 is A2, so it cannot be mistaken for A in the row.
  EXPECT_NE(rows[0].find("zA2B2"), std::string::npos);

  CSessionArray grid;
  volprofile::BuildTpoProfile(periods, 1, grid);
  EXPECT_EQ(CountsOf(grid), (std::vector<double>{120, 60}));
}
