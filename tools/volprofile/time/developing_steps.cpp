// The volume of each price in each step of a session's developing levels.
#include "developing_steps.h"

#include "failure.h"
#include "quoted_text.h"

#include <volprofile/analysis/developing_levels.h>

#include <fmt/format.h>

#include <utility>

namespace volprofile {
namespace cli {

// Steps and prices found only in `later` are created at 0 and then added to, so a step split
// between two parts ends up whole: 300 here and 200 there at one price give 500.
void DevelopingSteps::Merge(const DevelopingSteps &later) {
  for (const auto &[nEnd, prices] : later.m_steps) {
    Prices &ours = m_steps[nEnd];
    for (const auto &[nPrice, dVolume] : prices) {
      ours[nPrice] += dVolume;
    }
  }
  m_pLast = nullptr;
}

void DevelopingSteps::Scale(std::int64_t nFactor) {
  if (nFactor == 1) {
    return;
  }
  for (auto &[nEnd, prices] : m_steps) {
    Prices scaled;
    for (const auto &[nPrice, dVolume] : prices) {
      // Keys of a map cannot be changed in place, hence the new map. A positive factor keeps the
      // prices ascending, so the hint at the end is right each time: with a factor of 5, 100 and
      // 101 become 500 and 505.
      scaled.emplace_hint(scaled.end(), static_cast<int>(nPrice * nFactor),
                          dVolume);
    }
    prices = std::move(scaled);
  }
  // Needed because Add's remembered iterator pointed into the price map just replaced. Add looks
  // the step up again and resets the iterator when this is null.
  m_pLast = nullptr;
}

void DevelopingSteps::Clear() {
  m_steps.clear();
  m_pLast = nullptr;
}

std::vector<DevelopingPoint> WalkSteps(const DevelopingSteps &steps,
                                       int nTicksPerRow, double dShare,
                                       ValueAreaStep step, ValueAreaTie tie,
                                       const std::string &sessionName) {
  std::vector<DevelopingPoint> points;
  if (steps.Empty()) {
    return points;
  }
  // One profile takes in the steps one after another and is not reset between them, so each point
  // covers the session up to that step's end.
  CDevelopingProfile developing(nTicksPerRow);
  for (const auto &[nEnd, prices] : steps.Steps()) {
    for (const auto &[nPrice, dVolume] : prices) {
      // A result of 0 is taken as a refused tick and ends the whole walk, discarding the points
      // found so far.
      if (developing.fnAddTick(nPrice, dVolume) == 0) {
        throw Failure(
            kExitBadInput,
            fmt::format("session {}: the developing levels' rows of {} "
                        "tick{} would number more than {} (or memory ran "
                        "out): give a larger --ticks-per-row",
                        Quoted(sessionName), nTicksPerRow,
                        nTicksPerRow == 1 ? "" : "s", kMaxGridRows));
      }
    }
    if (developing.fnGetRowCount() == 0) {
      continue;
    }
    CGridValueArea levels;
    try {
      levels = developing.fnFindLevels(dShare, step, tie);
    } catch (CException *e) {
      // Rows of volume 0 so far have no point of control yet: no point.
      e->Delete();
      continue;
    }
    points.push_back({nEnd, levels.m_nPointOfControlLow, levels.m_nLowEdge,
                      levels.m_nHighEdge});
  }
  return points;
}

} // namespace cli
} // namespace volprofile
