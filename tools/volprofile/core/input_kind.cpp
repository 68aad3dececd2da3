// Telling compressed and binary inputs from CSV text by their first bytes.
#include "input_kind.h"

namespace volprofile {
namespace cli {

const char *NonTextInputKind(std::string_view start) {
  using namespace std::string_view_literals;
  static const struct {
    std::string_view m_magic;
    const char *m_kind;
  } kSignatures[] = {
      {"\x1f\x8b"sv, "gzip-compressed"},
      {"\x28\xb5\x2f\xfd"sv, "zstd-compressed"},
      {"\xfd\x37zXZ\0"sv, "xz-compressed"},
      {"PK\x03\x04"sv, "a zip archive"},
      {"PK\x05\x06"sv, "a zip archive"},
      // A Parquet file is read from a file (its footer is at its end): met
      // here, it came through a pipe or was cut short.
      {"PAR1"sv, "a Parquet file, read only from a whole file (not a pipe)"},
      // Byte order marks of UTF-16, as spreadsheets save "Unicode text".
      {"\xff\xfe"sv, "UTF-16 text (save it as UTF-8)"},
      {"\xfe\xff"sv, "UTF-16 text (save it as UTF-8)"},
  };
  for (const auto &signature : kSignatures) {
    if (start.substr(0, signature.m_magic.size()) == signature.m_magic) {
      return signature.m_kind;
    }
  }
  // "BZh", a block size digit, then the block magic (pi in BCD).
  if (start.size() >= 10 && start.substr(0, 3) == "BZh" && start[3] >= '1' &&
      start[3] <= '9' && start.substr(4, 6) == "1AY&SY") {
    return "bzip2-compressed";
  }
  if (start.find('\0') != std::string_view::npos) {
    return "binary (it holds NUL bytes)";
  }
  return nullptr;
}

} // namespace cli
} // namespace volprofile
