#ifndef VOLPROFILE_PLATFORM_VERSION_H
#define VOLPROFILE_PLATFORM_VERSION_H

#include <volprofile/export.h>

namespace volprofile {

// The version of the library a program runs with, "major.minor.patch": that
// of the shared library loaded, which may be newer than the headers the
// program was built with (a library of the same major version keeps the
// interface).
VOLPROFILE_EXPORT const char *LibraryVersion();

} // namespace volprofile

#endif // VOLPROFILE_PLATFORM_VERSION_H
