#ifndef VOLPROFILE_PYTHON_EXTENSION_TOOL_IO_H
#define VOLPROFILE_PYTHON_EXTENSION_TOOL_IO_H

// The one place where the module meets the command-line tool's reader and
// its saved profiles, so that a change of the tool's interface stays here.

#include "profile.h"
#include "profile_builder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace python {

// The most ticks one bar is spread over, as the tool spreads them.
inline constexpr std::int64_t kMaxSpreadTicks = cli::kMaxSpreadTicks;

// The tool's reading options, in the module's words.
struct CsvReadOptions {
  std::optional<Decimal> m_tickSize; // none: the finest step of the prices
  std::string m_priceColumn;         // empty: found by the usual names
  std::string m_volumeColumn;
  std::string m_highColumn;
  std::string m_lowColumn;
  std::string m_barPrice = "close"; // close, typical or mid
  bool m_bSpread = false;
  bool m_bRound = false;
  bool m_bSkipBad = false;
  char m_cDelimiter = 0; // 0: detected from the header
  std::int64_t m_nMaxLineLength = cli::kDefaultMaxLineLength;
};

struct CsvReadResult {
  std::unique_ptr<Profile> m_pProfile;
  std::int64_t m_nSkippedRows = 0;
};

// Reads one CSV file as the tool reads it, into a plain profile. Failures:
// FileFailure (cannot open or read), std::invalid_argument (bad input or
// options), MemoryFailure.
CsvReadResult ReadCsvFile(const std::string &path,
                          const CsvReadOptions &options);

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
