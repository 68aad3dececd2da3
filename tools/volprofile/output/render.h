#ifndef VOLPROFILE_TOOLS_OUTPUT_RENDER_H
#define VOLPROFILE_TOOLS_OUTPUT_RENDER_H

#include "report.h"

#include <string>

namespace volprofile {
namespace cli {

// The report as text: one renderer per output format, each in its own
// source, and the two ways they write a volume.

// A table with a bar per row for people, nWidth columns wide; bColour: the
// sides in ANSI colours (for a terminal) instead of two shades.
std::string RenderTable(const Report &report, int nWidth,
                        bool bColour = false);
// One line per row for programs.
std::string RenderCsv(const Report &report);
// The rows and their analysis as one JSON document.
std::string RenderJson(const Report &report);
// A picture of the profile.
std::string RenderSvg(const Report &report);

// The colours the pictures give buying, selling and unknown volume: green
// and red or, for colour-blind eyes (Report::m_bBlueOrange), blue and
// orange, as the charting tools colour up and down volume.
struct SideColours {
  const char *m_buying;
  const char *m_selling;
  const char *m_unknown;
};
SideColours SideColoursOf(const Report &report);

// A volume as the shortest text that reads back as the same double.
std::string ExactVolume(double dVolume);
// A volume for people: rounded to nDecimals decimals (the decimals the
// input's volumes carry, Report::m_nVolumeDecimals), thousands separated by
// commas.
std::string ReadableVolume(double dVolume, int nDecimals);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_RENDER_H
