// Reads arbitrary bytes as a saved profile with the command-line host's
// loader. The loader must either take the bytes in or refuse them with its
// own Failure; nothing else may escape. A profile it takes holds only levels
// a CSV row could have made, saves again and loads back to the same levels,
// and joins a profile of a given tick size or is refused with a Failure.
#include "fuzz_support.h"

#include <failure.h>
#include <profile_archive.h>
#include <profile_builder.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using Levels = CArray<CSession, CSession &>;
using volprofile::cli::Decimal;
using volprofile::cli::Failure;

bool Load(std::string_view bytes, Levels &levels, Decimal &unit) {
  try {
    volprofile::cli::LoadProfile(bytes, "fuzz.vpf", levels, unit);
    return true;
  } catch (const Failure &failure) {
    VP_FUZZ_CHECK(failure.Status() == volprofile::cli::kExitBadArchive ||
                  failure.Status() == volprofile::cli::kExitInternal);
    return false;
  }
}

// Adds the levels to a profile that holds `first` (a level at tick size
// `firstUnit`, when given), merges it and checks that it holds one level per
// price afterwards, each within its range, when the builder takes them.
void Join(const volprofile::cli::BuildOptions &options, const Levels &levels,
          const Decimal &unit, const CSession *first = nullptr,
          const Decimal &firstUnit = Decimal{1, 0}) {
  volprofile::cli::CHostProfile profile;
  volprofile::cli::ProfileBuilder builder(options, profile);
  try {
    if (first != nullptr) {
      Levels before;
      CSession level = *first;
      before.Add(level);
      builder.AddSavedLevels(before, firstUnit, "first.vpf");
    }
    builder.AddSavedLevels(levels, unit, "fuzz.vpf");
    profile.Finish();
  } catch (const Failure &) {
    return;
  }
  for (int i = 0; i < profile.fnGetSize(); ++i) {
    const CSession &level = profile.fnGetSession(i);
    VP_FUZZ_CHECK(level.m_nLow <= level.m_nPrice &&
                  level.m_nPrice <= level.m_nHigh);
    VP_FUZZ_CHECK(i == 0 ||
                  profile.fnGetSession(i - 1).m_nPrice < level.m_nPrice);
  }
  // A level read first keeps its price: its ticks are only made finer.
  if (first != nullptr) {
    std::int64_t nRatio = 0;
    const Decimal finalUnit = builder.Unit();
    VP_FUZZ_CHECK(volprofile::cli::UnitRatio(firstUnit, finalUnit, nRatio));
    bool bFound = false;
    for (int i = 0; i < profile.fnGetSize(); ++i) {
      bFound = bFound ||
               static_cast<std::int64_t>(profile.fnGetSession(i).m_nPrice) ==
                   first->m_nPrice * nRatio;
    }
    VP_FUZZ_CHECK(bFound);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const long long liveBlocks = volprofile::GetAllocationCounters().liveBlocks;
  {
    Levels levels;
    Decimal unit;
    if (Load(bytes, levels, unit)) {
      for (int i = 0; i < levels.GetSize(); ++i) {
        const CSession &level = levels.GetAt(i);
        VP_FUZZ_CHECK(level.m_nLow <= level.m_nPrice &&
                      level.m_nPrice <= level.m_nHigh);
        VP_FUZZ_CHECK(std::isfinite(level.m_dVolume) && level.m_dVolume >= 0);
      }
      const std::string saved = volprofile::cli::SaveProfile(levels, unit);
      Levels again;
      Decimal againUnit;
      VP_FUZZ_CHECK(Load(saved, again, againUnit));
      VP_FUZZ_CHECK(againUnit.m_nMantissa == unit.m_nMantissa &&
                    againUnit.m_nScale == unit.m_nScale);
      VP_FUZZ_CHECK(again.GetSize() == levels.GetSize());
      for (int i = 0; i < levels.GetSize(); ++i) {
        const CSession &a = levels.GetAt(i);
        const CSession &b = again.GetAt(i);
        VP_FUZZ_CHECK(a.m_nPrice == b.m_nPrice && a.m_nHigh == b.m_nHigh &&
                      a.m_nLow == b.m_nLow &&
                      fuzzing::BitsOf(a.m_dVolume) ==
                          fuzzing::BitsOf(b.m_dVolume));
      }

      // Joined to a profile of its own unit, and to one of a given tick
      // size that its unit may or may not be a multiple of.
      Join(volprofile::cli::BuildOptions{}, levels, unit);
      volprofile::cli::BuildOptions ticked;
      ticked.m_tickSize = Decimal{1, 2};
      Join(ticked, levels, unit);
      // After levels read at other tick sizes, one near the largest price
      // and one small, which a finer unit must rescale or refuse.
      const CSession large(2000000000, 2000000000, 2000000000, 1.0);
      const CSession small(3, 4, 3, 2.0);
      Join(volprofile::cli::BuildOptions{}, levels, unit, &large);
      Join(volprofile::cli::BuildOptions{}, levels, unit, &small,
           Decimal{5, 1});
    }
  }
  VP_FUZZ_CHECK(volprofile::GetAllocationCounters().liveBlocks == liveBlocks);
  return 0;
}
