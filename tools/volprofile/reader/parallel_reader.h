#ifndef VOLPROFILE_TOOLS_READER_PARALLEL_READER_H
#define VOLPROFILE_TOOLS_READER_PARALLEL_READER_H

#include "input_source.h"
#include "profile_builder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace volprofile {
namespace cli {

// The bytes of one range: ranges start where the one before ended and end
// at the first line end at least this far on (or at the input's end). A
// fixed size, so that where ranges lie, and so the order in which volumes
// that cannot be summed exactly are added, depends on the input alone.
constexpr std::size_t kRangeBytes = std::size_t{4} << 20;

struct ParallelReadOptions {
  int m_nThreads = 1;                      // parsing threads, at least 1
  std::size_t m_nRangeBytes = kRangeBytes; // tests give small ones
  // When given, set to the widest bar's high less its low in ticks of the
  // unit read (at most kMaxSpreadTicks).
  std::int64_t *m_pWidestBar = nullptr;
  // The tick size is the unit a first pass found (ReadSpreadCsvInParallel):
  // a file whose rows go to sessions or symbols is then left to the plain
  // reader (kReadAgainPlain), which does not spread those without a given
  // --tick-size.
  bool m_bUnitFound = false;
};

enum class ParallelRead {
  kDone,          // the input's levels and skipped rows are in the builder
  kReadAgainPlain // the builder refused them in their unit: read the input
                  // again with ProfileBuilder::ReadCsv
};

// Reads one CSV input into `builder` in ranges parsed by several threads,
// with the same header rules, the same levels and the same messages (file,
// line and column of the first bad row in file order, or with --skip-bad
// the same count and first messages) as ProfileBuilder::ReadCsv, whatever
// the number of threads. Not for --spread without --tick-size (its bars wait
// in the builder for the final tick).
//
// Ranges are parsed on their own; without --tick-size a range's prices are
// ticks of its own finest step, brought to the finest step of all when
// merged. When that step takes the prices before a range (of this input or
// the inputs read before) out of the range of ticks, the merging thread
// reads the range again through the plain row code, primed with those
// prices, so that the row that fails and its message are the plain reader's.
//
// Volumes: while every volume of the input is plain decimal text of at most
// 18 digits, each level's volume is the exact sum, rounded once to a
// double. Otherwise, and with --spread, volumes are added as doubles: in
// file order within each range of kRangeBytes, and the ranges' sums in file
// order (a range's exact sum rounded once where its own volumes allowed
// one). The sum of all volumes for the report follows the same rule.
//
// The trades' sides (a side column, signed sizes, the tick or the bar rule)
// are kept per range beside the total, on the same prices and summed by the
// same rule, and given to the builder with the levels. The tick rule reads
// each range without the trades before it: a range's trades before its
// first change of price take their side when the range is merged, from the
// last trade before them, so that every trade gets the side the rule gives
// it in file order.
//
// A file whose rows go to profiles of their own (ProfileBuilder::
// RoutesRowsOf: sessions, a time window, trading hours, a symbol column) is
// routed in the ranges: each range reads each row's time and symbol as
// TimeRouter does, drops the rows it would drop, and keeps a bundle of
// levels, sides, volume read, open, high, low and close and, with
// --profile tpo, TPO periods per (symbol, session); the merge joins the
// bundles of each (symbol, session) in range order and gives them to the
// builder (AddRoutedLevels), as the plain reader would have routed the
// rows. The times of the rows taken, folded range by range in file order,
// give a bar file's bar length as the plain reader finds it. The tick rule then runs over each (symbol,
// session) on its own. With --developing in steps of a length of time each
// bundle keeps each step's volume per price, merged in range order too.
// Not for --developing bar, whose steps follow each session's rows in time
// order (a Failure, internal): a run's plan reads such inputs row by row.
//
// Returns kReadAgainPlain (for a mapped file only, nothing added then) when
// the builder refuses the levels, which the checks while merging should
// leave no room for; for a stream that is a Failure (bad input). Throws
// Failure as ReadCsv does. Calls progress with the bytes done now and then,
// on the calling thread.
ParallelRead
ReadCsvInParallel(ProfileBuilder &builder, const BuildOptions &options,
                  const OpenedInput &input, const std::string &name,
                  const ParallelReadOptions &parallel,
                  const std::function<void(std::int64_t)> &progress);

// Reads the bars of the only input, spread (--spread) without --tick-size,
// in parallel: a first pass finds the unit the plain reader ends with (the
// finest step of the prices) and the widest bar in it, and a second one
// spreads the bars on that unit as ReadCsvInParallel does with it as
// --tick-size. The levels are those of ReadCsv then
// ProfileBuilder::FinishSpreading but for the order in which a price's
// shares are added (in file order within each range, then the ranges in
// file order, as with --tick-size); the messages are the same. Returns
// kReadAgainPlain, having added nothing, where the plain reader must read
// the input: it is not a mapped file, or the builder holds levels already
// (the unit then depends on them), or a bar spans more ticks than --spread
// spreads a bar over, or its rows go to sessions or symbols (spreading
// those needs --tick-size), or a bad row ends the first pass (the plain
// reader says first what it finds first: a bar too wide for the unit of
// its time may come before it).
ParallelRead
ReadSpreadCsvInParallel(ProfileBuilder &builder, const BuildOptions &options,
                        const OpenedInput &input, const std::string &name,
                        const ParallelReadOptions &parallel,
                        const std::function<void(std::int64_t)> &progress);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_READER_PARALLEL_READER_H
