#ifndef VOLPROFILE_TOOLS_READER_FAST_ROWS_H
#define VOLPROFILE_TOOLS_READER_FAST_ROWS_H

#include "columns.h"
#include "decimal.h"
#include "developing_step.h"
#include "developing_steps.h"
#include "profile_builder.h"
#include "row_router.h"
#include "session_profiles.h"
#include "side_classifier.h"
#include "trade_side.h"

#include <volprofile/volprofile.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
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
  bool m_bFatal = false; // a line too long: ends the input even with --skip-bad
};

// Sums of volume units: 2^31 rows of 2^63 units fit with room to spare.
__extension__ typedef __int128 VolumeUnits;
__extension__ typedef unsigned __int128 VolumeUnitBits;
constexpr VolumeUnits kMostVolumeUnits =
    static_cast<VolumeUnits>(~static_cast<VolumeUnitBits>(0) >> 1);

// The trades of a range that the tick rule classified, read without the
// trades before the range: those up to its first change of price are in its
// unknown side, and take the side the rule gives the first of them after
// the last trade before the range (none at a file's start: unknown).
struct TickRunEnds {
  bool m_bAny = false; // the range classified trades
  Decimal m_first;     // the price of its first
  Decimal m_last;      // the price of its last
  TradeSide m_lastSide = TradeSide::kUnknown; // unknown: no change of price
};

// The levels of one profile that a range's rows make: the total and, when
// the sides of the trades are read, each side's volume on the same prices.
// All of one range's accumulators are of one kind and in the same units.
// Scaled (volumes in units of 10^-decimals, summed exactly) while every
// volume is plain decimal text that fits; plain (volumes added as doubles
// in the range's order) otherwise, and always with --spread.
struct RangeLevels {
  std::unique_ptr<CLevelAccumulator> m_total;
  // Indexed by TradeSide: unknown, buying, selling; null without sides.
  std::unique_ptr<CLevelAccumulator> m_sides[3];
  TickRunEnds m_tickRun; // with the tick rule

  bool HasSides() const { return m_sides[0] != nullptr; }
  CLevelAccumulator &Side(TradeSide side) {
    return *m_sides[static_cast<int>(side)];
  }
  // Calls f on every accumulator while it returns true; whether they all
  // did.
  template <typename F> bool Each(F f) {
    if (!f(m_total)) {
      return false;
    }
    if (HasSides()) {
      for (std::unique_ptr<CLevelAccumulator> &side : m_sides) {
        if (!f(side)) {
          return false;
        }
      }
    }
    return true;
  }
};

// The rows of a range that go to one profile: those of one instrument in one
// session when the rows are routed by time or symbol, else all of them (one
// bundle of symbol "" and the session of everything).
struct RangeBundle {
  std::string m_symbol;
  Session m_session;
  // Its levels; every bundle of a range is of the same kind and units.
  RangeLevels m_levels;
  // The tick rule over its trades while the range is read: the rule
  // compares a trade with the one before it of the same symbol and session.
  TickRule m_tickRule;
  // The sum of its rows' volumes, as the range's, and the most decimals
  // their texts carry.
  VolumeUnits m_nVolumeUnits = 0;
  double m_dVolume = 0;
  int m_nVolumeTextDecimals = 0;
  // Open, high, low and close in the range's ticks; the high and the low
  // bound every price of its levels.
  SessionPrices m_prices;
  // With TPO periods: the periods its rows traded in, in the range's ticks.
  std::unique_ptr<SessionPeriods> m_periods;
  // With --developing in steps of a length of time: each step's volume at
  // each price, in the range's ticks.
  DevelopingSteps m_steps;
};

// What one range of a CSV input's rows gives.
struct RangeResult {
  // The range's profiles, in the order of their first rows.
  std::vector<std::unique_ptr<RangeBundle>> m_bundles;
  // Without --tick-size, the prices are ticks of 10^-m_nPriceScale: the
  // finest step among the range's prices. With it, ticks of the tick size.
  int m_nPriceScale = 0;
  // The sum of the rows' volumes: in units of 10^-m_nVolumeDecimals for a
  // scaled accumulator (exact), else as doubles in the range's order.
  bool m_bExactVolumes = true;
  VolumeUnits m_nVolumeUnits = 0;
  int m_nVolumeDecimals = 0;
  double m_dVolume = 0;
  // The most decimals the rows' volume texts carry, as the table shows them.
  int m_nVolumeTextDecimals = 0;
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
  // Without --tick-size, for bars stored at their mid or typical price: the
  // range's price scale when its first such bar was taken, or -1. The price
  // is taken in ticks of the unit so far; finer prices before the range
  // would have given another tick.
  int m_nFirstDerivedScale = -1;
  // The widest bar taken, its high less its low in ticks of the range's
  // prices, at most kMaxSpreadTicks: what spreading on the unit found
  // would meet.
  std::int64_t m_nWidestBar = 0;
  // With TPO periods: the times of the rows taken, in file order, for the
  // length of a bar file's bars.
  BarSpacing m_barSpacing;
  // An exception (out of memory, a library failure) that ended the range.
  std::exception_ptr m_exception;
};

// A bar's high less its low in ticks (at most kMaxSpreadTicks) in ticks
// nUp decimals finer, again at most kMaxSpreadTicks.
inline std::int64_t WidenedBar(std::int64_t nTicks, int nUp) {
  if (nTicks == 0 || nUp <= 0) {
    return nTicks;
  }
  if (nUp > 6) {
    return kMaxSpreadTicks; // a tick is more than a million finer ones
  }
  std::int64_t n = nTicks;
  for (int k = 0; k < nUp && n < kMaxSpreadTicks; ++k) {
    n *= 10;
  }
  return std::min(n, kMaxSpreadTicks);
}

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
// quotes, no spaces; ticks, and bars, spread only with --tick-size), and
// ProfileBuilder's row code for every other row, so
// that a row gives the same levels and the same message either way. The
// fast path also reads a side column's one-letter and table spellings,
// signed sizes and a bar's open, and classifies by the tick or the bar rule
// with the row code's rule, so that a row's side is the same either way.
// Any number of threads may parse with one RangeParser at once.
class RangeParser {
public:
  // cLineEnd: the byte that ends the input's lines, '\n' ("\r\n" too) or,
  // for classic Mac files, '\r'.
  // With `route`, each row goes to the bundle of its symbol and session,
  // and rows outside the window, the trading hours or the chosen symbol are
  // dropped, as TimeRouter::Route does on the plain reader.
  // sides: where the rows' sides come from (ProfileBuilder::FileColumns);
  // with kNone the ranges keep no sides. nTpoPeriod (with `route`): the
  // length of TPO periods, which each bundle then keeps as TimeRouter::Took
  // does; 0 for none. developing (with `route`): the step of --developing,
  // of a length of time, whose steps each bundle then keeps as Took does.
  RangeParser(const BuildOptions &options, const ColumnMap &columns,
              char cDelimiter, char cLineEnd, RowSides sides = RowSides::kNone,
              const std::optional<RowRouter::Setup> &route = std::nullopt,
              Instant nTpoPeriod = 0,
              const std::optional<DevelopingStep> &developing = std::nullopt);

  RowSides Sides() const { return m_sides; }

  // Parses the lines of `bytes` (the last one maybe without an end) into
  // `result`. Stops at the first bad row unless --skip-bad, at a line longer
  // than the longest line allowed, and at unit trouble.
  void Parse(std::string_view bytes, RangeResult &result) const;

  // Parses the range again, every row through ProfileBuilder's row code,
  // as the plain reader reads it after the prices `before`: rows whose
  // prices leave the range of ticks are bad rows then, with the plain
  // reader's messages, and there is no unit trouble.
  void ParseAfter(std::string_view bytes, const PricesBefore &before,
                  RangeResult &result) const;

private:
  class Run;
  // ProfileBuilder's row code: true with the row's volume and the decimals
  // its text carries, false with the column and message of a bad row.
  static bool AddRow(ProfileBuilder &builder, const std::vector<Field> &fields,
                     const ColumnMap &columns, int &nColumn,
                     std::string &message, double &dVolume, int &nTextDecimals,
                     TradeSide &side);

  BuildOptions m_options;
  ColumnMap m_columns;
  char m_cDelimiter;
  char m_cLineEnd;
  RowSides m_sides;
  std::optional<RowRouter::Setup> m_route;
  Instant m_nTpoPeriod;
  std::optional<DevelopingStep> m_developing;
  // The parser's own number: what a thread's table of prices read so far
  // was filled for.
  std::uint64_t m_nId;
  bool m_bBarOpens; // a bar's open column opens sessions: read as a price
  std::size_t m_nNeeded; // the fields a row needs, routed fields included
  bool m_bFastRows; // the fast path can take this input's rows
  // What the fast path reads from each field up to the last one the rows
  // need: kUnusedField, a price (price, high, low, open), kVolumeField,
  // kSideField or a routed field (time, date, symbol).
  std::vector<unsigned char> m_roles;
  // The bytes that end a field's plain text: the delimiter, the line's end,
  // "\r" and the quote.
  std::array<unsigned char, 256> m_stops{};
  static constexpr unsigned char kUnusedField = 0;
  static constexpr unsigned char kPriceField = 1; // then high, low, open
  static constexpr unsigned char kHighField = 2;
  static constexpr unsigned char kLowField = 3;
  static constexpr unsigned char kOpenField = 4;
  static constexpr unsigned char kVolumeField = 5;
  static constexpr unsigned char kSideField = 6;
  static constexpr unsigned char kTimeField = 7; // the time, or time of day
  static constexpr unsigned char kDateField = 8; // the date of a pair
  static constexpr unsigned char kSymbolField = 9;
  // With --tick-size, its grid: a price of mantissa * 10^-s is mantissa *
  // m_nGridFactor[s] units of the tick size's last decimal (0: none), while
  // the mantissa's magnitude is at most m_nGridLimit[s]. Those units are a
  // multiple of the tick's mantissa d = d' * 2^m_nTickShift (d' odd) when
  // units * m_nTickInverse (d''s inverse modulo 2^64) turned right by
  // m_nTickShift is at most m_nMostTickMultiple (2^64 - 1) / d, and that is
  // then the quotient: no division per row.
  std::int64_t m_nGridFactor[kMaxDecimalDigits + 1] = {};
  std::int64_t m_nGridLimit[kMaxDecimalDigits + 1] = {};
  std::uint64_t m_nTickInverse = 0;
  int m_nTickShift = 0;
  std::uint64_t m_nMostTickMultiple = 0;
};

// Reads plain decimal text, [-]digits[.digits] with at most 18 digits, from
// p up to `end` or the delimiter, whichever comes first; p is left there.
// The value is mantissa * 10^-decimals with the fewest decimals. Returns
// false for anything else (p is then anywhere).
bool ReadPlainDecimal(const char *&p, const char *end, char cDelimiter,
                      bool bSigned, std::int64_t &nMantissa, int &nDecimals);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_READER_FAST_ROWS_H
