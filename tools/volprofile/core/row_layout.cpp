// From the merged profile to the rows the outputs show.
#include "row_layout.h"

#include "failure.h"

#include <fmt/format.h>

#include <cstdint>

namespace volprofile {
namespace cli {

namespace {

// Calls a library function that refuses bad arguments with the
// invalid-argument exception, turning a refusal into Failure(why).
template <class Call>
auto Refusing(const std::string &why, Call call) -> decltype(call()) {
  try {
    return call();
  } catch (CException *e) {
    e->Delete();
    throw Failure(kExitUsage, why);
  }
}

std::string Range(int nLow, int nHigh, const Decimal &unit) {
  return fmt::format("{} to {}", FormatTicks(nLow, unit),
                     FormatTicks(nHigh, unit));
}

int RowHeight(const RowChoice &choice, int nLow, int nHigh,
              const Decimal &unit) {
  if (choice.m_nTicksPerRow > 0) {
    const std::int64_t nHeight = choice.m_nTicksPerRow;
    const std::int64_t nRows =
        (FloorDiv(nHigh, nHeight) - FloorDiv(nLow, nHeight)) + 1;
    if (nRows > kMaxGridRows) {
      throw Failure(kExitUsage,
                    fmt::format("--ticks-per-row {}: the prices {} make {} "
                                "rows, more than the {} a profile can show; "
                                "give a larger --ticks-per-row or --rows",
                                nHeight, Range(nLow, nHigh, unit), nRows,
                                kMaxGridRows));
    }
    return choice.m_nTicksPerRow;
  }
  if (choice.m_nRows > 0) {
    const std::string why =
        nLow < 0 && nHigh >= 0 && choice.m_nRows == 1
            ? fmt::format("--rows 1: the prices {} lie on both sides of "
                          "zero, which always starts a row: give at least 2",
                          Range(nLow, nHigh, unit))
            : fmt::format("--rows {}: no row height lays the prices {} out "
                          "in so few rows",
                          choice.m_nRows, Range(nLow, nHigh, unit));
    return Refusing(
        why, [&] { return ChooseRowHeight(nLow, nHigh, choice.m_nRows); });
  }
  return ChooseDefaultRowHeight(nLow, nHigh);
}

} // namespace

int LayOutRows(CHostProfile &profile, const RowChoice &choice,
               const Decimal &unit, CHostProfile &rows) {
  rows.fnRemoveAll();
  const int nLow = profile.fnGetSession(0).m_nPrice;
  const int nHigh = profile.fnGetSession(profile.fnGetSize() - 1).m_nPrice;
  if (choice.m_nFold == 0 || choice.m_nTicksPerRow > 0) {
    const int nHeight = RowHeight(choice, nLow, nHigh, unit);
    const std::int64_t nFirstRow = FloorDiv(nLow, nHeight) * nHeight;
    const std::int64_t nLastRowEnd =
        FloorDiv(nHigh, nHeight) * nHeight + nHeight - 1;
    if (nFirstRow < INT32_MIN || nLastRowEnd > INT32_MAX) {
      throw Failure(kExitUsage,
                    fmt::format("{} ticks to a row: the rows around the "
                                "prices {} reach beyond the range of prices",
                                nHeight, Range(nLow, nHigh, unit)));
    }
    try {
      BuildRowGrid(profile, nHeight, rows);
    } catch (CException *e) {
      // The edges and the count were checked: what is left is a row whose
      // volume adds up beyond the largest double.
      throw LibraryFailure(e, LibraryStep::kValueArea, "");
    }
    if (choice.m_nFold == 0) {
      return nHeight;
    }
  } else {
    if (rows.fnAppendArray(profile) == 0) {
      throw Failure(kExitInternal, "out of memory while folding the levels");
    }
    // A tick level's range is its own price; a bar's range reaches over
    // other levels and would make the spans overlap.
    CSession *pLevels = rows.Levels().GetData();
    for (int i = 0; i < rows.fnGetSize(); ++i) {
      pLevels[i].m_nLow = pLevels[i].m_nHigh = pLevels[i].m_nPrice;
    }
  }
  // The fold widens the receiving level's range to the folded one's, so
  // m_nLow and m_nHigh end as the lowest and highest price a level holds.
  rows.Shrink(choice.m_nFold);
  CSession *pLevels = rows.Levels().GetData();
  const int n = rows.fnGetSize();
  for (int i = 0; i + 1 < n; ++i) {
    pLevels[i].m_nHigh = pLevels[i + 1].m_nLow - 1;
  }
  return 0;
}

int RowHeightOver(int nLow, int nHigh, const RowChoice &choice,
                  const Decimal &unit) {
  CHostProfile ends;
  ends.AddTick(nLow, 1);
  ends.AddTick(nHigh, 1);
  ends.Finish();
  CHostProfile rows;
  return LayOutRows(ends, choice, unit, rows);
}

} // namespace cli
} // namespace volprofile
