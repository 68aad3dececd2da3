// Decodes a sequence of session-array operations from the input and runs it
// on a CSessionArray and on a simple model (the levels and the volume index
// as vectors); after every step the object must hold what the model holds.
// Some steps run with an allocation failing: adding must then return 0 and
// change nothing, the other operations must raise the memory exception.
#include "fuzz_support.h"
#include "support/session_array_probe.h"

#include <volprofile/testing/allocation_seam.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using fuzzing::BitsOf;
using fuzzing::Outcome;

using Probed = SessionArrayProbe;

struct Level {
  int price, high, low;
  double volume;
};

struct Entry {
  double volume;
  int index;
};

bool operator==(const Entry &a, const Entry &b) {
  return BitsOf(a.volume) == BitsOf(b.volume) && a.index == b.index;
}

struct Model {
  std::vector<Level> levels;
  std::vector<Entry> index;
  int searchStart = -1;
};

void CheckEqual(Probed &profile, const Model &model) {
  VP_FUZZ_CHECK(profile.fnGetSize() == static_cast<int>(model.levels.size()));
  for (std::size_t i = 0; i < model.levels.size(); ++i) {
    const CSession &level = profile.fnGetSession(static_cast<int>(i));
    const Level &expected = model.levels[i];
    VP_FUZZ_CHECK(level.m_nPrice == expected.price);
    VP_FUZZ_CHECK(level.m_nHigh == expected.high);
    VP_FUZZ_CHECK(level.m_nLow == expected.low);
    VP_FUZZ_CHECK(BitsOf(level.m_dVolume) == BitsOf(expected.volume));
  }
  const CVolIndexArray &index = profile.m_arrVolIndex;
  VP_FUZZ_CHECK(index.GetSize() == static_cast<int>(model.index.size()));
  VP_FUZZ_CHECK(index.m_nDataStartIdx == model.searchStart);
  VP_FUZZ_CHECK(index.fnGetDataStartIdx() ==
                (model.searchStart >= 0 ? model.searchStart : 0));
  for (std::size_t i = 0; i < model.index.size(); ++i) {
    const CVolIndex &entry = index.GetAt(static_cast<int>(i));
    VP_FUZZ_CHECK(entry.m_nIndex == model.index[i].index);
    VP_FUZZ_CHECK(BitsOf(entry.m_dVolume) == BitsOf(model.index[i].volume));
  }
}

bool AnyNaN(const Model &model) {
  return std::any_of(
      model.levels.begin(), model.levels.end(),
      [](const Level &level) { return std::isnan(level.volume); });
}

// The volume index over the levels: ascending volume, equal volumes in
// ascending position. With a NaN among the volumes the comparator has no
// consistent order, so only the set of entries is fixed.
std::vector<Entry> IndexOf(const std::vector<Level> &levels) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    entries.push_back({levels[i].volume, static_cast<int>(i)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.volume < b.volume || (a.volume == b.volume && a.index < b.index);
  });
  return entries;
}

double MaxVolume(const std::vector<Level> &levels) {
  double max = 0.0;
  for (const Level &level : levels) {
    if (level.volume > max) {
      max = level.volume;
    }
  }
  return max;
}

std::string VolumeText(double volume) {
  if (std::isnan(volume)) {
    return "nan";
  }
  if (std::isinf(volume)) {
    return volume > 0 ? "inf" : "-inf";
  }
  char text[400];
  const double truncated = std::trunc(volume);
  if (truncated >= -2147483648.0 && truncated <= 2147483647.0) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(truncated));
  } else {
    std::snprintf(text, sizeof text, "%.0f", truncated);
  }
  return text;
}

std::string IntText(int value) { return std::to_string(value); }

Level ConsumeLevel(FuzzedDataProvider &input) {
  const int price = fuzzing::ConsumePrice(input);
  const bool tick = input.ConsumeBool();
  const int high = tick ? price : fuzzing::ConsumePrice(input);
  const int low = tick ? price : fuzzing::ConsumePrice(input);
  return {price, high, low, fuzzing::ConsumeVolume(input)};
}

// DoIndexedMerge: each level is merged into the next later level of its
// price, so the last level of each price survives, in place, with the highest
// high, the lowest low and the volumes added in arrival order.
std::vector<Level> IndexedMerge(const std::vector<Level> &levels) {
  std::vector<Level> merged = levels;
  std::vector<bool> survives(levels.size(), true);
  for (std::size_t j = 0; j < merged.size(); ++j) {
    for (std::size_t k = j + 1; k < merged.size(); ++k) {
      if (merged[k].price == merged[j].price) {
        merged[k].high = std::max(merged[k].high, merged[j].high);
        merged[k].low = std::min(merged[k].low, merged[j].low);
        merged[k].volume = merged[j].volume + merged[k].volume;
        survives[j] = false;
        break;
      }
    }
  }
  std::vector<Level> result;
  for (std::size_t j = 0; j < merged.size(); ++j) {
    if (survives[j]) {
      result.push_back(merged[j]);
    }
  }
  return result;
}

// fnSortAndMerge: one level per price, ascending; the first level of each
// price receives the highest high, the lowest low and the volumes added in
// arrival order.
std::vector<Level> SortAndMerge(const std::vector<Level> &levels) {
  std::vector<Level> merged;
  for (const Level &level : levels) {
    auto same = std::find_if(merged.begin(), merged.end(), [&](const Level &m) {
      return m.price == level.price;
    });
    if (same == merged.end()) {
      merged.push_back(level);
      continue;
    }
    same->high = std::max(same->high, level.high);
    same->low = std::min(same->low, level.low);
    same->volume = level.volume + same->volume;
  }
  std::stable_sort(
      merged.begin(), merged.end(),
      [](const Level &a, const Level &b) { return a.price < b.price; });
  return merged;
}

// The levels as the object holds them, for results that the model does not
// predict.
std::vector<Level> LevelsOf(Probed &profile) {
  std::vector<Level> levels;
  for (int i = 0; i < profile.fnGetSize(); ++i) {
    const CSession &level = profile.fnGetSession(i);
    levels.push_back(
        {level.m_nPrice, level.m_nHigh, level.m_nLow, level.m_dVolume});
  }
  return levels;
}

constexpr std::size_t kMaxLevels = 2000;
// The quadratic procedures run on fewer levels.
constexpr std::size_t kMaxSortedLevels = 300;

void RunSequence(FuzzedDataProvider &input) {
  Probed profile;
  Probed other;
  Model model;
  Model otherModel;

  while (input.remaining_bytes() > 0) {
    const int op = input.ConsumeIntegralInRange<int>(0, 14);
    const Model before = model;
    fuzzing::FailureSeam seam(input);
    // What the step should report: 1 or 0 from an adding operation, or how
    // any other operation ends when no allocation fails.
    int result = -1;
    int expectedResult = -1;
    Outcome outcome = Outcome::kDone;
    Outcome expected = Outcome::kDone;
    bool documentedFailure = false;
    switch (op) {
    case 0:
    case 1: {
      const Level level = ConsumeLevel(input);
      const bool tick = op == 1;
      outcome = fuzzing::Run([&] {
        result = tick ? profile.fnAddTick(level.price, level.volume)
                      : profile.fnAddRange(level.price, level.high, level.low,
                                           level.volume);
      });
      model.levels.push_back(
          tick ? Level{level.price, level.price, level.price, level.volume}
               : level);
      expectedResult = 1;
      break;
    }
    case 2: {
      const bool self = input.ConsumeBool();
      if (!self &&
          model.levels.size() + otherModel.levels.size() > kMaxLevels) {
        break;
      }
      outcome = fuzzing::Run(
          [&] { result = profile.fnAppendArray(self ? profile : other); });
      if (self) {
        expectedResult = 0;
      } else {
        model.levels.insert(model.levels.end(), otherModel.levels.begin(),
                            otherModel.levels.end());
        expectedResult = 1;
      }
      break;
    }
    case 3: {
      // Change the other profile, the source of fnAppendArray.
      if (input.ConsumeBool() && otherModel.levels.size() < kMaxLevels) {
        const Level level = ConsumeLevel(input);
        VP_FUZZ_CHECK(other.fnAddRange(level.price, level.high, level.low,
                                       level.volume) == 1 ||
                      seam.Fired());
        if (!seam.Fired()) {
          otherModel.levels.push_back(level);
        }
        continue;
      }
      other.fnRemoveAll();
      otherModel = Model();
      break;
    }
    case 4:
      outcome = fuzzing::Run([&] { profile.fnRemoveAll(); });
      model = Model();
      break;
    case 5:
      VP_FUZZ_CHECK(BitsOf(profile.fnGetMaxVolume()) ==
                    BitsOf(MaxVolume(model.levels)));
      break;
    case 6: {
      const int index = input.ConsumeIntegralInRange<int>(
          -2, static_cast<int>(model.levels.size()) + 1);
      const int which = input.ConsumeIntegralInRange<int>(0, 4);
      std::string text;
      outcome = fuzzing::Run([&] {
        switch (which) {
        case 0:
          text = profile.fnGetPriceString(index).GetString();
          break;
        case 1:
          text = profile.fnGetHignString(index).GetString();
          break;
        case 2:
          text = profile.fnGetLowString(index).GetString();
          break;
        case 3:
          text = profile.fnGetVolumeString(index).GetString();
          break;
        default:
          text = IntText(profile.fnGetSession(index).m_nPrice);
          break;
        }
      });
      if (index < 0 || index >= static_cast<int>(model.levels.size())) {
        expected = Outcome::kInvalidArgument;
      } else if (outcome == Outcome::kDone) {
        const Level &level = model.levels[index];
        const std::string want[] = {
            IntText(level.price), IntText(level.high), IntText(level.low),
            VolumeText(level.volume), IntText(level.price)};
        VP_FUZZ_CHECK(text == want[which]);
      }
      break;
    }
    case 7:
      outcome =
          fuzzing::Run([&] { result = profile.DoBuildVolumeIndexArray(); });
      expectedResult = 1;
      model.index = IndexOf(model.levels);
      model.searchStart = -1;
      documentedFailure = true;
      break;
    case 8:
      if (input.ConsumeBool()) {
        profile.m_arrVolIndex.InitZeroCount();
        model.searchStart = -1;
      } else {
        profile.m_arrVolIndex.AddZeroCount();
        ++model.searchStart;
      }
      break;
    case 9: {
      // Every entry is found at its position when it lies in the search
      // window, and is not found below it.
      if (AnyNaN(model) || model.index != IndexOf(model.levels) ||
          model.levels.empty()) {
        break;
      }
      const int n = static_cast<int>(model.index.size());
      const int lo = model.searchStart > 0 ? model.searchStart : 0;
      const int p = input.ConsumeIntegralInRange<int>(0, n - 1);
      int found = -2;
      outcome = fuzzing::Run([&] {
        found = profile.m_arrVolIndex.FindIndexArrayIndex(model.index[p].volume,
                                                          model.index[p].index);
      });
      if (n >= 2 && lo >= n) {
        expected = Outcome::kInvalidArgument;
      } else if (n == 1 || p >= lo) {
        VP_FUZZ_CHECK(found == p);
      } else {
        VP_FUZZ_CHECK(found == -1);
      }
      break;
    }
    case 11:
      if (model.levels.size() > kMaxSortedLevels) {
        break;
      }
      outcome = fuzzing::Run([&] { result = profile.DoIndexedMerge(); });
      expectedResult = 1;
      model.levels = IndexedMerge(model.levels);
      break;
    case 12: {
      // The range procedures: the result is not modelled, only what holds of
      // it. A failed allocation (DoIndexedSort) must change nothing.
      if (model.levels.size() > kMaxSortedLevels) {
        break;
      }
      const int which = input.ConsumeIntegralInRange<int>(0, 2);
      outcome = fuzzing::Run([&] {
        result = which == 0   ? profile.DoSort()
                 : which == 1 ? profile.DoMerge()
                              : profile.DoIndexedSort();
      });
      expectedResult = 1;
      seam.Disarm();
      if (outcome == Outcome::kDone) {
        const std::vector<Level> levels = LevelsOf(profile);
        VP_FUZZ_CHECK(levels.size() <= before.levels.size());
        if (which != 2) {
          // DoSort and DoMerge drop every empty level.
          for (const Level &level : levels) {
            VP_FUZZ_CHECK(!(level.volume == 0.0));
          }
        } else if (std::all_of(
                       before.levels.begin(), before.levels.end(),
                       [](const Level &level) { return level.volume > 0.0; })) {
          // With every volume above 0 the indexed sort ends as DoSort does.
          Probed copy;
          for (const Level &level : before.levels) {
            VP_FUZZ_CHECK(copy.fnAddRange(level.price, level.high, level.low,
                                          level.volume) == 1);
          }
          VP_FUZZ_CHECK(copy.DoSort() == 1);
          const std::vector<Level> sorted = LevelsOf(copy);
          VP_FUZZ_CHECK(sorted.size() == levels.size());
          for (std::size_t i = 0; i < levels.size(); ++i) {
            VP_FUZZ_CHECK(levels[i].price == sorted[i].price &&
                          levels[i].high == sorted[i].high &&
                          levels[i].low == sorted[i].low &&
                          BitsOf(levels[i].volume) == BitsOf(sorted[i].volume));
          }
        }
        model.levels = levels;
      }
      break;
    }
    case 13:
      if (model.levels.size() > kMaxSortedLevels) {
        break;
      }
      outcome = fuzzing::Run([&] { result = profile.fnSortAndMerge(); });
      expectedResult = 1;
      model.levels = SortAndMerge(model.levels);
      break;
    case 14: {
      // Shrinking a merged distribution whose volumes are all above 0 to a
      // count from 2 to below its size leaves exactly that many levels, the
      // first and the last among them; a failed allocation changes nothing
      // it can be seen by, the folds being made without the tables then.
      const std::vector<Level> merged = SortAndMerge(model.levels);
      const int n = static_cast<int>(model.levels.size());
      if (n < 3 || model.levels.size() > kMaxSortedLevels ||
          merged.size() != model.levels.size() ||
          !std::all_of(merged.begin(), merged.end(),
                       [](const Level &level) {
                         return level.volume > 0.0 && level.volume < 1e300;
                       }) ||
          SortAndMerge(model.levels).front().price !=
              model.levels.front().price) {
        break;
      }
      bool sorted = true;
      for (int i = 1; i < n; ++i) {
        sorted = sorted && model.levels[i - 1].price < model.levels[i].price;
      }
      if (!sorted) {
        break;
      }
      const int count = input.ConsumeIntegralInRange<int>(2, n - 1);
      outcome = fuzzing::Run([&] { result = profile.fnShrink(count); });
      expectedResult = 1;
      seam.Disarm();
      if (outcome == Outcome::kDone) {
        const std::vector<Level> levels = LevelsOf(profile);
        VP_FUZZ_CHECK(static_cast<int>(levels.size()) == count);
        VP_FUZZ_CHECK(levels.front().price == model.levels.front().price);
        VP_FUZZ_CHECK(levels.back().price == model.levels.back().price);
        model.levels = levels;
      }
      // Shrinking recovers from a failed allocation.
      VP_FUZZ_CHECK(outcome == Outcome::kDone && result == 1);
      CheckEqual(profile, model);
      continue;
    }
    default: {
      // A volume that no entry holds is never found.
      if (model.levels.empty() ||
          (model.index.size() >= 2 &&
           model.searchStart >= static_cast<int>(model.index.size()))) {
        break;
      }
      const double volume = -1.0e-300 * input.ConsumeIntegralInRange<int>(1, 9);
      const bool held = std::any_of(
          model.index.begin(), model.index.end(),
          [&](const Entry &entry) { return entry.volume == volume; });
      if (!held) {
        VP_FUZZ_CHECK(profile.m_arrVolIndex.FindIndexArrayIndex(volume, 0) ==
                      -1);
      }
      break;
    }
    }

    if (outcome == Outcome::kMemory || (expectedResult == 1 && result == 0)) {
      // Only the seam makes an allocation fail. Adding reports it as 0 with
      // nothing changed; building the index leaves it empty and unset.
      VP_FUZZ_CHECK(seam.Fired());
      const bool reportsByException = op == 7 || op >= 11;
      VP_FUZZ_CHECK(reportsByException
                        ? outcome == Outcome::kMemory
                        : outcome == Outcome::kDone && result == 0);
      model = before;
      if (documentedFailure) {
        model.index.clear();
        model.searchStart = -1;
      }
    } else {
      VP_FUZZ_CHECK(!seam.Fired());
      VP_FUZZ_CHECK(outcome == expected);
      VP_FUZZ_CHECK(result == expectedResult);
      if (expectedResult == 0 || expected != Outcome::kDone) {
        model = before;
      }
    }
    if (op == 7 && outcome == Outcome::kDone && AnyNaN(model)) {
      // The entries are those of the levels, in some order.
      std::vector<std::uint64_t> got, want;
      for (int i = 0; i < profile.m_arrVolIndex.GetSize(); ++i) {
        const CVolIndex &entry = profile.m_arrVolIndex.GetAt(i);
        got.push_back(BitsOf(entry.m_dVolume) ^
                      static_cast<std::uint64_t>(entry.m_nIndex));
      }
      for (const Entry &entry : model.index) {
        want.push_back(BitsOf(entry.volume) ^
                       static_cast<std::uint64_t>(entry.index));
      }
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      VP_FUZZ_CHECK(got == want);
      for (int i = 0; i < profile.m_arrVolIndex.GetSize(); ++i) {
        const CVolIndex &entry = profile.m_arrVolIndex.GetAt(i);
        model.index[i] = {entry.m_dVolume, entry.m_nIndex};
      }
    }
    CheckEqual(profile, model);
    CheckEqual(other, otherModel);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  FuzzedDataProvider input(data, size);
  const long long liveBefore = volprofile::GetAllocationCounters().liveBlocks;
  RunSequence(input);
  VP_FUZZ_CHECK(volprofile::GetAllocationCounters().liveBlocks == liveBefore);
  return 0;
}
