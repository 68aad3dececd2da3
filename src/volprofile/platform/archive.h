#ifndef VOLPROFILE_PLATFORM_ARCHIVE_H
#define VOLPROFILE_PLATFORM_ARCHIVE_H

// The archive that the arrays store themselves in and load themselves from.
class CArchive;

#endif // VOLPROFILE_PLATFORM_ARCHIVE_H
