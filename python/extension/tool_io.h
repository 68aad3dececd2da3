#ifndef VOLPROFILE_PYTHON_EXTENSION_TOOL_IO_H
#define VOLPROFILE_PYTHON_EXTENSION_TOOL_IO_H

// The one place where the module meets the command-line tool's reader and
// its saved profiles, so that a change of the tool's interface stays here.

#include "profile.h"
#include "options.h"
#include "profile_builder.h"
#include "session_profiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace python {

// The most ticks one bar is spread over, as the tool spreads them.
inline constexpr std::int64_t kMaxSpreadTicks = cli::kMaxSpreadTicks;

// One (symbol, session) profile of a read, with what the tool says of it.
struct SessionRead {
  std::string m_symbol; // "" without a symbol column
  std::string m_name;   // "" for no session
  std::int64_t m_nStart = 0;
  std::int64_t m_nEnd = 0; // nanoseconds since the epoch
  std::unique_ptr<Profile> m_pProfile;
  double m_dVolumeRead = 0;
  bool m_bPriced = false; // open, high, low and close in ticks
  int m_nOpen = 0;
  int m_nHigh = 0;
  int m_nLow = 0;
  int m_nClose = 0;
  std::vector<cli::DevelopingPoint> m_developing;
};

struct FilesRead {
  // Every row kept: the one profile, or with sessions or symbols the
  // sessions merged in their order.
  std::unique_ptr<Profile> m_pProfile;
  bool m_bPerSession = false;
  std::vector<SessionRead> m_sessions; // in time order, then symbol
  // Buying, selling and unknown volume, when the trades' sides were read.
  std::unique_ptr<Profile> m_pSides[3];
  double m_dVolumeRead = 0;
  std::int64_t m_nSkippedRows = 0;
  std::vector<std::string> m_skippedMessages;
};

// Reads the CSV files options.m_inputs as a run of the tool with those
// options reads them (the tool's own reading code, its threads, compressed
// files, sides, sessions, windows and symbols). Failures: FileFailure
// (cannot open or read), std::invalid_argument (bad input or options, with
// the tool's message), MemoryFailure.
FilesRead ReadFiles(const cli::Options &options);

// Writes the profile as the tool's saved profile file (the tool's --load
// reads it). Failures: FileFailure.
void SaveToolProfile(Profile &profile, const std::string &path);

// Reads a tool's saved profile file into a plain profile. Failures:
// FileFailure, ArchiveFailure (not a saved profile, damaged).
std::unique_ptr<Profile> LoadToolProfile(const std::string &path);

// How instants are cut into sessions, in the tool's words (--session,
// --session-start, --session-hours, --session-tz).
struct SessionRequest {
  std::string m_kind = "day"; // none, day, week or month
  std::string m_start;        // "HH:MM"; empty: the tool's default
  std::string m_hours;        // "HH:MM-HH:MM"; empty: all day
  std::string m_zone = "UTC";
};

// The session of every instant (nanoseconds since the epoch, UTC):
// pCodes[i] is its session's position in `names` (in order of first
// appearance), or -1 outside the trading hours. Failures:
// std::invalid_argument naming the bad option.
void CutSessions(const std::int64_t *pInstants, std::size_t nCount,
                 const SessionRequest &request, std::int32_t *pCodes,
                 std::vector<std::string> &names);

// The tick size text of the tool ("0.25"); false when it is not a positive
// plain decimal of at most 18 digits.
bool ParseTickSize(const std::string &text, Decimal &unit);

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_TOOL_IO_H
