// What the TPO renderers share: runs of rows, lengths of time, cut letters.
#include "tpo_report.h"

#include "report.h"

#include <fmt/format.h>

#include <cctype>

namespace volprofile {
namespace cli {

namespace {

bool InRun(const CTpoRowRun &run, int i) {
  return i >= run.m_nFirstRow && i <= run.m_nLastRow;
}

} // namespace

bool TpoSessionReport::InSinglePrint(int i) const {
  for (const CTpoRowRun &run : m_analysis.m_vSinglePrints) {
    if (InRun(run, i)) {
      return true;
    }
  }
  return false;
}

bool TpoSessionReport::InTail(int i) const {
  return (m_analysis.m_bSellingTail && InRun(m_analysis.m_sellingTail, i)) ||
         (m_analysis.m_bBuyingTail && InRun(m_analysis.m_buyingTail, i));
}

std::string TpoReport::Span(int nLow, int nHigh) const {
  return PriceSpan(nLow, nHigh, m_unit);
}

std::string CutLetters(const std::string &letters, std::size_t nRoom) {
  if (letters.size() <= nRoom) {
    return letters;
  }
  // A token starts at every letter; keep the tokens that end within the
  // room left beside the mark.
  std::size_t nKeep = 0;
  for (std::size_t i = 1; i <= letters.size() && i < nRoom; ++i) {
    if (i == letters.size() ||
        std::isalpha(static_cast<unsigned char>(letters[i]))) {
      nKeep = i;
    }
  }
  return letters.substr(0, nKeep) + "»";
}

} // namespace cli
} // namespace volprofile
