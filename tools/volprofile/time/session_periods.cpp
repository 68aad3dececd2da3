// A session's TPO periods as its rows arrive, and the bars' length.
#include "session_periods.h"

#include "duration_text.h"
#include "failure.h"

#include <volprofile/platform/exceptions.h>

#include <fmt/format.h>

#include <algorithm>

namespace volprofile {
namespace cli {

namespace {

// The start of the period of nLength on the clock that holds nTime.
Instant ClockPeriodStart(Instant nTime, Instant nLength) {
  Instant nRest = nTime % nLength;
  if (nRest < 0) {
    nRest += nLength;
  }
  return nTime - nRest;
}

// The library's refusals of a row as the tool's failures.
[[noreturn]] void ThrowPeriodFailure(CException *e) {
  const bool bMemory = dynamic_cast<CMemoryException *>(e) != nullptr;
  e->Delete();
  if (bMemory) {
    throw Failure(kExitInternal, "out of memory");
  }
  throw Failure(kExitBadInput,
                fmt::format("the rows' times lie too far apart for TPO "
                            "periods of this length (their numbers pass "
                            "{}): give a longer --period or cut the rows "
                            "into sessions",
                            INT32_MAX));
}

} // namespace

SessionPeriods::SessionPeriods(Instant nSessionStart, Instant nLength)
    : m_bOnTheClock(nSessionStart == kEarliestInstant),
      m_nSessionStart(nSessionStart), m_nLength(nLength) {}

void SessionPeriods::MakeRoomFor(Instant nTime) {
  if (!m_builder) {
    m_builder.emplace(m_bOnTheClock ? ClockPeriodStart(nTime, m_nLength)
                                    : m_nSessionStart,
                      m_nLength);
  } else if (m_bOnTheClock && nTime < m_builder->GetSessionStart()) {
    Rebuild(ClockPeriodStart(nTime, m_nLength), 1);
  }
}

void SessionPeriods::NoteOpenAndClose(Instant nOpenTime, int nOpen,
                                      Instant nCloseTime, int nClose) {
  if (!m_builder || !m_builder->HasTrades()) {
    m_nOpenTime = nOpenTime;
    m_nOpen = nOpen;
    m_nCloseTime = nCloseTime;
    m_nClose = nClose;
    return;
  }
  if (nOpenTime < m_nOpenTime) {
    m_nOpenTime = nOpenTime;
    m_nOpen = nOpen;
  }
  if (nCloseTime >= m_nCloseTime) {
    m_nCloseTime = nCloseTime;
    m_nClose = nClose;
  }
}

void SessionPeriods::Add(Instant nTime, int nPrice, int nHigh, int nLow) {
  const int nAt = std::clamp(nPrice, nLow, nHigh);
  try {
    MakeRoomFor(nTime);
    NoteOpenAndClose(nTime, nAt, nTime, nAt);
    m_builder->AddBar(nTime, nAt, nHigh, nLow, nAt);
  } catch (CException *e) {
    ThrowPeriodFailure(e);
  }
}

void SessionPeriods::Merge(const SessionPeriods &later) {
  if (!later.m_builder || !later.m_builder->HasTrades()) {
    return;
  }
  const CTpoPeriodBuilder &theirs = *later.m_builder;
  try {
    MakeRoomFor(theirs.GetPeriodStart(theirs.GetPeriods().front().m_nIndex));
    NoteOpenAndClose(later.m_nOpenTime, later.m_nOpen, later.m_nCloseTime,
                     later.m_nClose);
    // Each of its periods as one bar at the period's start, which is a
    // period start here too: both lay periods from the same start or on the
    // same clock.
    for (const CTpoPeriod &period : theirs.GetPeriods()) {
      m_builder->AddBar(theirs.GetPeriodStart(period.m_nIndex), period.m_nLow,
                        period.m_nHigh, period.m_nLow, period.m_nLow);
    }
  } catch (CException *e) {
    ThrowPeriodFailure(e);
  }
}

void SessionPeriods::Rebuild(Instant nStart, std::int64_t nFactor) {
  CTpoPeriodBuilder next(nStart, m_nLength);
  for (const CTpoPeriod &period : m_builder->GetPeriods()) {
    const int nHigh = static_cast<int>(period.m_nHigh * nFactor);
    const int nLow = static_cast<int>(period.m_nLow * nFactor);
    // Each period comes back as one bar at its start.
    next.AddBar(m_builder->GetPeriodStart(period.m_nIndex), nLow, nHigh, nLow,
                nLow);
  }
  m_builder = std::move(next);
}

void SessionPeriods::Scale(std::int64_t nFactor) {
  if (!m_builder || nFactor == 1) {
    return;
  }
  try {
    Rebuild(m_builder->GetSessionStart(), nFactor);
  } catch (CException *e) {
    e->Delete();
    throw Failure(kExitInternal,
                  "the TPO periods do not follow the finer tick size");
  }
  m_nOpen = static_cast<int>(m_nOpen * nFactor);
  m_nClose = static_cast<int>(m_nClose * nFactor);
}

void BarSpacing::BeginFile(const std::string &file, bool bBars) {
  m_file = file;
  m_bBars = bBars;
  m_bHasPrevious = false;
  m_gaps.clear();
}

namespace {

// |a - b| without overflow: both lie in the Instant range.
Instant Distance(Instant a, Instant b) {
  return a > b ? static_cast<Instant>(static_cast<std::uint64_t>(a) -
                                      static_cast<std::uint64_t>(b))
               : static_cast<Instant>(static_cast<std::uint64_t>(b) -
                                      static_cast<std::uint64_t>(a));
}

} // namespace

void BarSpacing::Add(Instant nTime) {
  if (!m_bBars) {
    return;
  }
  if (!m_bHasPrevious) {
    m_nFirst = nTime;
  } else if (nTime != m_nPrevious) {
    ++m_gaps[Distance(nTime, m_nPrevious)];
  }
  m_bHasPrevious = true;
  m_nPrevious = nTime;
}

void BarSpacing::Merge(const BarSpacing &later) {
  if (!later.m_bHasPrevious) {
    return;
  }
  // The gap between this one's last time and its first, then its own.
  const bool bBars = m_bBars;
  m_bBars = true;
  Add(later.m_nFirst);
  m_bBars = bBars;
  for (const auto &[nGap, nCount] : later.m_gaps) {
    m_gaps[nGap] += nCount;
  }
  m_nPrevious = later.m_nPrevious;
}

Instant BarSpacing::BarLength() const {
  Instant nLength = 0;
  std::uint64_t nMost = 0;
  for (const auto &[nGap, nCount] : m_gaps) {
    if (nCount > nMost) { // in ascending gaps: of ties, the shortest
      nLength = nGap;
      nMost = nCount;
    }
  }
  return nLength;
}

std::optional<std::string> BarSpacing::Check(Instant nPeriod) const {
  const Instant nLength = BarLength();
  if (!m_bBars || nLength == 0) {
    return std::nullopt;
  }
  const std::string why = CheckBarFitsPeriod(0, nLength, nPeriod);
  if (why.empty()) {
    return std::nullopt;
  }
  return fmt::format("{}: {} (the bars start {} apart most often): give "
                     "a --period of at least {}, or shorter bars",
                     m_file, why, DurationText(nLength),
                     DurationText(nLength));
}

} // namespace cli
} // namespace volprofile
