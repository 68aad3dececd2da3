#ifndef VOLPROFILE_TOOLS_CORE_COLUMNS_H
#define VOLPROFILE_TOOLS_CORE_COLUMNS_H

#include "csv_fields.h"
#include "trade_side.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// Column names given on the command line; an empty name means "find it by
// the usual header names".
struct ColumnNames {
  std::string m_price;
  std::string m_volume;
  std::string m_high;
  std::string m_low;
  std::string m_side; // empty: a header of kSideColumnNames, if any
  std::string m_open; // empty: "open"
};

// Which of the optional order-flow columns a read looks for.
struct OrderFlowColumns {
  bool m_bSide = false; // a side column (by m_side or a side header)
  bool m_bOpen = false; // the bars' open (--classify bar)
  bool m_bOpenIfAny = false; // the bars' open if the header has one
};

// Field positions (from 0) of the columns a file is read from. A file with
// both a high and a low column holds bars, otherwise ticks.
struct ColumnMap {
  int m_nPrice = -1;
  int m_nVolume = -1;
  int m_nHigh = -1;
  int m_nLow = -1;
  int m_nSide = -1; // the side column, if read
  SideColumnKind m_sideKind = SideColumnKind::kSide;
  int m_nOpen = -1; // the bars' open, if read
  std::vector<std::string> m_names; // header name of every field
  bool IsBars() const { return m_nHigh >= 0; }
  // The field position after the last column the rows need.
  int NeededFields() const;
};

// Finds the columns in a header line, matching names without regard to case:
// the price as price, last or close; the volume as volume, size, qty,
// quantity or amount; high and low by those names. Fills `map` and returns
// nothing, or returns the reason, naming the file and the header's line
// nLine, when a column is missing or more than one header matches it, when
// only one of high and low is there, or when one header plays two roles.
//
// With flow.m_bSide, the side column too: the one named by names.m_side (a
// buyer-maker column when its name is one of kSideColumnNames of that kind,
// a side column otherwise), else the one header of kSideColumnNames, if
// any; more than one is ambiguous. With flow.m_bOpen, the open column of
// bars (names.m_open or "open"), which must then be there; with
// flow.m_bOpenIfAny, that column if it is there.
std::optional<std::string> ResolveColumns(const std::vector<Field> &header,
                                          const ColumnNames &names,
                                          const std::string &file,
                                          std::int64_t nLine, ColumnMap &map,
                                          const OrderFlowColumns &flow = {});

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_COLUMNS_H
