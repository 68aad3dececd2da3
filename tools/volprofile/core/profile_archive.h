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
//   - the format version, a count (2 bytes little-endian for 1 to 4);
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
//
// Version 4 adds the order flow: it is version 3 with, in each session,
//   - after its close, the volume its rows summed to as they were read (8
//     bytes, a little-endian IEEE double, finite and at least 0) and the most
//     decimals their volume text carried (a count, at most
//     kMaxVolumeDecimals), so that the outputs show them as the run did;
//   - after its levels, its buying, selling and unknown levels, each stored
//     as levels are (a count, then 32 bytes a level);
// then the CRC-32 as in version 2. A run that keeps the sides of its trades
// saves it, for one profile or for sessions alike (one profile is one
// session named "" holding every instant). Versions 1 to 3 hold no sides:
// their volume loads as unknown. A program that reads versions 1 to 3 only
// refuses it as an unknown format version, and no single changed bit turns a
// 4 into a 1, 2 or 3.
// Beyond the checks of every level above, the levels of a version-4 session
// must be as a merged profile leaves them, and its sides must add up to it
// as the tool's own sides do, since each trade goes to the profile and to
// exactly one side:
//   - the session's levels and each side's stand in strictly ascending order
//     of price (one level per price);
//   - each side level's price is the price of one of the session's levels,
//     and its range lies within that level's range;
//   - at each price, buying + selling + unknown (a side without a level
//     there adding 0) differs from the level's volume by at most
//     kSideSumTolerance of that volume. The sums are of the same trades
//     added in other orders: whole volumes below 2^53 give equal sums, and
//     fractional ones a relative difference of at most about n * 2^-52 for n
//     trades at the price, below 2^-20 up to 2^32 trades at one price (and
//     real sums, whose rounding errors partly cancel, stay far from that
//     bound). A file off by more is damaged or made up;
//   - likewise the volume read differs from the sum of the levels' volumes
//     by at most kSideSumTolerance of the larger.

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
  // The volume of its rows as read and the decimals of their text (version
  // 4 keeps them; older versions load with the sum of the levels and the
  // decimals a loaded volume is shown with).
  double m_dVolumeRead = 0;
  int m_nVolumeDecimals = 0;
  // The order flow: with m_bSides, the levels of each side, in the merged
  // form and adding up to m_levels as version 4 requires.
  bool m_bSides = false;
  std::vector<CSession> m_buying;
  std::vector<CSession> m_selling;
  std::vector<CSession> m_unknown;
};

// The most by which a level's three sides may differ from its volume, as a
// share of that volume.
constexpr double kSideSumTolerance = 1.0 / (1 << 20);

// Why the sides of `session` (m_bSides) and its volume read do not add up
// to its levels as a merged profile with its order flow does, or "" when
// they do; prices in messages are formatted with `unit`.
std::string SidesDisagreement(const SavedSession &session, const Decimal &unit);

// The saved form of the sessions with tick size `unit`: version 4 when one
// of them has sides (a session without is then saved with all its volume
// unknown), otherwise version 3. Throws Failure (internal) when a session's
// sides do not add up to its levels (SidesDisagreement), rather than write
// a file that would not load.
std::string SaveSessions(const std::vector<SavedSession> &sessions,
                         const Decimal &unit);

// Reads a saved profile of any version into sessions (one for versions 1 and
// 2; with their sides for version 4); fails as LoadProfile does, for a
// session whose open, high, low or close does not fit a price or whose
// start is not before its end, and for sides that do not add up to their
// session's levels.
void LoadSessions(std::string_view bytes, const std::string &name,
                  std::vector<SavedSession> &sessions, Decimal &unit);
void LoadSessions(const std::string &path, std::vector<SavedSession> &sessions,
                  Decimal &unit);

// The saved form (version 2) of `levels` with tick size `unit`, as bytes.
std::string SaveProfile(CArray<CSession, CSession &> &levels,
                        const Decimal &unit);

// The saved form (version 4) of one profile of every row, `levels`, with its
// sides (each in merged form) and the volume read and its decimals, as one
// session named "" holding every instant. Throws Failure (internal) as
// SaveSessions does.
std::string SaveProfileWithSides(const CArray<CSession, CSession &> &levels,
                                 const CArray<CSession, CSession &> &buying,
                                 const CArray<CSession, CSession &> &selling,
                                 const CArray<CSession, CSession &> &unknown,
                                 double dVolumeRead, int nVolumeDecimals,
                                 const Decimal &unit);

// Reads the saved profile in `bytes` into `levels` and `unit`; `name` names
// it in messages. The sessions of a version-3 file are merged into one
// profile, and the sides of a version-4 file are checked and left out.
// Throws Failure (bad archive) when it is not a saved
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
