// Periods of a session built from its ticks or bars, and the check that a
// bar fits a period.
#include <volprofile/analysis/tpo_periods.h>

#include <volprofile/platform/internal/guarded_allocation.h>
#include <volprofile/platform/exceptions.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

namespace volprofile {

namespace {

constexpr std::int64_t kLatestInstant =
    std::numeric_limits<std::int64_t>::max();

// A length in nanoseconds as the units that make it up, largest first
// ("1h30m", "30m", "1s500ms", "0s"), so that a reason names the lengths as a
// host's period option spells them.
std::string DurationText(std::uint64_t nNanos) {
  struct Unit {
    const char *name;
    std::uint64_t nanos;
  };
  static const Unit kUnits[] = {{"d", 86400000000000ULL},
                                {"h", 3600000000000ULL},
                                {"m", 60000000000ULL},
                                {"s", 1000000000ULL},
                                {"ms", 1000000ULL},
                                {"us", 1000ULL},
                                {"ns", 1ULL}};
  if (nNanos == 0) {
    return "0s";
  }
  std::string text;
  for (const Unit &unit : kUnits) {
    if (nNanos >= unit.nanos) {
      text += std::to_string(nNanos / unit.nanos);
      text += unit.name;
      nNanos %= unit.nanos;
    }
  }
  return text;
}

// b - a for a <= b, which always fits 64 bits without a sign.
std::uint64_t Distance(std::int64_t a, std::int64_t b) {
  return static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// The number of the period of nLength nanoseconds, counted from nStart,
// that holds nTime. Raises the invalid-argument exception for a time before
// nStart or a number that does not fit an int.
int PeriodOf(std::int64_t nStart, std::int64_t nLength, std::int64_t nTime) {
  if (nTime < nStart) {
    AfxThrowInvalidArgException();
  }
  const std::uint64_t nIndex =
      Distance(nStart, nTime) / static_cast<std::uint64_t>(nLength);
  if (nIndex > static_cast<std::uint64_t>(INT_MAX)) {
    AfxThrowInvalidArgException();
  }
  return static_cast<int>(nIndex);
}

// Widens period nIndex of periods (ascending numbers) to nHigh and nLow, and
// makes it where it is missing. Raises the memory exception, periods
// unchanged, when it cannot be stored.
void Widen(std::vector<CTpoPeriod> &periods, int nIndex, int nHigh, int nLow) {
  // Inputs in time order touch the last period or open a new one behind it;
  // only a file out of order pays for the search and the insertion.
  if (periods.empty() || periods.back().m_nIndex < nIndex) {
    internal::GuardAllocation([&] {
      periods.push_back(CTpoPeriod{nIndex, nHigh, nLow});
    });
    return;
  }
  auto it = periods.end() - 1;
  if (it->m_nIndex != nIndex) {
    it = std::lower_bound(
        periods.begin(), periods.end(), nIndex,
        [](const CTpoPeriod &period, int n) { return period.m_nIndex < n; });
  }
  if (it->m_nIndex == nIndex) {
    it->m_nHigh = std::max(it->m_nHigh, nHigh);
    it->m_nLow = std::min(it->m_nLow, nLow);
    return;
  }
  internal::GuardAllocation([&] {
    periods.insert(it, CTpoPeriod{nIndex, nHigh, nLow});
  });
}

} // namespace

std::string CheckBarFitsPeriod(std::int64_t nBarStart, std::int64_t nBarEnd,
                               std::int64_t nPeriodLength) {
  std::string reason;
  internal::GuardAllocation([&] {
    if (nPeriodLength < 1) {
      reason = "the period must be longer than zero";
    } else if (nBarEnd < nBarStart) {
      reason = "the bar ends before it starts";
    } else if (Distance(nBarStart, nBarEnd) >
               static_cast<std::uint64_t>(nPeriodLength)) {
      reason = "a bar of " + DurationText(Distance(nBarStart, nBarEnd)) +
               " is longer than the period of " +
               DurationText(static_cast<std::uint64_t>(nPeriodLength)) +
               ": its range cannot be split into periods";
    }
  });
  return reason;
}

CTpoPeriodBuilder::CTpoPeriodBuilder(std::int64_t nSessionStart,
                                     std::int64_t nPeriodLength)
    : m_nSessionStart(nSessionStart), m_nPeriodLength(nPeriodLength) {
  if (nPeriodLength < 1) {
    AfxThrowInvalidArgException();
  }
}

void CTpoPeriodBuilder::AddTick(std::int64_t nTime, int nPrice) {
  AddBar(nTime, nPrice, nPrice, nPrice, nPrice);
}

void CTpoPeriodBuilder::AddBar(std::int64_t nTime, int nOpen, int nHigh,
                               int nLow, int nClose) {
  if (nLow > nHigh || nOpen < nLow || nOpen > nHigh || nClose < nLow ||
      nClose > nHigh) {
    AfxThrowInvalidArgException();
  }
  const int nIndex = PeriodOf(m_nSessionStart, m_nPeriodLength, nTime);
  // Read before the period is stored: the first input is the open and the
  // close whatever its time.
  const bool bFirst = m_vPeriods.empty();
  Widen(m_vPeriods, nIndex, nHigh, nLow);
  // Nothing can fail from here on, so a failure above left the builder as it
  // was.
  if (bFirst || nTime < m_nOpenTime) {
    m_nOpenTime = nTime;
    m_nOpen = nOpen;
  }
  if (bFirst || nTime >= m_nCloseTime) {
    m_nCloseTime = nTime;
    m_nClose = nClose;
  }
}

std::int64_t CTpoPeriodBuilder::GetPeriodStart(int nPeriod) const {
  if (nPeriod < 0) {
    AfxThrowInvalidArgException();
  }
  // The product is checked against the room left before the latest instant
  // first, so that neither it nor the sum can wrap.
  const std::uint64_t nRoom = Distance(m_nSessionStart, kLatestInstant);
  const std::uint64_t nLength = static_cast<std::uint64_t>(m_nPeriodLength);
  if (static_cast<std::uint64_t>(nPeriod) > nRoom / nLength) {
    return kLatestInstant;
  }
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(m_nSessionStart) +
                                   static_cast<std::uint64_t>(nPeriod) *
                                       nLength);
}

std::int64_t CTpoPeriodBuilder::GetPeriodEnd(int nPeriod) const {
  if (nPeriod < 0) {
    AfxThrowInvalidArgException();
  }
  if (nPeriod == INT_MAX) {
    const std::int64_t nStart = GetPeriodStart(nPeriod);
    return Distance(nStart, kLatestInstant) <
                   static_cast<std::uint64_t>(m_nPeriodLength)
               ? kLatestInstant
               : nStart + m_nPeriodLength;
  }
  return GetPeriodStart(nPeriod + 1);
}

} // namespace volprofile
