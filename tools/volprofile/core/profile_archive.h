#ifndef VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H
#define VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <string>

namespace volprofile {
namespace cli {

// A saved profile is a CArchive holding, in order: the 8 bytes "VPROFILE",
// the format version (a count, 1), the tick size as its mantissa (8 bytes,
// little-endian) and scale (a count), then the levels as the session array's
// Serialize stores them.

// The saved form of `levels` with tick size `unit`, as bytes.
std::string SaveProfile(CArray<CSession, CSession &> &levels,
                        const Decimal &unit);

// Reads the file at `path` into `levels` and `unit`. Throws Failure: cannot
// open when the file cannot be read, bad archive when it is not a saved
// profile, is truncated, has bytes after its levels or holds a bad tick size.
void LoadProfile(const std::string &path, CArray<CSession, CSession &> &levels,
                 Decimal &unit);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_PROFILE_ARCHIVE_H
