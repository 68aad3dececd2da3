// Reads arbitrary bytes as a CSV file with the command-line host's reader,
// under options taken from the first byte. The reader must either take the
// file in or refuse it with its own Failure; nothing else may escape, and
// the profile it fills must hold one merged level per price afterwards.
#include "fuzz_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <failure.h>
#include <profile_builder.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  using volprofile::cli::BarPrice;
  volprofile::cli::BuildOptions options;
  const std::uint8_t flags = data[0];
  options.m_bRound = (flags & 1) != 0;
  options.m_bSkipBad = (flags & 2) != 0;
  options.m_barPrice = (flags & 12) == 4   ? BarPrice::kTypical
                       : (flags & 12) == 8 ? BarPrice::kMid
                                           : BarPrice::kClose;
  // Spreading can turn one bar into a million ticks: left out here, so that
  // each input stays quick.
  static const char kDelimiters[] = {0, ',', ';', '\t'};
  options.m_cDelimiter = kDelimiters[(flags >> 4) & 3];
  volprofile::cli::Decimal quarter;
  if ((flags & 64) != 0 && volprofile::cli::ParseDecimal("0.25", quarter)) {
    options.m_tickSize = quarter;
  }

  std::FILE *file =
      fmemopen(const_cast<std::uint8_t *>(data + 1), size - 1, "rb");
  if (file == nullptr) {
    return 0;
  }
  const long long liveBlocks = volprofile::GetAllocationCounters().liveBlocks;
  {
    volprofile::cli::CHostProfile profile;
    bool taken = false;
    try {
      volprofile::cli::ProfileBuilder builder(options, profile);
      builder.ReadCsv(file, "fuzz.csv", [](std::int64_t) {});
      profile.Finish();
      taken = true;
    } catch (const volprofile::cli::Failure &) {
    }
    if (taken) {
      for (int i = 1; i < profile.fnGetSize(); ++i) {
        VP_FUZZ_CHECK(profile.fnGetSession(i - 1).m_nPrice <
                      profile.fnGetSession(i).m_nPrice);
      }
    }
  }
  std::fclose(file);
  VP_FUZZ_CHECK(volprofile::GetAllocationCounters().liveBlocks == liveBlocks);
  return 0;
}
