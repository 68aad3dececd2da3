// The text of --version.
#include "version_text.h"

#include <volprofile/platform/version.h>

#include <brotli/decode.h>
#include <date/tz.h>
#include <fmt/format.h>
#include <lz4.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <exception>
#include <fstream>

namespace volprofile {
namespace cli {

namespace {

// The zone database's release. The date library reads the system's zone
// files, which do not always say their release to it; Debian's tzdata.zi
// names it on its first line ("# version 2025b").
std::string ZoneDatabase() {
  const char *const kFolder = "/usr/share/zoneinfo";
  std::string release;
  try {
    release = date::get_tzdb().version;
  } catch (const std::exception &e) {
    return std::string("none found (") + e.what() + ")";
  }
  if (release.empty() || release == "unknown") {
    std::ifstream zi(std::string(kFolder) + "/tzdata.zi");
    std::string line;
    const std::string kPrefix = "# version ";
    release = std::getline(zi, line) && line.rfind(kPrefix, 0) == 0
                  ? line.substr(kPrefix.size())
                  : "unknown";
  }
  return fmt::format("the system's IANA database ({}), release {}", kFolder,
                     release);
}

const char *Compiler() {
#if defined(__clang__)
  return "clang " __clang_version__;
#elif defined(__GNUC__)
  return "g++ " __VERSION__;
#else
  return "an unknown compiler";
#endif
}

} // namespace

std::string VersionText() {
  // Brotli packs its version as major << 24 | minor << 12 | patch.
  const unsigned brotli = BrotliDecoderVersion();
  return fmt::format(
      "volprofile {}\n"
      "library: libvolprofile {}\n"
      "compressed input: gzip (zlib {}), zstd {}, xz (liblzma {})\n"
      "parquet input: pages uncompressed or in snappy, gzip, zstd, brotli "
      "{}.{}.{} or lz4 {}\n"
      "time zones: {}\n"
      "built with: {}, C++ {}",
      VOLPROFILE_TOOL_VERSION, LibraryVersion(), zlibVersion(),
      ZSTD_versionString(), lzma_version_string(), brotli >> 24,
      (brotli >> 12) & 0xFFF, brotli & 0xFFF, LZ4_versionString(),
      ZoneDatabase(), Compiler(), __cplusplus);
}

} // namespace cli
} // namespace volprofile
