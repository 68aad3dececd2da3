#ifndef VOLPROFILE_TOOLS_TIME_SESSION_PERIODS_H
#define VOLPROFILE_TOOLS_TIME_SESSION_PERIODS_H

#include "instant.h"

#include <volprofile/analysis/tpo_periods.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace volprofile {
namespace cli {

// The TPO periods of one (symbol, session) profile as its rows are read,
// kept by the library's CTpoPeriodBuilder.
//
// A session with a start (--session) lays its periods from that start, so
// that period A opens the session. The one session of a run without
// --session has no start: its periods are laid on the clock from 1970-01-01
// 00:00 UTC (30-minute periods start at :00 and :30, every period that
// divides a day starts at midnight UTC), and A is the period of the earliest
// row. A row earlier than every row so far moves A back to its period.
class SessionPeriods {
public:
  // Periods of nLength nanoseconds (above 0) from nSessionStart, or on the
  // clock as above when nSessionStart is kEarliestInstant.
  SessionPeriods(Instant nSessionStart, Instant nLength);

  // One row at nTime: a tick (nHigh == nLow == nPrice) or a bar from nLow
  // to nHigh stored at nPrice, which stands for both its open and its
  // close (the stored price lies in the bar's range). Throws Failure (bad
  // input) for a row its period cannot hold: a time before the session's
  // start, or so far from it that the period's number does not fit.
  void Add(Instant nTime, int nPrice, int nHigh, int nLow);

  // Adds the periods of `later`, of the same session and period length in
  // the same price unit, whose rows were read after this one's (a reader
  // that splits a file into ranges merges them in range order): the periods
  // and the open and close are those that adding its rows here would give.
  // Throws Failure as Add does.
  void Merge(const SessionPeriods &later);

  // Multiplies every price by nFactor (the unit became finer), the periods'
  // times unchanged. The prices are the profile's, which the caller has
  // checked fit when scaled.
  void Scale(std::int64_t nFactor);

  // The periods so far; nullptr before the first row.
  const CTpoPeriodBuilder *Builder() const {
    return m_builder ? &*m_builder : nullptr;
  }
  // The session's open and close: the price of the earliest row (of rows of
  // one time, the first added) and of the latest (the last added); 0 before
  // the first row.
  int Open() const { return m_nOpen; }
  int Close() const { return m_nClose; }

private:
  // Makes the builder for a first row at nTime, or moves period A back to
  // nTime's period on the clock; throws the library's exceptions.
  void MakeRoomFor(Instant nTime);
  // The same periods from nStart (a period start at or before the first
  // period's), prices times nFactor.
  void Rebuild(Instant nStart, std::int64_t nFactor);
  void NoteOpenAndClose(Instant nOpenTime, int nOpen, Instant nCloseTime,
                        int nClose);

  bool m_bOnTheClock;
  Instant m_nSessionStart;
  Instant m_nLength;
  std::optional<CTpoPeriodBuilder> m_builder;
  // The open and close with their times, kept here rather than read from
  // the builder, so that periods rebuilt or merged keep them exactly.
  Instant m_nOpenTime = 0;
  Instant m_nCloseTime = 0;
  int m_nOpen = 0;
  int m_nClose = 0;
};

// The length of the bars of one file, as far as it shows: the bars carry
// their start time only, so their length is taken as the most common time
// between two successive bars (in file order, any symbol; bars at the same
// time do not count; of gaps as common, the shortest). Most bars follow
// the one before, so the most common gap is the bar length; the least gap
// is not, as one stray bar a second after another would make hourly bars
// one-second bars that fit any period and letter only the period they
// start in. A file of one bar shows no length and fits.
class BarSpacing {
public:
  // Starts a file: bBars when its rows are bars (high and low columns).
  void BeginFile(const std::string &file, bool bBars);
  void Add(Instant nTime);
  // Adds the times of `later` (its file and kind aside), read after this
  // one's: the gaps are then the ones adding its times here would give.
  void Merge(const BarSpacing &later);
  // The reason, naming the file, when its bars are longer than a period of
  // nPeriod nanoseconds; nothing when they fit or the file holds ticks.
  std::optional<std::string> Check(Instant nPeriod) const;

private:
  std::string m_file;
  bool m_bBars = false;
  bool m_bHasPrevious = false;
  Instant m_nFirst = 0; // of the times added, the first
  Instant m_nPrevious = 0;
  // How often each gap between successive bars occurs; a file's bars
  // are spaced in few distinct gaps, so this stays small.
  std::map<Instant, std::uint64_t> m_gaps;
  // The bar length: the most common gap, 0 when there is none.
  Instant BarLength() const;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_SESSION_PERIODS_H
