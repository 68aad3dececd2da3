// Saved profiles through the library's archive, with a checksum.
#include "profile_archive.h"

#include "failure.h"
#include "volume_decimals.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <sstream>

namespace volprofile {
namespace cli {

namespace {

// Exactly eight bytes with no terminating zero, so sizeof gives the length both for writing it and
// for comparing it in LoadAny.
constexpr char kMagic[8] = {'V', 'P', 'R', 'O', 'F', 'I', 'L', 'E'};
// LoadAny accepts all four versions. Version 1 has no checksum, 2 adds one, 3 holds several
// sessions and 4 adds each session's volume by side. SaveProfile writes 2; SaveSessions writes 3
// or 4.
constexpr std::uint32_t kUncheckedVersion = 1;
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kSessionsVersion = 3;
constexpr std::uint32_t kSidesVersion = 4;
// What one level takes in the archive. ReadLevels multiplies a stored count by it, so it must
// change together with what the level array's Serialize writes.
constexpr std::size_t kLevelImageBytes = 32;
constexpr std::size_t kChecksumBytes = 4;

// Reads bytes in place, for an archive over bytes already in memory; seeks
// within them so that the loader can measure what follows the header.
class ByteBuffer : public std::streambuf {
public:
  // The bytes are not copied, so they must outlive the buffer. The const_cast is there because
  // setg takes a plain char pointer; no put area is set, so nothing is written through it.
  explicit ByteBuffer(std::string_view bytes) {
    char *pBegin = const_cast<char *>(bytes.data());
    setg(pBegin, pBegin, pBegin + bytes.size());
  }
  // The loader relies on this being the archive's own position, that is, on the archive taking no
  // more bytes from the buffer than it was asked for.
  std::size_t Offset() const {
    return static_cast<std::size_t>(gptr() - eback());
  }
  std::size_t Left() const {
    return static_cast<std::size_t>(egptr() - gptr());
  }
  // The offset counts from the first byte, so this moves forward as well as back. It is not
  // checked against the end; the callers pass offsets they know lie within the bytes.
  void Rewind(std::size_t nOffset) {
    setg(eback(), eback() + nOffset, egptr());
  }
};

// Lowest byte first, whatever the machine's own byte order: 258 is written as 02 01 and six zero
// bytes. Going through the unsigned type makes -1 eight bytes of FF and keeps the shifts well
// defined.
void WriteInt64(CArchive &ar, std::int64_t nValue) {
  unsigned char bytes[8];
  auto u = static_cast<std::uint64_t>(nValue);
  for (unsigned char &byte : bytes) {
    byte = static_cast<unsigned char>(u & 0xFF);
    u >>= 8;
  }
  ar.Write(bytes, sizeof bytes);
}

// The reverse of WriteInt64. Returns false when fewer than eight bytes are left, and nValue then
// keeps its old value.
bool ReadInt64(CArchive &ar, std::int64_t &nValue) {
  unsigned char bytes[8];
  if (ar.Read(bytes, sizeof bytes) != sizeof bytes) {
    return false;
  }
  std::uint64_t u = 0;
  // From the last byte, the highest, down to the first, so each shift makes room for the next
  // lower byte.
  for (int i = 7; i >= 0; --i) {
    u = (u << 8) | bytes[i];
  }
  nValue = static_cast<std::int64_t>(u);
  return true;
}

std::uint32_t Checksum(std::string_view bytes) {
  // The inner call, with a null buffer, gives zlib's starting value. crc32_z takes the length as a
  // size_t, so a long input is not cut to a 32-bit length.
  const auto *pBytes = reinterpret_cast<const Bytef *>(bytes.data());
  return static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, Z_NULL, 0), pBytes, bytes.size()));
}

// Reads the first four bytes, lowest first, as the savers append them. The caller must pass at
// least four.
std::uint32_t StoredChecksum(std::string_view bytes) {
  std::uint32_t nValue = 0;
  for (std::size_t i = kChecksumBytes; i-- > 0;) {
    // Without the cast to unsigned char, a byte above 0x7F could be sign-extended and set all the
    // bits above it.
    nValue = (nValue << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return nValue;
}

// Throws a Failure by value, so when it is called inside LoadAny's try block it passes by the
// handler there, which catches only CException pointers.
[[noreturn]] void Damaged(const std::string &name, const std::string &why) {
  throw Failure(kExitBadArchive,
                fmt::format("{}: damaged saved profile: {}", name, why));
}

// Refuses a level that no CSV row could have made: the CSV reader refuses a
// bar whose high is below its low or whose price lies outside its range, and
// a volume that is not a finite number of at least 0. The level is named
// by its place after `prefix` ("level 2", "session 3: buying level 2").
void CheckLevel(const CSession &level, const std::string &prefix,
                std::size_t nIndex, const Decimal &unit,
                const std::string &name) {
  // Tested as a whole first, so that a good level costs no message text. NaN and infinity fail at
  // isfinite.
  const bool bGood = level.m_nLow <= level.m_nHigh &&
                     level.m_nLow <= level.m_nPrice &&
                     level.m_nPrice <= level.m_nHigh &&
                     std::isfinite(level.m_dVolume) && level.m_dVolume >= 0;
  if (bGood) {
    return;
  }
  const std::string what = fmt::format("{}level {}", prefix, nIndex + 1);
  // Comes before the price test because no price can lie inside a range that is upside down; the
  // message would otherwise blame the price.
  if (level.m_nHigh < level.m_nLow) {
    Damaged(name, fmt::format("{}: its high {} is below its low {}", what,
                              FormatTicks(level.m_nHigh, unit),
                              FormatTicks(level.m_nLow, unit)));
  }
  if (level.m_nPrice < level.m_nLow || level.m_nPrice > level.m_nHigh) {
    Damaged(name,
            fmt::format("{}: its price {} lies outside its range {} to {}",
                        what, FormatTicks(level.m_nPrice, unit),
                        FormatTicks(level.m_nLow, unit),
                        FormatTicks(level.m_nHigh, unit)));
  }
  if (!std::isfinite(level.m_dVolume) || level.m_dVolume < 0) {
    Damaged(name, fmt::format("{}: its volume is not a finite number of at "
                              "least 0",
                              what));
  }
}

// Pairs a side's name for messages with the SavedSession member holding its levels, so that one
// loop can check, write or read all three sides.
struct NamedSide {
  const char *m_name;
  std::vector<CSession> SavedSession::*m_levels;
};
// This order is part of the version 4 format: SaveSessions writes the sides and LoadAny reads them
// in it. LoadAny also takes kSides[2] as the last block of a session, and SaveSessions counts on
// the unknown side being third when it writes a session without sides.
constexpr NamedSide kSides[] = {{"buying", &SavedSession::m_buying},
                                {"selling", &SavedSession::m_selling},
                                {"unknown", &SavedSession::m_unknown}};

// Why `levels` are not in merged form (strictly ascending prices), or "".
std::string OutOfOrder(const std::vector<CSession> &levels, const char *what,
                       const Decimal &unit) {
  // Starts at the second level, so an empty list or a single level is in order. Equal prices are
  // refused too: for 100, 105, 105 the message names level 3.
  for (std::size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].m_nPrice <= levels[i - 1].m_nPrice) {
      return fmt::format("{}level {}: its price {} is not above the price {} "
                         "of the level before it",
                         what, i + 1, FormatTicks(levels[i].m_nPrice, unit),
                         FormatTicks(levels[i - 1].m_nPrice, unit));
    }
  }
  return "";
}

} // namespace

// Returns the first disagreement found, or an empty text when there is none. The text names
// neither file nor session, since LoadAny and SaveSessions each put their own words in front of
// it.
std::string SidesDisagreement(const SavedSession &session,
                              const Decimal &unit) {
  const std::vector<CSession> &levels = session.m_levels;
  // The order is checked first because the walk below finds a price only if both lists ascend.
  std::string why = OutOfOrder(levels, "", unit);
  if (!why.empty()) {
    return why;
  }
  // Each level's three sides, added in the order buying, selling, unknown.
  std::vector<double> sums(levels.size(), 0.0);
  for (const NamedSide &side : kSides) {
    const std::vector<CSession> &sideLevels = session.*side.m_levels;
    const std::string what = fmt::format("{} ", side.m_name);
    why = OutOfOrder(sideLevels, what.c_str(), unit);
    if (!why.empty()) {
      return why;
    }
    // Both are in ascending order: one walk pairs each side level with the
    // level of its price.
    std::size_t j = 0;
    // The index j is never moved back, so a side costs one pass over both lists. With profile
    // prices 10, 11, 13 and side prices 11, 12, the first stops at 11; the second moves on to 13,
    // which is not 12, and is refused.
    for (std::size_t k = 0; k < sideLevels.size(); ++k) {
      const CSession &level = sideLevels[k];
      while (j < levels.size() && levels[j].m_nPrice < level.m_nPrice) {
        ++j;
      }
      // The test for the end must come first: it keeps levels[j] from being read past the last
      // level when a side's price is above them all.
      if (j == levels.size() || levels[j].m_nPrice != level.m_nPrice) {
        return fmt::format("{}level {}: no level of the profile has its "
                           "price {}",
                           what, k + 1, FormatTicks(level.m_nPrice, unit));
      }
      if (level.m_nLow < levels[j].m_nLow ||
          level.m_nHigh > levels[j].m_nHigh) {
        return fmt::format("{}level {}: its range {} to {} lies outside the "
                           "range {} to {} of the profile's level at its "
                           "price",
                           what, k + 1, FormatTicks(level.m_nLow, unit),
                           FormatTicks(level.m_nHigh, unit),
                           FormatTicks(levels[j].m_nLow, unit),
                           FormatTicks(levels[j].m_nHigh, unit));
      }
      // j stays where it is; the side's next price is higher, so the inner loop moves it on.
      sums[j] += level.m_dVolume;
    }
  }
  // Summed along the way for the last check, which scales its tolerance by the larger of the two
  // volumes. When both are 0 it compares 0 with 0 and passes.
  double dLevels = 0;
  for (std::size_t j = 0; j < levels.size(); ++j) {
    // The tolerance is relative to this volume, so a level of volume 0 needs sides that add up to
    // exactly 0. A level that no side mentions has a sum of 0.
    const double dTotal = levels[j].m_dVolume;
    // Written so that a sum of infinity or NaN fails too.
    if (!(std::fabs(sums[j] - dTotal) <= dTotal * kSideSumTolerance)) {
      return fmt::format("at price {} its buying, selling and unknown volume "
                         "add up to {}, not to the level's volume {}",
                         FormatTicks(levels[j].m_nPrice, unit), sums[j],
                         dTotal);
    }
    dLevels += dTotal;
  }
  // The volume read is the same rows' volume, summed as they were read.
  if (!(std::fabs(session.m_dVolumeRead - dLevels) <=
        std::max(session.m_dVolumeRead, dLevels) * kSideSumTolerance)) {
    return fmt::format("its volume read {} is not the sum {} of its levels",
                       session.m_dVolumeRead, dLevels);
  }
  return "";
}

// Writes the magic, version, tick size, levels and then the checksum of all those bytes. LoadAny
// reads them back in the same order.
std::string SaveProfile(CArray<CSession, CSession &> &levels,
                        const Decimal &unit) {
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  CArchive ar(buffer, CArchive::store);
  ar.Write(kMagic, sizeof kMagic);
  ar.WriteCount(kVersion);
  WriteInt64(ar, unit.m_nMantissa);
  ar.WriteCount(static_cast<std::uint32_t>(unit.m_nScale));
  levels.Serialize(ar);
  // The archive must be closed before the buffer's text is taken, so that bytes it still holds are
  // written out.
  ar.Close();
  std::string bytes = buffer.str();
  std::uint32_t nChecksum = Checksum(bytes);
  for (std::size_t i = 0; i < kChecksumBytes; ++i) {
    bytes.push_back(static_cast<char>(nChecksum & 0xFF));
    nChecksum >>= 8;
  }
  return bytes;
}

namespace {

// A count and then the bytes, without a terminator; ReadText is its counterpart. An empty text is
// just a count of 0.
void WriteText(CArchive &ar, const std::string &text) {
  ar.WriteCount(static_cast<std::uint32_t>(text.size()));
  ar.Write(text.data(), static_cast<unsigned>(text.size()));
}

// Stores `from` as the session array's Serialize does, through `levels`.
void WriteLevels(CArchive &ar, const std::vector<CSession> &from,
                 CArray<CSession, CSession &> &levels) {
  // `levels` is only working space that the caller passes again for each list; its earlier content
  // is resized and overwritten.
  levels.SetSize(static_cast<int>(from.size()));
  std::copy(from.begin(), from.end(), levels.GetData());
  levels.Serialize(ar);
}

// Must be the last step, since the sum covers everything already in `bytes`, the magic and version
// included.
void AppendChecksum(std::string &bytes) {
  std::uint32_t nChecksum = Checksum(bytes);
  for (std::size_t i = 0; i < kChecksumBytes; ++i) {
    bytes.push_back(static_cast<char>(nChecksum & 0xFF));
    nChecksum >>= 8;
  }
}

// Reads a count of bytes and the bytes, refusing a count past the end.
std::string ReadText(CArchive &ar, ByteBuffer &buffer, const std::string &name,
                     const char *what) {
  const std::uint32_t nSize = ar.ReadCount();
  // Checked before the string is made, so that a damaged count cannot ask for gigabytes. Left()
  // does not include the checksum, because LoadAny's buffer spans only the body.
  if (nSize > buffer.Left()) {
    Damaged(name, fmt::format("its {} of {} bytes runs past its end", what,
                              nSize));
  }
  std::string text(nSize, '\0');
  if (nSize > 0 && ar.Read(text.data(), nSize) != nSize) {
    Damaged(name, fmt::format("it ends inside a {}", what));
  }
  return text;
}

// ReadInt64 for the fields of a session, with a short read turned into a Failure.
std::int64_t ReadWide(CArchive &ar, const std::string &name) {
  std::int64_t nValue = 0;
  if (!ReadInt64(ar, nValue)) {
    Damaged(name, "it ends inside a session");
  }
  return nValue;
}

// Reads the levels (count, then the images), refusing a count that the
// bytes left cannot hold before it asks for memory; after the last levels
// of the file (bLast) nothing may follow.
void ReadLevels(CArchive &ar, ByteBuffer &buffer, const std::string &name,
                CArray<CSession, CSession &> &levels, bool bLast) {
  // Serialize reads the count itself, so its position is kept and the buffer is set back to it
  // once the count has been checked.
  const std::size_t nCountAt = buffer.Offset();
  const std::uint32_t nCount = ar.ReadCount();
  // Multiplied in 64 bits: a count of 134217728 times 32 is 2^32, which would wrap to 0 in 32 bits
  // and pass as an empty list.
  const std::uint64_t nBytes =
      static_cast<std::uint64_t>(nCount) * kLevelImageBytes;
  if (bLast ? buffer.Left() != nBytes : buffer.Left() < nBytes) {
    Damaged(name, fmt::format("it holds {} bytes of levels for a count of {}",
                              buffer.Left(), nCount));
  }
  buffer.Rewind(nCountAt);
  levels.Serialize(ar);
}

// Session prices are stored in eight bytes, but only values of the 32-bit range are accepted, both
// ends included.
bool FitsPrice(std::int64_t n) { return n >= INT32_MIN && n <= INT32_MAX; }

// Refuses a session's open, high, low and close that no rows could have
// made: the CSV reader refuses a bar whose high is below its low, or whose
// close or (opening a session) open lies outside its range, and a tick is
// its own open, high, low and close. Session `n` counts from 0.
void CheckSessionPrices(const SavedSession &session, std::uint32_t n,
                        const Decimal &unit, const std::string &name) {
  const std::string what = fmt::format("session {}", n + 1);
  // Comes before the open and close, which could not lie inside an upside-down range.
  if (session.m_nHigh < session.m_nLow) {
    Damaged(name, fmt::format("{}: its high {} is below its low {}", what,
                              FormatTicks(session.m_nHigh, unit),
                              FormatTicks(session.m_nLow, unit)));
  }
  const std::pair<const char *, std::int64_t> ends[] = {
      {"open", session.m_nOpen}, {"close", session.m_nClose}};
  for (const auto &[label, nPrice] : ends) {
    if (nPrice < session.m_nLow || nPrice > session.m_nHigh) {
      Damaged(name, fmt::format("{}: its {} {} lies outside its range {} to {}",
                                what, label, FormatTicks(nPrice, unit),
                                FormatTicks(session.m_nLow, unit),
                                FormatTicks(session.m_nHigh, unit)));
    }
  }
}

// Every version: one session for versions 1 and 2.
void LoadAny(std::string_view bytes, const std::string &name,
             std::vector<SavedSession> &sessions, Decimal &unit) {
  // `sessions` and `unit` are filled while reading, so after a throw they may hold part of the
  // file's content.
  sessions.clear();
  // The length is tested first so that memcmp stays within the bytes. Bytes without the magic get
  // a message of their own instead of being called damaged.
  if (bytes.size() < sizeof kMagic ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    throw Failure(kExitBadArchive,
                  fmt::format("{}: not a saved volprofile profile", name));
  }
  try {
    // The version is read through a buffer of its own, because it decides whether the last four
    // bytes are a checksum or still part of the levels.
    ByteBuffer header(bytes);
    CArchive headerAr(header, CArchive::load);
    header.Rewind(sizeof kMagic);
    const std::uint32_t nVersion = headerAr.ReadCount();
    if (nVersion != kVersion && nVersion != kUncheckedVersion &&
        nVersion != kSessionsVersion && nVersion != kSidesVersion) {
      Damaged(name, fmt::format("unknown format version {}", nVersion));
    }
    // From here on the body: everything before the checksum.
    std::string_view body = bytes;
    if (nVersion != kUncheckedVersion) {
      // The offset is now just behind the version. This test keeps the subtraction below from
      // wrapping and makes sure that the body still reaches that offset, where the second buffer
      // starts.
      if (bytes.size() < header.Offset() + kChecksumBytes) {
        Damaged(name, "it ends before its checksum");
      }
      body = bytes.substr(0, bytes.size() - kChecksumBytes);
      if (Checksum(body) != StoredChecksum(bytes.substr(body.size()))) {
        Damaged(name, "its checksum does not match its content");
      }
    }
    // Spans the body alone, so that Left() counts only content; the exact size check on the last
    // levels depends on it.
    ByteBuffer buffer(body);
    buffer.Rewind(header.Offset());
    CArchive ar(buffer, CArchive::load);
    std::int64_t nMantissa = 0;
    if (!ReadInt64(ar, nMantissa)) {
      Damaged(name, "it ends inside the tick size");
    }
    const std::uint32_t nScale = ar.ReadCount();
    // Besides the limits, the tick size must be in its shortest form: 25 with scale 2 is accepted,
    // 250 with scale 3 is not, as its last zero could be dropped. With scale 0 a trailing zero is
    // fine.
    if (nMantissa <= 0 || nMantissa >= PowerOfTen(kMaxDecimalDigits) ||
        nScale > static_cast<std::uint32_t>(kMaxDecimalDigits) ||
        (nScale > 0 && nMantissa % 10 == 0)) {
      Damaged(name, "bad tick size");
    }
    unit.m_nMantissa = nMantissa;
    unit.m_nScale = static_cast<int>(nScale);
    CArray<CSession, CSession &> levels;
    const bool bSides = nVersion == kSidesVersion;
    if (nVersion != kSessionsVersion && !bSides) {
      // These levels end the body, so their size must match exactly. The session's other fields
      // keep their defaults.
      ReadLevels(ar, buffer, name, levels, true);
      sessions.emplace_back();
      sessions.back().m_levels.assign(levels.GetData(),
                                      levels.GetData() + levels.GetSize());
    } else {
      const std::uint32_t nSessions = ar.ReadCount();
      // Each session takes more than 64 bytes: a count beyond that is
      // damage, caught before it asks for memory.
      if (nSessions > buffer.Left() / 64) {
        Damaged(name, fmt::format("it holds {} bytes for {} sessions",
                                  buffer.Left(), nSessions));
      }
      for (std::uint32_t n = 0; n < nSessions; ++n) {
        SavedSession session;
        // From here on the fields are read in the order in which SaveSessions writes them; a
        // change to one side needs the same change on the other.
        session.m_symbol = ReadText(ar, buffer, name, "symbol");
        session.m_name = ReadText(ar, buffer, name, "session name");
        session.m_nStart = ReadWide(ar, name);
        session.m_nEnd = ReadWide(ar, name);
        const std::uint32_t nPriced = ar.ReadCount();
        if (nPriced > 1) {
          Damaged(name, "a session's prices are neither known nor unknown");
        }
        session.m_bPriced = nPriced == 1;
        for (std::int64_t *p :
             {&session.m_nOpenTime, &session.m_nCloseTime, &session.m_nOpen,
              &session.m_nHigh, &session.m_nLow, &session.m_nClose}) {
          *p = ReadWide(ar, name);
        }
        // Applies to sessions without known prices as well, and a session must end after it
        // starts. How the prices lie to each other is checked only where they are known.
        if (!(session.m_nStart < session.m_nEnd) ||
            !FitsPrice(session.m_nOpen) || !FitsPrice(session.m_nHigh) ||
            !FitsPrice(session.m_nLow) || !FitsPrice(session.m_nClose)) {
          Damaged(name, fmt::format("session {} has bad bounds or prices",
                                    n + 1));
        }
        if (session.m_bPriced) {
          CheckSessionPrices(session, n, unit, name);
        }
        if (bSides) {
          // The eight bytes are the double's bit pattern, copied and not converted, so the volume
          // comes back exactly. A pattern that means NaN or infinity is refused below.
          const std::int64_t nBits = ReadWide(ar, name);
          std::memcpy(&session.m_dVolumeRead, &nBits, sizeof nBits);
          const std::uint32_t nDecimals = ar.ReadCount();
          if (!std::isfinite(session.m_dVolumeRead) ||
              session.m_dVolumeRead < 0 ||
              nDecimals > static_cast<std::uint32_t>(kMaxVolumeDecimals)) {
            Damaged(name, fmt::format("session {} has a bad volume read or "
                                      "count of its decimals",
                                      n + 1));
          }
          session.m_nVolumeDecimals = static_cast<int>(nDecimals);
        }
        const bool bLastSession = n + 1 == nSessions;
        // With sides, the session's own levels are never the last block; the unknown side's levels
        // are, which the loop below tells by comparing with kSides[2].
        ReadLevels(ar, buffer, name, levels, bLastSession && !bSides);
        // Copied out because the same array is filled again for the next list.
        session.m_levels.assign(levels.GetData(),
                                levels.GetData() + levels.GetSize());
        if (bSides) {
          session.m_bSides = true;
          for (const NamedSide &side : kSides) {
            ReadLevels(ar, buffer, name, levels,
                       bLastSession && side.m_levels == kSides[2].m_levels);
            (session.*side.m_levels)
                .assign(levels.GetData(), levels.GetData() + levels.GetSize());
          }
        }
        sessions.push_back(std::move(session));
      }
      // Matters for a count of 0 sessions: the loop does not run then, and no ReadLevels call has
      // checked the size exactly.
      if (buffer.Left() != 0) {
        Damaged(name, "it has bytes after its last session");
      }
    }
    ar.Close();
  } catch (CException *e) {
    throw LibraryFailure(e, LibraryStep::kLoadProfile, name);
  }
  // Sessions of a file of several are named by their place in it.
  for (std::size_t n = 0; n < sessions.size(); ++n) {
    // The levels are checked only once the whole file has been read, so damage to its layout is
    // reported before a bad level.
    SavedSession &session = sessions[n];
    const std::string where =
        sessions.size() > 1 ? fmt::format("session {}: ", n + 1) : "";
    for (std::size_t i = 0; i < session.m_levels.size(); ++i) {
      CheckLevel(session.m_levels[i], where, i, unit, name);
    }
    if (!session.m_bSides) {
      // Older versions keep no volume read: the levels' volume is taken as
      // read, shown with the decimals of a loaded volume.
      for (const CSession &level : session.m_levels) {
        session.m_dVolumeRead += level.m_dVolume;
        session.m_nVolumeDecimals = std::max(
            session.m_nVolumeDecimals, VolumeValueDecimals(level.m_dVolume));
      }
      continue;
    }
    // Each side's levels are checked before the sides are compared, so the sums there are made of
    // finite volumes of at least 0, and a bad level is named by its side, as in "session 3: buying
    // level 2".
    for (const NamedSide &side : kSides) {
      const std::vector<CSession> &levels = session.*side.m_levels;
      const std::string prefix = fmt::format("{}{} ", where, side.m_name);
      for (std::size_t i = 0; i < levels.size(); ++i) {
        CheckLevel(levels[i], prefix, i, unit, name);
      }
    }
    const std::string why = SidesDisagreement(session, unit);
    if (!why.empty()) {
      Damaged(name, where + why);
    }
  }
}

// Reads the file at `path` to its end (a pipe or /dev/stdin as well as a
// regular file).
std::string ReadSavedFile(const std::string &path) {

  struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };
  // Closes the file on every way out, the throws included. A unique_ptr does not call its deleter
  // for null, so a failed fopen never reaches fclose.
  const std::unique_ptr<std::FILE, FileCloser> file(
      std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw Failure(kExitCannotOpen, fmt::format("{}: cannot open: {}", path,
                                               std::strerror(errno)));
  }
  // Read to the end rather than by the file's size, which a pipe does not
  // have; a folder opens but fails its first read.
  std::string bytes;
  char chunk[1 << 16];
  std::size_t nGot = 0;
  // fread gives 0 both at the end and on an error; the ferror test after the loop tells them
  // apart.
  while ((nGot = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.append(chunk, nGot);
    // An endless stream that is no saved profile (/dev/zero) ends here.
    if (bytes.size() >= sizeof kMagic &&
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
      // The bytes read so far are still returned; LoadAny makes the same comparison and refuses
      // them with its own message.
      break;
    }
  }
  if (std::ferror(file.get()) != 0) {
    throw Failure(kExitCannotOpen, fmt::format("{}: cannot read: {}", path,
                                               std::strerror(errno)));
  }
  return bytes;
}

} // namespace

std::string SaveSessions(const std::vector<SavedSession> &sessions,
                         const Decimal &unit) {
  // One session with sides puts the whole file in version 4; without any it stays version 3.
  const bool bSides =
      std::any_of(sessions.begin(), sessions.end(),
                  [](const SavedSession &session) { return session.m_bSides; });
  if (bSides) {
    for (std::size_t n = 0; n < sessions.size(); ++n) {
      // Checked before anything is written, with the same function that LoadAny uses. A session
      // without sides needs only the order: its levels are stored as its unknown side, so the two
      // match price by price.
      const std::string why =
          sessions[n].m_bSides ? SidesDisagreement(sessions[n], unit)
                               : OutOfOrder(sessions[n].m_levels, "", unit);
      if (!why.empty()) {
        throw Failure(kExitInternal,
                      fmt::format("cannot save the order flow of session {}: "
                                  "{}",
                                  n + 1, why));
      }
    }
  }
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  CArchive ar(buffer, CArchive::store);
  ar.Write(kMagic, sizeof kMagic);
  ar.WriteCount(bSides ? kSidesVersion : kSessionsVersion);
  WriteInt64(ar, unit.m_nMantissa);
  ar.WriteCount(static_cast<std::uint32_t>(unit.m_nScale));
  ar.WriteCount(static_cast<std::uint32_t>(sessions.size()));
  CArray<CSession, CSession &> levels;
  for (const SavedSession &session : sessions) {
    WriteText(ar, session.m_symbol);
    WriteText(ar, session.m_name);
    WriteInt64(ar, session.m_nStart);
    WriteInt64(ar, session.m_nEnd);
    ar.WriteCount(session.m_bPriced ? 1 : 0);
    for (std::int64_t n : {session.m_nOpenTime, session.m_nCloseTime,
                           session.m_nOpen, session.m_nHigh, session.m_nLow,
                           session.m_nClose}) {
      WriteInt64(ar, n);
    }
    // Tests the file's flag and not the session's: in version 4 every session has these two
    // fields, whether or not it has sides.
    if (bSides) {
      std::int64_t nBits = 0;
      std::memcpy(&nBits, &session.m_dVolumeRead, sizeof nBits);
      WriteInt64(ar, nBits);
      ar.WriteCount(static_cast<std::uint32_t>(session.m_nVolumeDecimals));
    }
    WriteLevels(ar, session.m_levels, levels);
    if (!bSides) {
      continue;
    }
    if (session.m_bSides) {
      for (const NamedSide &side : kSides) {
        WriteLevels(ar, session.*side.m_levels, levels);
      }
    } else {
      // A session of no known sides: all its volume is unknown.
      const std::vector<CSession> none;
      // Empty buying and selling lists, then the levels as unknown, in the order of kSides.
      WriteLevels(ar, none, levels);
      WriteLevels(ar, none, levels);
      WriteLevels(ar, session.m_levels, levels);
    }
  }
  ar.Close();
  std::string bytes = buffer.str();
  AppendChecksum(bytes);
  return bytes;
}

// Goes through SaveSessions as a file of one session, so sides that do not add up throw a Failure
// here too. Symbol, name, times and prices keep SavedSession's defaults; LoadAny accepts the
// result only if the default start lies below the default end.
std::string SaveProfileWithSides(const CArray<CSession, CSession &> &levels,
                                 const CArray<CSession, CSession &> &buying,
                                 const CArray<CSession, CSession &> &selling,
                                 const CArray<CSession, CSession &> &unknown,
                                 double dVolumeRead, int nVolumeDecimals,
                                 const Decimal &unit) {
  const auto copy = [](const CArray<CSession, CSession &> &from,
                       std::vector<CSession> &to) {
    to.assign(from.GetData(), from.GetData() + from.GetSize());
  };
  std::vector<SavedSession> sessions(1);
  SavedSession &whole = sessions.front();
  whole.m_bSides = true;
  whole.m_dVolumeRead = dVolumeRead;
  whole.m_nVolumeDecimals = nVolumeDecimals;
  copy(levels, whole.m_levels);
  copy(buying, whole.m_buying);
  copy(selling, whole.m_selling);
  copy(unknown, whole.m_unknown);
  return SaveSessions(sessions, unit);
}

// `name` is used only in messages; the overload for a path passes the path as the name.
void LoadSessions(std::string_view bytes, const std::string &name,
                  std::vector<SavedSession> &sessions, Decimal &unit) {
  LoadAny(bytes, name, sessions, unit);
}

void LoadSessions(const std::string &path, std::vector<SavedSession> &sessions,
                  Decimal &unit) {
  LoadAny(ReadSavedFile(path), path, sessions, unit);
}

void LoadProfile(std::string_view bytes, const std::string &name,
                 CArray<CSession, CSession &> &levels, Decimal &unit) {
  std::vector<SavedSession> sessions;
  LoadAny(bytes, name, sessions, unit);
  // Emptied only after LoadAny has succeeded, so a failed load leaves the caller's levels as they
  // were.
  levels.RemoveAll();
  // The sessions' levels are put one after another without merging, so with several sessions a
  // price can appear more than once and the whole list need not ascend.
  for (const SavedSession &session : sessions) {
    for (const CSession &level : session.m_levels) {
      // Add takes a reference to a non-const CSession, which the const level cannot bind to.
      CSession copy = level;
      levels.Add(copy);
    }
  }
}

void LoadProfile(const std::string &path, CArray<CSession, CSession &> &levels,
                 Decimal &unit) {
  LoadProfile(ReadSavedFile(path), path, levels, unit);
}

} // namespace cli
} // namespace volprofile
