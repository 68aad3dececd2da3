/*
 * Supplies the loaded library's version text.
 */
#include <volprofile/platform/version.h>

namespace volprofile {

// Defined out of line, so the text is fixed when the library is compiled.
const char *LibraryVersion() { return VOLPROFILE_VERSION_TEXT; }

} // namespace volprofile
