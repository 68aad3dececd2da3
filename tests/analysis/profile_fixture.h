#ifndef VOLPROFILE_TESTS_ANALYSIS_PROFILE_FIXTURE_H
#define VOLPROFILE_TESTS_ANALYSIS_PROFILE_FIXTURE_H

#include "support/raises.h"

#include <volprofile/volprofile.h>

#include <memory>
#include <utility>
#include <vector>

// A profile in merged form, built level by level in the order given.
inline std::unique_ptr<CSessionArray>
MakeProfile(const std::vector<std::pair<int, double>> &levels) {
  auto profile = std::make_unique<CSessionArray>();
  for (const auto &level : levels) {
    profile->fnAddTick(level.first, level.second);
  }
  return profile;
}

// Levels at prices first, first + 1, ... with the given volumes.
inline std::unique_ptr<CSessionArray>
MakeProfileFrom(int first, const std::vector<double> &volumes) {
  std::vector<std::pair<int, double>> levels;
  for (double volume : volumes) {
    levels.emplace_back(first++, volume);
  }
  return MakeProfile(levels);
}

#endif // VOLPROFILE_TESTS_ANALYSIS_PROFILE_FIXTURE_H
