// From a merged profile to what the outputs show.
#include "report.h"

#include "failure.h"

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

} // namespace cli
} // namespace volprofile
