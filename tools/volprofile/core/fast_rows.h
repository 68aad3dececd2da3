#ifndef VOLPROFILE_TOOLS_CORE_FAST_ROWS_H
#define VOLPROFILE_TOOLS_CORE_FAST_ROWS_H

#include "columns.h"
#include "profile_builder.h"

#include <volprofile/volprofile.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace volprofile {
namespace cli {

// A bad row of a range, its line counted from the range's first line (0).
struct RangeRowError {
  std::int64_t m_nLine = 0;
  int m_nColumn = 0;
  std::string m_message;
};

// What one range of a CSV input's rows gives.
struct RangeResult {
  // The range's levels. Scaled (volumes in units of 10^-decimals, summed
  // exactly) while every volume is plain decimal text that fits; plain
  // (volumes added as doubles in the range's order) otherwise, and always
  // with --spread.
  std::unique_ptr<CLevelAccumulator> m_levels;
  // Without --tick-size, the prices are ticks of 10^-m_nPriceScale: the
  // finest step among the range's prices. With it, ticks of the tick size.
  int m_nPriceScale = 0;
  std::int64_t m_nLines = 0; // lines of the range, blank ones too
  std::int64_t m_nRows = 0;  // rows taken
  std::int64_t m_nSkipped = 0;
  // The first bad rows: with --skip-bad the first few skipped ones, without
  // it the one that ended the range.
  std::vector<RangeRowError> m_errors;
  // Set when the range's prices cannot be placed in its own units without
  // knowing the rows before it (they leave the 32-bit range of ticks): then
  // which row fails first, and how, depends on those rows.
  bool m_bUnitTrouble = false;
  RangeRowError m_trouble;
  // An exception (out of memory, a library failure) that ended the range.
  std::exception_ptr m_exception;
};

// The prices read before a range, for reading it again exactly: their
// step (ticks of 10^-m_nScale) and, when there are any, the lowest and the
// highest in ticks of that step.
struct PricesBefore {
  int m_nScale = 0;
  bool m_bAny = false;
  int m_nLowest = 0;
  int m_nHighest = 0;
};

// Reads the rows of ranges of one CSV input: a fast path for the plain
// shapes of tick rows (delimiter-separated fields of plain decimal text, no
// quotes, no spaces), and ProfileBuilder's row code for every other row, so
// that a row gives the same levels and the same message either way. Any
// number of threads may parse with one RangeParser at once.
class RangeParser {
public:
  RangeParser(const BuildOptions &options, const ColumnMap &columns,
              char cDelimiter);

  // Parses the lines of `bytes` (ending at "\n" or "\r\n", the last one
  // maybe without an end) into `result`. Stops at the first bad row unless
  // --skip-bad, and at unit trouble.
  void Parse(std::string_view bytes, RangeResult &result) const;

  // Parses the range again, every row through ProfileBuilder's row code,
  // as the plain reader reads it after the prices `before`: rows whose
  // prices leave the range of ticks are bad rows then, with the plain
  // reader's messages, and there is no unit trouble.
  void ParseAfter(std::string_view bytes, const PricesBefore &before,
                  RangeResult &result) const;

private:
  class Run;
  // ProfileBuilder's row code: false with the column and message of a bad
  // row.
  static bool AddRow(ProfileBuilder &builder, const std::vector<Field> &fields,
                     const ColumnMap &columns, int &nColumn,
                     std::string &message);

  BuildOptions m_options;
  ColumnMap m_columns;
  char m_cDelimiter;
  bool m_bFastTicks; // the fast path can take this input's rows
};

// Reads plain decimal text, [-]digits[.digits] with at most 18 digits, from
// p up to `end` or the delimiter, whichever comes first; p is left there.
// The value is mantissa * 10^-decimals with the fewest decimals. Returns
// false for anything else (p is then anywhere).
bool ReadPlainDecimal(const char *&p, const char *end, char cDelimiter,
                      bool bSigned, std::int64_t &nMantissa, int &nDecimals);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_FAST_ROWS_H
