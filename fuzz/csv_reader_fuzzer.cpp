// Reads arbitrary bytes as a CSV file with the command-line host's reader,
// under options taken from the first byte. The reader must either take the
// file in or refuse it with its own Failure; nothing else may escape, and
// the profile it fills must hold one merged level per price afterwards. The
// first line, read as a price and, after a space, a unit (else the tick size,
// else the price's own last decimal), must convert to ticks and back to its
// own value when it lies on the grid, and a rounded price must lie on it, so
// that wrong prices are found as well as crashes.
#include "fuzz_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <failure.h>
#include <profile_builder.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void CheckPriceRoundTrip(std::string_view text,
                         const volprofile::cli::BuildOptions &options) {
  using namespace volprofile::cli;
  Decimal price;
  Decimal unit;
  const std::size_t nSpace = text.find(' ');
  if (nSpace != std::string_view::npos) {
    if (!ParseDecimal(text.substr(nSpace + 1), unit) || unit.m_nMantissa <= 0) {
      return;
    }
    text = text.substr(0, nSpace);
  }
  if (!ParseDecimal(text, price)) {
    return;
  }
  if (nSpace == std::string_view::npos) {
    unit = options.m_tickSize ? *options.m_tickSize
                              : PowerOfTenUnit(price.m_nScale);
  }
  std::int32_t nTicks = 0;
  const TickConversion exact = ToTicks(price, unit, false, nTicks);
  std::int32_t nRounded = 0;
  const TickConversion rounded = ToTicks(price, unit, true, nRounded);
  if (exact == TickConversion::kExact) {
    VP_FUZZ_CHECK(rounded == TickConversion::kExact && nRounded == nTicks);
    Decimal back;
    VP_FUZZ_CHECK(ParseDecimal(FormatTicks(nTicks, unit), back));
    VP_FUZZ_CHECK(back.m_nMantissa == price.m_nMantissa &&
                  back.m_nScale == price.m_nScale);
  } else if (exact == TickConversion::kOffGrid) {
    VP_FUZZ_CHECK(rounded == TickConversion::kRounded ||
                  rounded == TickConversion::kOutOfRange);
    if (rounded == TickConversion::kRounded) {
      // The tick it went to may take more digits than a Decimal keeps.
      Decimal onGrid;
      std::int32_t nAgain = 0;
      if (ParseDecimal(FormatTicks(nRounded, unit), onGrid)) {
        VP_FUZZ_CHECK(ToTicks(onGrid, unit, false, nAgain) ==
                          TickConversion::kExact &&
                      nAgain == nRounded);
      }
    }
  } else {
    VP_FUZZ_CHECK(rounded == TickConversion::kOutOfRange);
  }
  if (nSpace == std::string_view::npos && !options.m_tickSize) {
    // Its own last decimal: always on the grid unless out of range.
    VP_FUZZ_CHECK(exact != TickConversion::kOffGrid);
  }
}

} // namespace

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

  const char *pText = reinterpret_cast<const char *>(data + 1);
  const void *pEnd = std::memchr(pText, '\n', size - 1);
  CheckPriceRoundTrip(
      std::string_view(pText, pEnd ? static_cast<std::size_t>(
                                         static_cast<const char *>(pEnd) - pText)
                                   : size - 1),
      options);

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
