#ifndef VOLPROFILE_ANALYSIS_TPO_PERIODS_H
#define VOLPROFILE_ANALYSIS_TPO_PERIODS_H

#include <volprofile/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace volprofile {

// One period of a session that traded: its number in the session and the
// range of prices (in ticks) it traded. Period m_nIndex holds the times from
// the session's start + m_nIndex period lengths (included) to the next
// period's start (excluded), so its number fixes its letter (TpoLetter) and
// its place on the clock even when earlier periods did not trade.
struct VOLPROFILE_EXPORT CTpoPeriod {
  int m_nIndex = 0; // 0 for the period that starts at the session's start
  int m_nHigh = 0;  // highest price traded in the period
  int m_nLow = 0;   // lowest price traded in the period
};

// Why a bar from nBarStart to nBarEnd (nanoseconds, the end excluded) cannot
// be counted in periods of nPeriodLength nanoseconds, or an empty text when
// it can. A bar no longer than the period fits: it is counted in the period
// its start falls into (CTpoPeriodBuilder::AddBar), also when it crosses into
// the next period, since its range cannot be split by time. A longer bar
// holds the trades of more than one period with no way to tell which traded
// where, so it is refused with a reason that gives both lengths ("a bar of
// 1h is longer than the period of 30m"). A bar that ends before it starts
// and a period length below one nanosecond are refused too. A bar of length
// zero (one instant, as a tick is) fits.
//
// Raises the memory exception (CMemoryException*) when the reason cannot be
// had.
VOLPROFILE_EXPORT std::string CheckBarFitsPeriod(std::int64_t nBarStart,
                                                 std::int64_t nBarEnd,
                                                 std::int64_t nPeriodLength);

// Builds the periods of one session from its ticks or from bars no longer
// than the period, as they are read: each input goes to the period
// floor((time - session start) / period length) and widens that period's
// range. Times need not come in order (a file out of time order gives the
// same periods); the memory held grows with the number of periods that
// traded, not with the number of inputs.
//
// The open and the close of the session are the price of its earliest input
// and of its latest (for a bar its open and its close); of inputs at the same
// time the first added is the open and the last added the close, as they
// would have printed.
//
// Failures raise: the invalid-argument exception (CInvalidArgException*) for
// an input the session cannot hold, the memory exception (CMemoryException*)
// when a new period cannot be stored. The builder is then as it was.
class VOLPROFILE_EXPORT CTpoPeriodBuilder {
public:
  // A session starting at nSessionStart (nanoseconds) with periods of
  // nPeriodLength nanoseconds, no period yet. A length below 1 raises the
  // invalid-argument exception.
  CTpoPeriodBuilder(std::int64_t nSessionStart, std::int64_t nPeriodLength);

  // A trade at nPrice (ticks) at nTime. A time before the session's start,
  // or one so late that its period's number would not fit an int, raises
  // the invalid-argument exception.
  void AddTick(std::int64_t nTime, int nPrice);
  // A bar starting at nTime (which CheckBarFitsPeriod has let through), with
  // its open, high, low and close. Raises the invalid-argument exception as
  // AddTick does, and when the prices are not a bar's (nLow above nHigh, or
  // the open or the close outside nLow to nHigh).
  void AddBar(std::int64_t nTime, int nOpen, int nHigh, int nLow, int nClose);

  // The periods that traded, in ascending order of their numbers.
  const std::vector<CTpoPeriod> &GetPeriods() const { return m_vPeriods; }
  // Whether anything was added.
  bool HasTrades() const { return !m_vPeriods.empty(); }
  // The session's open and close (CTpoPeriodBuilder's rule); 0 before the
  // first input.
  int GetOpen() const { return m_nOpen; }
  int GetClose() const { return m_nClose; }

  // The start of period nPeriod: session start + nPeriod period lengths; its
  // end (excluded) is the start of period nPeriod + 1. Instants past the
  // largest 64-bit one are given as that instant. A negative nPeriod raises
  // the invalid-argument exception.
  std::int64_t GetPeriodStart(int nPeriod) const;
  std::int64_t GetPeriodEnd(int nPeriod) const;

  std::int64_t GetSessionStart() const { return m_nSessionStart; }
  std::int64_t GetPeriodLength() const { return m_nPeriodLength; }

private:
  std::int64_t m_nSessionStart;
  std::int64_t m_nPeriodLength;
  std::vector<CTpoPeriod> m_vPeriods;
  std::int64_t m_nOpenTime = 0;
  std::int64_t m_nCloseTime = 0;
  int m_nOpen = 0;
  int m_nClose = 0;
};

} // namespace volprofile

#endif // VOLPROFILE_ANALYSIS_TPO_PERIODS_H
