// From a merged profile to what the outputs show, and number formatting.
#include "report.h"

#include "failure.h"

#include <fmt/format.h>

#include <cmath>

namespace volprofile {
namespace cli {

Report MakeReport(CSessionArray &profile, const Decimal &unit, double dShare,
                  ValueAreaStep step, std::string title) {
  Report report;
  report.m_unit = unit;
  report.m_dShare = dShare;
  report.m_title = std::move(title);
  const int n = profile.fnGetSize();
  report.m_levels =
      LevelView(n > 0 ? &profile.fnGetSession(0) : nullptr,
                static_cast<std::size_t>(n));
  report.m_dMaxVolume = profile.fnGetMaxVolume();
  if (!(report.m_dMaxVolume > 0)) {
    throw Failure(kExitBadInput,
                  "the profile has no volume: every row has volume 0");
  }
  try {
    report.m_area = FindValueArea(profile, dShare, step);
  } catch (CException *e) {
    throw LibraryFailure(e, LibraryStep::kValueArea, "");
  }
  return report;
}

std::string ExactVolume(double dVolume) { return fmt::format("{}", dVolume); }

std::string ReadableVolume(double dVolume) {
  if (dVolume == std::floor(dVolume) && std::fabs(dVolume) < 1e15) {
    std::string digits = fmt::format("{:.0f}", dVolume);
    const std::size_t nFirst = digits[0] == '-' ? 1 : 0;
    for (std::size_t i = digits.size(); i > nFirst + 3; i -= 3) {
      digits.insert(i - 3, 1, ',');
    }
    return digits;
  }
  return fmt::format("{:.2f}", dVolume);
}

} // namespace cli
} // namespace volprofile
