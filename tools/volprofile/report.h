#ifndef VOLPROFILE_TOOLS_REPORT_H
#define VOLPROFILE_TOOLS_REPORT_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// A finished profile as the outputs show it: the levels ascending, with the
// point of control and the value area.
struct Report {
  struct Level {
    int m_nPrice;
    int m_nHigh;
    int m_nLow;
    double m_dVolume;
  };
  std::vector<Level> m_levels;
  Decimal m_unit;          // price of one tick
  CValueArea m_area;       // includes the point of control
  double m_dShare = 70.0;  // value-area share asked for, in percent
  double m_dMaxVolume = 0; // largest level volume
  std::string m_title;     // what the profile was made of

  std::string Price(int nTicks) const { return FormatTicks(nTicks, m_unit); }
  bool InArea(int i) const {
    return i >= m_area.m_nFirst && i <= m_area.m_nLast;
  }
};

// The report of a merged profile (empty or without volume: Failure).
Report MakeReport(CSessionArray &profile, const Decimal &unit, double dShare,
                  ValueAreaStep step, std::string title);

// A volume as the shortest text that reads back as the same double.
std::string ExactVolume(double dVolume);
// A volume for people: whole numbers in full with thousands separated by
// commas, others with two decimals.
std::string ReadableVolume(double dVolume);

std::string RenderTable(const Report &report, int nWidth);
std::string RenderCsv(const Report &report);
std::string RenderJson(const Report &report);
std::string RenderSvg(const Report &report);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_REPORT_H
