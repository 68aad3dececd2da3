// Reads arbitrary bytes as a saved profile with the command-line host's
// loader. The loader must either take the bytes in or refuse them with its
// own Failure; nothing else may escape. A profile it takes holds only levels
// a CSV row could have made, saves again and loads back to the same levels,
// and joins a profile of a given tick size or is refused with a Failure.
// Read session by session, a file with the order flow (version 4) has sides
// that add up to its levels, saves and loads back to the same bits, and
// its sides joined to a profile still add up to it. Every file of a version
// with a checksum is also tried sealed with a good one, so that mutations
// reach the checks behind the checksum.
#include "fuzz_support.h"

#include <failure.h>
#include <profile_archive.h>
#include <profile_builder.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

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

using volprofile::cli::SavedSession;

bool TryLoadSessions(std::string_view bytes, std::vector<SavedSession> &sessions,
                  Decimal &unit) {
  try {
    volprofile::cli::LoadSessions(bytes, "fuzz.vpf", sessions, unit);
    return true;
  } catch (const Failure &failure) {
    VP_FUZZ_CHECK(failure.Status() == volprofile::cli::kExitBadArchive ||
                  failure.Status() == volprofile::cli::kExitInternal);
    return false;
  }
}

bool SameLevels(const std::vector<CSession> &a, const std::vector<CSession> &b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].m_nPrice != b[i].m_nPrice || a[i].m_nHigh != b[i].m_nHigh ||
        a[i].m_nLow != b[i].m_nLow ||
        fuzzing::BitsOf(a[i].m_dVolume) != fuzzing::BitsOf(b[i].m_dVolume)) {
      return false;
    }
  }
  return true;
}

void Fill(Levels &to, const std::vector<CSession> &from) {
  to.SetSize(static_cast<int>(from.size()));
  for (std::size_t i = 0; i < from.size(); ++i) {
    to.GetData()[i] = from[i];
  }
}

// Joins a session with sides to a builder that keeps sides, after a level of
// no side (unknown volume) at another tick size: the merged sides hold only
// prices of the merged profile, and add up to it, allowing for the roundings
// the join adds to the loader's own tolerance.
void JoinSides(const volprofile::cli::BuildOptions &options,
               const SavedSession &session, const Decimal &unit) {
  volprofile::cli::CHostProfile profile;
  volprofile::cli::SideProfiles sides;
  volprofile::cli::ProfileBuilder builder(options, profile, &sides);
  Levels levels;
  Levels buying;
  Levels selling;
  Levels unknown;
  Fill(levels, session.m_levels);
  Fill(buying, session.m_buying);
  Fill(selling, session.m_selling);
  Fill(unknown, session.m_unknown);
  const volprofile::cli::ProfileBuilder::SavedFlow flow{
      buying, selling, unknown, session.m_dVolumeRead,
      session.m_nVolumeDecimals};
  try {
    Levels before;
    CSession level(3, 4, 3, 2.0);
    before.Add(level);
    builder.AddSavedLevels(before, Decimal{5, 1}, "first.vpf");
    builder.AddSavedLevels(levels, unit, "fuzz.vpf", nullptr, &flow);
  } catch (const Failure &) {
    return;
  }
  VP_FUZZ_CHECK(builder.HasSides());
  profile.Finish();
  sides.Finish();
  std::vector<double> sums(static_cast<std::size_t>(profile.fnGetSize()), 0);
  for (volprofile::cli::CHostProfile *pSide :
       {&sides.m_buying, &sides.m_selling, &sides.m_unknown}) {
    int j = 0;
    for (int k = 0; k < pSide->fnGetSize(); ++k) {
      const CSession &level = pSide->fnGetSession(k);
      while (j < profile.fnGetSize() &&
             profile.fnGetSession(j).m_nPrice < level.m_nPrice) {
        ++j;
      }
      VP_FUZZ_CHECK(j < profile.fnGetSize() &&
                    profile.fnGetSession(j).m_nPrice == level.m_nPrice);
      const CSession &total = profile.fnGetSession(j);
      VP_FUZZ_CHECK(total.m_nLow <= level.m_nLow &&
                    level.m_nHigh <= total.m_nHigh);
      sums[static_cast<std::size_t>(j)] += level.m_dVolume;
    }
  }
  for (int j = 0; j < profile.fnGetSize(); ++j) {
    const double dTotal = profile.fnGetSession(j).m_dVolume;
    if (std::isfinite(dTotal)) {
      VP_FUZZ_CHECK(std::fabs(sums[static_cast<std::size_t>(j)] - dTotal) <=
                    dTotal * 2 * volprofile::cli::kSideSumTolerance);
    }
  }
}

// The session-by-session reading of the same bytes.
void CheckSessions(std::string_view bytes) {
  std::vector<SavedSession> sessions;
  Decimal unit;
  if (!TryLoadSessions(bytes, sessions, unit)) {
    return;
  }
  bool bSides = false;
  for (const SavedSession &session : sessions) {
    bSides = bSides || session.m_bSides;
    VP_FUZZ_CHECK(std::isfinite(session.m_dVolumeRead) &&
                  session.m_dVolumeRead >= 0);
    if (session.m_bSides) {
      VP_FUZZ_CHECK(volprofile::cli::SidesDisagreement(session, unit).empty());
    }
  }
  // Saved again (version 4 exactly when it had sides), every bit comes back.
  const std::string saved = volprofile::cli::SaveSessions(sessions, unit);
  VP_FUZZ_CHECK(saved.size() > 8 && saved[8] == (bSides ? 4 : 3));
  std::vector<SavedSession> again;
  Decimal againUnit;
  VP_FUZZ_CHECK(TryLoadSessions(saved, again, againUnit));
  VP_FUZZ_CHECK(again.size() == sessions.size());
  for (std::size_t n = 0; n < sessions.size(); ++n) {
    const SavedSession &a = sessions[n];
    const SavedSession &b = again[n];
    VP_FUZZ_CHECK(a.m_symbol == b.m_symbol && a.m_name == b.m_name &&
                  a.m_nStart == b.m_nStart && a.m_nEnd == b.m_nEnd &&
                  a.m_bPriced == b.m_bPriced && a.m_bSides == b.m_bSides &&
                  a.m_nVolumeDecimals == b.m_nVolumeDecimals &&
                  fuzzing::BitsOf(a.m_dVolumeRead) ==
                      fuzzing::BitsOf(b.m_dVolumeRead));
    VP_FUZZ_CHECK(SameLevels(a.m_levels, b.m_levels) &&
                  SameLevels(a.m_buying, b.m_buying) &&
                  SameLevels(a.m_selling, b.m_selling) &&
                  SameLevels(a.m_unknown, b.m_unknown));
  }
  if (bSides && !sessions.empty()) {
    JoinSides(volprofile::cli::BuildOptions{}, sessions.front(), unit);
    volprofile::cli::BuildOptions ticked;
    ticked.m_tickSize = Decimal{1, 2};
    JoinSides(ticked, sessions.front(), unit);
  }
}

// Every check of one file's bytes.
void CheckBytes(std::string_view bytes) {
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
  CheckSessions(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const long long liveBlocks = volprofile::GetAllocationCounters().liveBlocks;
  CheckBytes(bytes);
  // Mutated bytes rarely keep a good checksum: sealed again, they reach the
  // checks of the content (levels, sessions, sides) behind it.
  if (bytes.size() > 14 && bytes[8] >= 2 && bytes[8] <= 4 && bytes[9] == 0) {
    std::string sealed(bytes.substr(0, bytes.size() - 4));
    auto nCrc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(sealed.data()),
              static_cast<uInt>(sealed.size())));
    for (int i = 0; i < 4; ++i) {
      sealed.push_back(static_cast<char>(nCrc & 0xFF));
      nCrc >>= 8;
    }
    if (sealed != bytes) {
      CheckBytes(sealed);
    }
  }
  VP_FUZZ_CHECK(volprofile::GetAllocationCounters().liveBlocks == liveBlocks);
  return 0;
}
