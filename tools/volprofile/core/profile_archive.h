#ifndef VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H
#define VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <string>
#include <string_view>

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

// The saved form (version 2) of `levels` with tick size `unit`, as bytes.
std::string SaveProfile(CArray<CSession, CSession &> &levels,
                        const Decimal &unit);

// Reads the saved profile in `bytes` into `levels` and `unit`; `name` names
// it in messages. Throws Failure (bad archive) when it is not a saved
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
