#include "support/raises.h"

#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

using volprofile::CSessionRange;
using volprofile::FindNakedPointsOfControl;

namespace {

// The plain rule: the first later session whose range overlaps the point of
// control's row.
std::vector<int> TouchedByPlainly(const std::vector<CSessionRange> &sessions) {
  std::vector<int> touched(sessions.size(), -1);
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const int nTop =
        sessions[i].m_nPointOfControl + sessions[i].m_nPointOfControlTicks - 1;
    for (std::size_t j = i + 1; j < sessions.size(); ++j) {
      if (sessions[j].m_nLow <= nTop &&
          sessions[i].m_nPointOfControl <= sessions[j].m_nHigh) {
        touched[i] = static_cast<int>(j);
        break;
      }
    }
  }
  return touched;
}

} // namespace

TEST(NakedPointsOfControl, HandMadeSessions) {
  struct Case {
    const char *name;
    // point of control, low, high, and the POC row's ticks (1 if not given)
    std::vector<CSessionRange> sessions;
    std::vector<int> touchedBy;
    int naked;
  };
  const Case cases[] = {
      {"none", {}, {}, 0},
      {"one session is not naked yet", {{100, 90, 110}}, {-1}, 0},
      // Day 0's 100 is reached by day 2 (95-105), not by day 1 (110-130);
      // day 1's 120 is never reached again.
      {"touched later, not by the next",
       {{100, 90, 110}, {120, 110, 130}, {98, 95, 105}},
       {2, -1, -1},
       1},
      // Reaching the price exactly at the low or the high is a touch.
      {"edges touch",
       {{100, 90, 110}, {80, 70, 100}, {130, 80, 130}},
       {1, 2, -1},
       0},
      // One session takes several at once: 100 and 104 by day 3.
      {"one session takes a run",
       {{100, 95, 105}, {110, 108, 112}, {104, 103, 106}, {90, 80, 106}},
       {3, -1, 3, -1},
       1},
      // Two sessions with the same point of control: the second of them
      // (day 2) reaches the first's, day 4 the second's; 70 and 60 stay.
      {"equal prices",
       {{50, 40, 60}, {70, 65, 75}, {50, 49, 51}, {60, 55, 62}, {45, 30, 52}},
       {2, -1, 4, -1, -1},
       2},
      // Rows of ten ticks: day 0's row 100-109 is reached by day 1 trading
      // at 109 (its top tick), not at its low edge; day 1's 120-129 by day
      // 3 reaching down to 129 from above, not by day 2 ending at 119.
      {"rows of several ticks",
       {{100, 95, 110, 10}, {120, 109, 125, 10}, {110, 110, 119, 10},
        {140, 129, 150, 10}},
       {1, 3, -1, -1},
       1},
      // Rows of unequal height: day 3, from 118 up, reaches the row
      // 100-119 that starts below it, not the one-tick row 110 between.
      {"rows of unequal height",
       {{110, 110, 111, 1}, {100, 100, 101, 20}, {150, 148, 152, 20},
        {130, 118, 130, 1}},
       {-1, 3, -1, -1},
       2},
  };
  for (const Case &c : cases) {
    std::vector<int> touched(c.sessions.size(), 99);
    const int naked = FindNakedPointsOfControl(
        c.sessions.data(), static_cast<int>(c.sessions.size()), touched.data());
    EXPECT_EQ(naked, c.naked) << c.name;
    EXPECT_EQ(touched, c.touchedBy) << c.name;
    EXPECT_EQ(touched, TouchedByPlainly(c.sessions)) << c.name;
  }
}

TEST(NakedPointsOfControl, AgreesWithThePlainRuleOnRandomSessions) {
  std::mt19937 random(15);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<CSessionRange> sessions(1 + random() % 40);
    int price = 1000;
    for (CSessionRange &session : sessions) {
      price += static_cast<int>(random() % 41) - 20;
      session.m_nLow = price - static_cast<int>(random() % 10);
      session.m_nHigh = price + static_cast<int>(random() % 10);
      session.m_nPointOfControl =
          session.m_nLow +
          static_cast<int>(random() % (session.m_nHigh - session.m_nLow + 1));
      // Rows of one tick in half the trials, of 1 to 12 ticks in the rest.
      session.m_nPointOfControlTicks =
          trial % 2 == 0 ? 1 : 1 + static_cast<int>(random() % 12);
    }
    std::vector<int> touched(sessions.size());
    const int naked = FindNakedPointsOfControl(
        sessions.data(), static_cast<int>(sessions.size()), touched.data());
    const std::vector<int> plain = TouchedByPlainly(sessions);
    EXPECT_EQ(touched, plain) << trial;
    int plainNaked = 0;
    for (std::size_t i = 0; i + 1 < plain.size(); ++i) {
      plainNaked += plain[i] < 0 ? 1 : 0;
    }
    EXPECT_EQ(naked, plainNaked) << trial;
  }
}

TEST(NakedPointsOfControl, RefusesBadSessions) {
  const CSessionRange upsideDown[] = {{100, 90, 110}, {100, 110, 90}};
  int touched[2] = {7, 7};
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindNakedPointsOfControl(upsideDown, 2, touched); }));
  EXPECT_EQ(touched[0], 7);
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindNakedPointsOfControl(upsideDown, -1, touched); }));
  // A point of control row of no ticks, or one ending above the largest
  // price.
  const CSessionRange noRow[] = {{100, 90, 110, 0}};
  const CSessionRange pastTheTop[] = {{INT_MAX - 1, 90, 110, 3}};
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindNakedPointsOfControl(noRow, 1, touched); }));
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindNakedPointsOfControl(pastTheTop, 1, touched); }));
  EXPECT_EQ(touched[0], 7);
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindNakedPointsOfControl(nullptr, 1, touched); }));
  EXPECT_TRUE(Raises<CInvalidArgException>(
      [&] { FindNakedPointsOfControl(upsideDown, 1, nullptr); }));
  EXPECT_EQ(FindNakedPointsOfControl(nullptr, 0, nullptr), 0);
}
