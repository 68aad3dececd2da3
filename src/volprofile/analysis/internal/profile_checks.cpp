// The shape a profile must have before the analysis reads it.
#include <volprofile/analysis/internal/profile_checks.h>

#include <volprofile/platform/exceptions.h>

#include <cmath>

namespace volprofile {
namespace internal {

double CheckedTotalVolume(CSessionArray &profile) {
  const int n = profile.fnGetSize();
  if (n <= 0) {
    AfxThrowInvalidArgException();
  }
  double dTotal = 0.0;
  for (int i = 0; i < n; ++i) {
    const CSession &level = profile.fnGetSession(i);
    if (!std::isfinite(level.m_dVolume) || level.m_dVolume < 0.0) {
      AfxThrowInvalidArgException();
    }
    if (i > 0 && profile.fnGetSession(i - 1).m_nPrice >= level.m_nPrice) {
      AfxThrowInvalidArgException();
    }
    dTotal += level.m_dVolume;
  }
  if (!(dTotal > 0.0) || !std::isfinite(dTotal)) {
    AfxThrowInvalidArgException();
  }
  return dTotal;
}

} // namespace internal
} // namespace volprofile
