// Saved profiles through the library's archive.
#include "profile_archive.h"

#include "failure.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace volprofile {
namespace cli {

namespace {

constexpr char kMagic[8] = {'V', 'P', 'R', 'O', 'F', 'I', 'L', 'E'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kLevelImageBytes = 32;

void WriteInt64(CArchive &ar, std::int64_t nValue) {
  unsigned char bytes[8];
  auto u = static_cast<std::uint64_t>(nValue);
  for (unsigned char &byte : bytes) {
    byte = static_cast<unsigned char>(u & 0xFF);
    u >>= 8;
  }
  ar.Write(bytes, sizeof bytes);
}

bool ReadInt64(CArchive &ar, std::int64_t &nValue) {
  unsigned char bytes[8];
  if (ar.Read(bytes, sizeof bytes) != sizeof bytes) {
    return false;
  }
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) {
    u = (u << 8) | bytes[i];
  }
  nValue = static_cast<std::int64_t>(u);
  return true;
}

[[noreturn]] void Damaged(const std::string &path, const std::string &why) {
  throw Failure(kExitBadArchive,
                fmt::format("{}: damaged saved profile: {}", path, why));
}

} // namespace

std::string SaveProfile(CArray<CSession, CSession &> &levels,
                        const Decimal &unit) {
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  CArchive ar(buffer, CArchive::store);
  ar.Write(kMagic, sizeof kMagic);
  ar.WriteCount(kVersion);
  WriteInt64(ar, unit.m_nMantissa);
  ar.WriteCount(static_cast<std::uint32_t>(unit.m_nScale));
  levels.Serialize(ar);
  ar.Close();
  return buffer.str();
}

void LoadProfile(const std::string &path, CArray<CSession, CSession &> &levels,
                 Decimal &unit) {
  std::filebuf file;
  if (file.open(path, std::ios::in | std::ios::binary) == nullptr) {
    throw Failure(kExitCannotOpen, fmt::format("{}: cannot open: {}", path,
                                               std::strerror(errno)));
  }
  const auto nSize = file.pubseekoff(0, std::ios::end, std::ios::in);
  file.pubseekpos(0, std::ios::in);
  try {
    CArchive ar(file, CArchive::load);
    char magic[sizeof kMagic];
    if (ar.Read(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, kMagic, sizeof magic) != 0) {
      throw Failure(kExitBadArchive,
                    fmt::format("{}: not a saved volprofile profile", path));
    }
    if (ar.ReadCount() != kVersion) {
      Damaged(path, "unknown format version");
    }
    std::int64_t nMantissa = 0;
    if (!ReadInt64(ar, nMantissa)) {
      Damaged(path, "it ends inside the tick size");
    }
    const std::uint32_t nScale = ar.ReadCount();
    if (nMantissa <= 0 || nMantissa >= PowerOfTen(kMaxDecimalDigits) ||
        nScale > static_cast<std::uint32_t>(kMaxDecimalDigits) ||
        (nScale > 0 && nMantissa % 10 == 0)) {
      Damaged(path, "bad tick size");
    }
    // The level count must match the bytes that follow, so that a damaged
    // count is caught before it asks for memory.
    const auto nCountAt = file.pubseekoff(0, std::ios::cur, std::ios::in);
    const std::uint32_t nCount = ar.ReadCount();
    const auto nImagesAt = file.pubseekoff(0, std::ios::cur, std::ios::in);
    if (static_cast<std::uint64_t>(nSize - nImagesAt) !=
        static_cast<std::uint64_t>(nCount) * kLevelImageBytes) {
      Damaged(path,
              fmt::format("it holds {} bytes of levels for a count of {}",
                          static_cast<long long>(nSize - nImagesAt), nCount));
    }
    file.pubseekpos(nCountAt, std::ios::in);
    levels.Serialize(ar);
    ar.Close();
    unit.m_nMantissa = nMantissa;
    unit.m_nScale = static_cast<int>(nScale);
  } catch (CException *e) {
    throw LibraryFailure(e, LibraryStep::kLoadProfile, path);
  }
}

} // namespace cli
} // namespace volprofile
