#ifndef VOLPROFILE_TOOLS_OUTPUT_REPORT_H
#define VOLPROFILE_TOOLS_OUTPUT_REPORT_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <string>

namespace volprofile {
namespace cli {

// The levels of a merged profile, read in place: they stay owned by the
// profile the report was made of, which must outlive the report.
class LevelView {
public:
  LevelView() = default;
  LevelView(const CSession *pFirst, std::size_t nCount)
      : m_pFirst(pFirst), m_nCount(nCount) {}
  std::size_t size() const { return m_nCount; }
  const CSession &operator[](std::size_t i) const { return m_pFirst[i]; }
  const CSession *begin() const { return m_pFirst; }
  const CSession *end() const { return m_pFirst + m_nCount; }

private:
  const CSession *m_pFirst = nullptr;
  std::size_t m_nCount = 0;
};

// A finished profile as the outputs show it: the levels ascending, with the
// point of control and the value area.
struct Report {
  LevelView m_levels;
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

// The report of a merged profile holding at least one level. Throws Failure
// (bad input) when it has no volume or the library cannot find its value area.
Report MakeReport(CSessionArray &profile, const Decimal &unit, double dShare,
                  ValueAreaStep step, std::string title);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_REPORT_H
