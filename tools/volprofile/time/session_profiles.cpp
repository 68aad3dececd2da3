// The run's profiles, one per instrument and session.
#include "session_profiles.h"

#include "failure.h"

#include <algorithm>

namespace volprofile {
namespace cli {

namespace {

// Whether n * nFactor (nFactor > 0) fits a price, without overflowing.
constexpr int kLeftBatch = 1 << 12;

bool FitsScaled(std::int64_t n, std::int64_t nFactor) {
  return n <= INT32_MAX / nFactor && n >= INT32_MIN / nFactor;
}

bool CanScale(CHostProfile &profile, std::int64_t nFactor) {
  CArray<CSession, CSession &> &levels = profile.Levels();
  for (int i = 0; i < levels.GetSize(); ++i) {
    const CSession &level = levels.GetAt(i);
    for (std::int64_t n : {level.m_nPrice, level.m_nHigh, level.m_nLow}) {
      if (!FitsScaled(n, nFactor)) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

SessionPrices SessionProfile::Prices() const {
  SessionPrices prices;
  prices.m_bPriced = m_bPriced;
  prices.m_nOpenTime = m_nOpenTime;
  prices.m_nCloseTime = m_nCloseTime;
  prices.m_nOpen = m_nOpen;
  prices.m_nHigh = m_nHigh;
  prices.m_nLow = m_nLow;
  prices.m_nClose = m_nClose;
  return prices;
}

void SessionProfile::SetPrices(const SessionPrices &prices) {
  m_bPriced = prices.m_bPriced;
  m_nOpenTime = prices.m_nOpenTime;
  m_nCloseTime = prices.m_nCloseTime;
  m_nOpen = prices.m_nOpen;
  m_nHigh = prices.m_nHigh;
  m_nLow = prices.m_nLow;
  m_nClose = prices.m_nClose;
}

SessionProfile &SessionProfiles::At(const std::string &symbol,
                                    const Session &session) {
  if (m_pLast != nullptr && m_pLast->m_session.m_nStart == session.m_nStart &&
      m_pLast->m_symbol == symbol) {
    return *m_pLast;
  }
  // A profile the rows leave merges what it gathered, so that memory holds
  // one batch of raw levels (the current session's), not one per session;
  // rows that switch session at every row (instruments interleaved) leave
  // too few to merge.
  if (m_pLast != nullptr && m_pLast->m_profile.PendingLevels() >= kLeftBatch) {
    m_pLast->m_profile.Finish();
    m_pLast->m_profile.Levels().FreeExtra();
  }
  std::unique_ptr<SessionProfile> &slot =
      m_profiles[std::make_pair(session.m_nStart, symbol)];
  if (!slot) {
    slot = std::make_unique<SessionProfile>();
    slot->m_symbol = symbol;
    slot->m_session = session;
  }
  m_pLast = slot.get();
  return *slot;
}

std::vector<SessionProfile *> SessionProfiles::InOrder() {
  std::vector<SessionProfile *> ordered;
  ordered.reserve(m_profiles.size());
  for (auto &entry : m_profiles) {
    ordered.push_back(entry.second.get());
  }
  return ordered;
}

bool SessionProfiles::Scale(std::int64_t nFactor) {
  for (auto &entry : m_profiles) {
    SessionProfile &one = *entry.second;
    if (!CanScale(one.m_profile, nFactor)) {
      return false;
    }
    for (std::int64_t n :
         {one.m_nOpen, one.m_nHigh, one.m_nLow, one.m_nClose}) {
      if (!FitsScaled(n, nFactor)) {
        return false;
      }
    }
  }
  for (auto &entry : m_profiles) {
    SessionProfile &one = *entry.second;
    one.m_profile.Scale(nFactor);
    // The sides' prices are among the profile's, which fitted.
    if (one.m_pSides && !one.m_pSides->Scale(nFactor)) {
      throw Failure(kExitInternal, "a session's sides do not scale with it");
    }
    for (int *p : {&one.m_nOpen, &one.m_nHigh, &one.m_nLow, &one.m_nClose}) {
      *p = static_cast<int>(*p * nFactor);
    }
    one.m_steps.Scale(nFactor);
    if (one.m_periods) {
      one.m_periods->Scale(nFactor);
    }
  }
  return true;
}

} // namespace cli
} // namespace volprofile
