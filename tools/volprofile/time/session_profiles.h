#ifndef VOLPROFILE_TOOLS_TIME_SESSION_PROFILES_H
#define VOLPROFILE_TOOLS_TIME_SESSION_PROFILES_H

#include "developing_steps.h"
#include "host_profile.h"
#include "instant.h"
#include "session_periods.h"
#include "sessions.h"
#include "side_profiles.h"


#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace volprofile {
namespace cli {

// The open, high, low and close of rows that may come in any time order:
// the open is the price of the row of the earliest time, the close of the
// latest; of rows of one time, the first read opens and the last read
// closes. Rows read in parts (ranges of a file read on several threads)
// fold part by part, in file order, to the same prices.
struct SessionPrices {
  bool m_bPriced = false;
  Instant m_nOpenTime = 0;
  Instant m_nCloseTime = 0;
  int m_nOpen = 0;
  int m_nHigh = 0;
  int m_nLow = 0;
  int m_nClose = 0;

  // One row, or the prices of rows read after those so far.
  void Note(Instant nOpenTime, int nOpen, Instant nCloseTime, int nClose,
            int nHigh, int nLow) {
    if (!m_bPriced) {
      m_bPriced = true;
      m_nOpenTime = nOpenTime;
      m_nOpen = nOpen;
      m_nCloseTime = nCloseTime;
      m_nClose = nClose;
      m_nHigh = nHigh;
      m_nLow = nLow;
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
    m_nHigh = nHigh > m_nHigh ? nHigh : m_nHigh;
    m_nLow = nLow < m_nLow ? nLow : m_nLow;
  }
  void Note(const SessionPrices &later) {
    if (later.m_bPriced) {
      Note(later.m_nOpenTime, later.m_nOpen, later.m_nCloseTime,
           later.m_nClose, later.m_nHigh, later.m_nLow);
    }
  }
};

// One instrument's profile of one session, with what the outputs say of it
// besides the levels: the volumes read, and the open, high, low and close.
struct SessionProfile {
  std::string m_symbol; // "" without a symbol column
  Session m_session;
  CHostProfile m_profile;
  double m_dVolumeRead = 0;
  int m_nVolumeDecimals = 0;
  // Open: the price of the row of the earliest time; close: of the latest
  // (of rows of one time, the first read opens and the last read closes).
  bool m_bPriced = false;
  Instant m_nOpenTime = 0;
  Instant m_nCloseTime = 0;
  int m_nOpen = 0;
  int m_nHigh = 0;
  int m_nLow = 0;
  int m_nClose = 0;
  // The open, high, low and close above as SessionPrices, and back.
  SessionPrices Prices() const;
  void SetPrices(const SessionPrices &prices);
  // With order flow: the session's buying, selling and unknown volume on
  // its profile's prices (made at its first row read with sides; the volume
  // it had then is unknown). Null: all of its volume is unknown.
  std::unique_ptr<SideProfiles> m_pSides;
  // --developing: the volume of each price in each step (steps of a length
  // of time; with `bar` each row's time), which WalkSteps walks in time
  // order into the levels once the session's rows are known.
  DevelopingSteps m_steps;
  Instant m_nLastTime = kEarliestInstant; // of the last row taken
  // --profile tpo: the periods of the session so far.
  std::unique_ptr<SessionPeriods> m_periods;
};

// Every (symbol, session) profile of a run, ordered by the session's start
// and then by symbol, which is the order the outputs give them in.
class SessionProfiles {
public:
  // The profile of symbol in session, made empty when new.
  SessionProfile &At(const std::string &symbol, const Session &session);
  // The profiles in time order, then symbol.
  std::vector<SessionProfile *> InOrder();
  std::size_t Count() const { return m_profiles.size(); }
  // Multiplies every price of every profile by nFactor, or returns false and
  // changes nothing when one would not fit.
  bool Scale(std::int64_t nFactor);

private:
  std::map<std::pair<Instant, std::string>, std::unique_ptr<SessionProfile>>
      m_profiles;
  SessionProfile *m_pLast = nullptr; // the one At gave last, asked again
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_SESSION_PROFILES_H
