// Growing the value area outward from the point of control.
#include <volprofile/analysis/value_area.h>

#include <volprofile/analysis/internal/profile_checks.h>
#include <volprofile/analysis/point_of_control.h>
#include <volprofile/platform/exceptions.h>

namespace volprofile {

namespace {

// Volume of up to nRows levels from nFrom on, walking by nDirection (+1 or
// -1) and stopping at the ends; nTaken receives how many levels were there.
double NextRowsVolume(CSessionArray &profile, int nFrom, int nDirection,
                      int nRows, int &nTaken) {
  const int n = profile.fnGetSize();
  double dVolume = 0.0;
  nTaken = 0;
  for (int i = nFrom; nTaken < nRows && i >= 0 && i < n; i += nDirection) {
    dVolume += profile.fnGetSession(i).m_dVolume;
    ++nTaken;
  }
  return dVolume;
}

} // namespace

CValueArea FindValueArea(CSessionArray &profile, double dSharePercent,
                         ValueAreaStep step) {
  return FindValueArea(profile, dSharePercent, step, ValueAreaTie::kBothSides);
}

CValueArea FindValueArea(CSessionArray &profile, double dSharePercent,
                         ValueAreaStep step, ValueAreaTie tie) {
  if (!(dSharePercent > 0.0 && dSharePercent <= 100.0)) {
    AfxThrowInvalidArgException();
  }
  CValueArea area;
  area.m_dTotalVolume = internal::CheckedTotalVolume(profile);
  area.m_nPointOfControl = FindPointOfControl(profile);
  area.m_nFirst = area.m_nPointOfControl;
  area.m_nLast = area.m_nPointOfControl;
  area.m_dVolume = profile.fnGetSession(area.m_nPointOfControl).m_dVolume;

  const int nRows = step == ValueAreaStep::kTwoRows ? 2 : 1;
  // At 100 percent every level belongs to the area, whatever the rounding of
  // the sums in their different orders.
  const bool bEverything = dSharePercent == 100.0;
  const double dTarget = area.m_dTotalVolume * (dSharePercent / 100.0);
  while (bEverything || area.m_dVolume < dTarget) {
    int nAbove = 0;
    int nBelow = 0;
    const double dAbove =
        NextRowsVolume(profile, area.m_nLast + 1, +1, nRows, nAbove);
    const double dBelow =
        NextRowsVolume(profile, area.m_nFirst - 1, -1, nRows, nBelow);
    if (nAbove == 0 && nBelow == 0) {
      break;
    }
    bool bTakeAbove = false;
    bool bTakeBelow = false;
    internal::ValueAreaSides(nAbove, nBelow, dAbove, dBelow, tie, bTakeAbove,
                             bTakeBelow);
    if (bTakeAbove) {
      area.m_nLast += nAbove;
      area.m_dVolume += dAbove;
    }
    if (bTakeBelow) {
      area.m_nFirst -= nBelow;
      area.m_dVolume += dBelow;
    }
  }
  area.m_nLowPrice = profile.fnGetSession(area.m_nFirst).m_nPrice;
  area.m_nHighPrice = profile.fnGetSession(area.m_nLast).m_nPrice;
  return area;
}

} // namespace volprofile
