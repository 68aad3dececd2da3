#ifndef VOLPROFILE_TOOLS_CORE_PROFILE_BUILDER_H
#define VOLPROFILE_TOOLS_CORE_PROFILE_BUILDER_H

#include "columns.h"
#include "decimal.h"
#include "host_profile.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// The price a bar is stored at.
enum class BarPrice {
  kClose,   // the close (the price column)
  kTypical, // (high + low + close) / 3, to the nearest tick
  kMid      // (high + low) / 2, to the nearest tick, a half to the lower
};

struct BuildOptions {
  // The price unit; none: the finest decimal step among the prices read
  // (and the units of loaded profiles).
  std::optional<Decimal> m_tickSize;
  bool m_bRound = false;  // round off-grid prices instead of refusing them
  bool m_bSpread = false; // spread a bar's volume over its ticks
  bool m_bSkipBad = false;
  BarPrice m_barPrice = BarPrice::kClose;
  char m_cDelimiter = 0; // 0: detected from the header
  ColumnNames m_columns;
};

// The most ticks one bar is spread over.
constexpr std::int64_t kMaxSpreadTicks = 1000000;

// Reads CSV files and saved levels into one profile. Prices become ticks of
// the unit; ticks become fnAddTick, bars fnAddRange or, spread, one
// fnAddTick per tick of their range.
class ProfileBuilder {
public:
  ProfileBuilder(const BuildOptions &options, CHostProfile &profile);

  // Reads one CSV stream named `name` in messages. Calls progress with the
  // bytes read now and then. Throws Failure: bad input (a bad header, an
  // empty file, a bad row unless skipped) or cannot open (a read error).
  void ReadCsv(std::FILE *file, const std::string &name,
               const std::function<void(std::int64_t)> &progress);

  // Adds saved levels whose prices are ticks of `unit`. Throws Failure (bad
  // archive) naming `name` when they cannot be brought to this unit.
  void AddSavedLevels(const CArray<CSession, CSession &> &levels,
                      const Decimal &unit, const std::string &name);

  // Adds the levels of one CSV input read elsewhere (in parallel ranges):
  // prices in ticks of `unit` (the tick size, or without one a power of ten
  // at least as fine as every price of the input), and the rows it skipped.
  // Returns false, changing nothing, when that unit takes the prices read so
  // far or these levels out of range.
  bool AddReadLevels(const CArray<CSession, CSession &> &levels,
                     const Decimal &unit, std::int64_t nSkipped,
                     const std::vector<std::string> &skippedMessages);

  // The lowest and the highest price (lows and highs included) of the
  // levels added so far, in ticks of Unit(); false when there are none.
  bool PriceExtremes(int &nLowest, int &nHighest) const;

  // The price unit of the profile as it stands.
  Decimal Unit() const;
  // Rows skipped with --skip-bad, and the messages of the first few.
  std::int64_t SkippedRows() const { return m_nSkipped; }
  const std::vector<std::string> &SkippedMessages() const {
    return m_skippedMessages;
  }

private:
  // Ranges of a file read in parallel take their odd rows through AddRow.
  friend class RangeParser;

  struct RowError {
    int m_nColumn;
    std::string m_message;
  };
  // Takes in one data row; returns the error instead when it is bad.
  std::optional<RowError> AddRow(const std::vector<Field> &fields,
                                 const ColumnMap &columns);
  std::optional<RowError> PriceField(const Field &field, const char *what,
                                     Decimal &value);
  std::optional<RowError> Convert(const Field &field, const char *what,
                                  const Decimal &value, std::int32_t &nTicks);
  // Without a given tick size, makes the unit fine enough for `step` too,
  // rescaling the levels read so far. Returns false when they do not fit.
  bool Refine(const Decimal &step);
  std::optional<RowError> RefineForPrice(const Field &field,
                                         const Decimal &price);

  BuildOptions m_options;
  CHostProfile &m_profile;
  // Without a given tick size: the largest unit that every price read so far
  // and every loaded unit is a multiple of.
  std::optional<Decimal> m_unit;
  std::int64_t m_nSkipped = 0;
  std::vector<std::string> m_skippedMessages;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_PROFILE_BUILDER_H
