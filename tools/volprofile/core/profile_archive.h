#ifndef VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H
#define VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace volprofile {
namespace cli {

// A saved profile is a CArchive holding, in order:
//   - the 8 bytes "VPROFILE";
//   - the format version, a count (2 bytes little-endian for 1 or 2);
//   - the tick size: its mantissa (8 bytes, little-endian, two's complement)
//     and its scale (a count);
//   - the levels as the session array's Serialize stores them: their count,
//     then 32 bytes a level (8 bytes of zeros, the price, high and low as
//     32-bit little-endian ticks, 4 bytes of zeros, the volume as a
//     little-endian IEEE double);
//   - from version 2 on, the CRC-32 (zlib's) of every byte before it, 4 bytes
//     little-endian, and nothing after it.
// The version tells the two forms apart: version 1, written before the
// checksum was added, ends with its last level and still loads; version 2 is
// what SaveProfile writes. No single changed bit turns a 2 into a 1, and a
// version-2 file read as version 1 would have 4 bytes too many.
// Either way every level must be one that the CSV reader could have built:
// low <= price <= high, and a finite volume of at least 0.
//
// Version 3 holds several sessions (profiles per session or instrument):
//   - "VPROFILE", the version 3 (a count), the tick size as above;
//   - the number of sessions (a count), then for each: its symbol and its
//     name (each a count of bytes and the bytes), its start and end (8 bytes
//     each: nanoseconds since 1970 UTC, little-endian), a count of 1 when
//     its open, high, low and close are known (0 otherwise), the instants of
//     its open and close and the open, high, low and close in ticks (8 bytes
//     each), and its levels as above (count, then 32 bytes a level);
//   - the CRC-32 of every byte before it, as in version 2.
// A program that reads versions 1 and 2 only refuses it as an unknown
// format version; versions 1 and 2 load as one session named "" holding
// every instant.

// One session of a saved profile.
struct SavedSession {
  std::string m_symbol;
  std::string m_name;
  std::int64_t m_nStart = INT64_MIN;
  std::int64_t m_nEnd = INT64_MAX;
  bool m_bPriced = false;
  std::int64_t m_nOpenTime = 0;
  std::int64_t m_nCloseTime = 0;
  std::int64_t m_nOpen = 0;
  std::int64_t m_nHigh = 0;
  std::int64_t m_nLow = 0;
  std::int64_t m_nClose = 0;
  std::vector<CSession> m_levels;
};

// The saved form (version 3) of the sessions with tick size `unit`.
std::string SaveSessions(const std::vector<SavedSession> &sessions,
                         const Decimal &unit);

// Reads a saved profile of any version into sessions (one for versions 1 and
// 2); fails as LoadProfile does, and for a session whose open, high, low or
// close does not fit a price or whose start is not before its end.
void LoadSessions(std::string_view bytes, const std::string &name,
                  std::vector<SavedSession> &sessions, Decimal &unit);
void LoadSessions(const std::string &path, std::vector<SavedSession> &sessions,
                  Decimal &unit);

// The saved form (version 2) of `levels` with tick size `unit`, as bytes.
std::string SaveProfile(CArray<CSession, CSession &> &levels,
                        const Decimal &unit);

// Reads the saved profile in `bytes` into `levels` and `unit`; `name` names
// it in messages. The sessions of a version-3 file are merged into one
// profile. Throws Failure (bad archive) when it is not a saved
// profile, is truncated, has bytes after its end, fails its checksum, or
// holds a bad tick size or a bad level; `levels` and `unit` are then
// unspecified.
void LoadProfile(std::string_view bytes, const std::string &name,
                 CArray<CSession, CSession &> &levels, Decimal &unit);

// Reads the file at `path` to its end (a pipe or /dev/stdin as well as a
// regular file) and loads it as above. Throws Failure: cannot open when the
// file cannot be opened or read (a folder included), otherwise as above.
void LoadProfile(const std::string &path, CArray<CSession, CSession &> &levels,
                 Decimal &unit);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H
