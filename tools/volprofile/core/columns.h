#ifndef VOLPROFILE_TOOLS_CORE_COLUMNS_H
#define VOLPROFILE_TOOLS_CORE_COLUMNS_H

#include "csv_fields.h"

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
};

// Field positions (from 0) of the columns a file is read from. A file with
// both a high and a low column holds bars, otherwise ticks.
struct ColumnMap {
  int m_nPrice = -1;
  int m_nVolume = -1;
  int m_nHigh = -1;
  int m_nLow = -1;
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
std::optional<std::string> ResolveColumns(const std::vector<Field> &header,
                                          const ColumnNames &names,
                                          const std::string &file,
                                          std::int64_t nLine, ColumnMap &map);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_COLUMNS_H
