// Saved profiles under damage and from unusual files: the checksum, the
// checks of each level, version-1 files, pipes, folders and --load's value;
// the order flow of version 4: its layout, its round trip through the tool,
// its sides added to those read, and sides that do not add up.
#include "tool_runner.h"

#include <failure.h>
#include <profile_archive.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace volprofile::cli;

namespace {

using Levels = CArray<CSession, CSession &>;

Decimal Quarter() { return Decimal{25, 2}; }

void Fill(Levels &levels, const std::vector<CSession> &from) {
  levels.RemoveAll();
  for (CSession level : from) {
    levels.Add(level);
  }
}

// Two ticks and a bar, in quarters.
std::vector<CSession> SampleLevels() {
  return {CSession(4, 4, 4, 3.0), CSession(6, 8, 5, 2.5),
          CSession(9, 9, 9, 0.0)};
}

std::string Saved(const std::vector<CSession> &from,
                  const Decimal &unit = Quarter()) {
  Levels levels;
  Fill(levels, from);
  return SaveProfile(levels, unit);
}

void AppendLittleEndian(std::string &bytes, std::uint64_t value, int nBytes) {
  for (int i = 0; i < nBytes; ++i) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    value >>= 8;
  }
}

std::uint64_t BitsOf(double dValue) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &dValue, sizeof bits);
  return bits;
}

// Levels as the documented layout stores them: a count, 32 bytes a level.
void AppendLevels(std::string &bytes, const std::vector<CSession> &from) {
  AppendLittleEndian(bytes, from.size(), 2);
  for (const CSession &level : from) {
    AppendLittleEndian(bytes, 0, 8);
    for (int nPrice : {level.m_nPrice, level.m_nHigh, level.m_nLow}) {
      AppendLittleEndian(bytes, static_cast<std::uint32_t>(nPrice), 4);
    }
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, BitsOf(level.m_dVolume), 8);
  }
}

// A version-1 file as the tool wrote it before the checksum, built from the
// documented layout.
std::string Version1(const std::vector<CSession> &from,
                     std::int64_t nMantissa = 25, int nScale = 2) {
  std::string bytes = "VPROFILE";
  AppendLittleEndian(bytes, 1, 2);
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(nMantissa), 8);
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(nScale), 2);
  AppendLevels(bytes, from);
  return bytes;
}

// How a sessions file of the documented layout is written: its version (3
// without sides, 4 with them), the flag of known prices as stored (-1: from
// each session) and bytes after the last session, before the checksum.
struct Layout {
  int nVersion = 4;
  int nPricedFlag = -1;
  std::string trailing;
};

// A version-3 or version-4 file built from the documented layout, whatever
// its sessions hold, sealed with zlib's CRC-32 (so that only the checks of
// the content can refuse it).
std::string SessionsFile(const std::vector<SavedSession> &sessions,
                         const Layout &layout,
                         const Decimal &unit = Quarter()) {
  std::string bytes = "VPROFILE";
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(layout.nVersion), 2);
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(unit.m_nMantissa), 8);
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(unit.m_nScale), 2);
  AppendLittleEndian(bytes, sessions.size(), 2);
  for (const SavedSession &session : sessions) {
    for (const std::string *text : {&session.m_symbol, &session.m_name}) {
      AppendLittleEndian(bytes, text->size(), 2);
      bytes += *text;
    }
    AppendLittleEndian(bytes, static_cast<std::uint64_t>(session.m_nStart), 8);
    AppendLittleEndian(bytes, static_cast<std::uint64_t>(session.m_nEnd), 8);
    AppendLittleEndian(bytes,
                       layout.nPricedFlag >= 0
                           ? static_cast<std::uint64_t>(layout.nPricedFlag)
                           : (session.m_bPriced ? 1 : 0),
                       2);
    for (std::int64_t n :
         {session.m_nOpenTime, session.m_nCloseTime, session.m_nOpen,
          session.m_nHigh, session.m_nLow, session.m_nClose}) {
      AppendLittleEndian(bytes, static_cast<std::uint64_t>(n), 8);
    }
    if (layout.nVersion == 3) {
      AppendLevels(bytes, session.m_levels);
      continue;
    }
    AppendLittleEndian(bytes, BitsOf(session.m_dVolumeRead), 8);
    AppendLittleEndian(
        bytes, static_cast<std::uint64_t>(session.m_nVolumeDecimals), 2);
    for (const std::vector<CSession> *levels :
         {&session.m_levels, &session.m_buying, &session.m_selling,
          &session.m_unknown}) {
      AppendLevels(bytes, *levels);
    }
  }
  bytes += layout.trailing;
  const auto nCrc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(bytes.data()),
            static_cast<uInt>(bytes.size())));
  AppendLittleEndian(bytes, nCrc, 4);
  return bytes;
}

std::string Version4(const std::vector<SavedSession> &sessions,
                     const Decimal &unit = Quarter()) {
  return SessionsFile(sessions, Layout{}, unit);
}

// One session with sides, in quarters: a tick at 1.00 bought and sold, a
// bar at 1.50 whose buying and selling each span part of its range, and an
// untraded tick at 2.25 of unknown side.
SavedSession SessionWithSides() {
  SavedSession session;
  session.m_levels = {CSession(4, 4, 4, 3.5), CSession(6, 8, 5, 2.5),
                      CSession(9, 9, 9, 0.0)};
  session.m_bSides = true;
  session.m_buying = {CSession(4, 4, 4, 3.0), CSession(6, 7, 5, 1.0)};
  session.m_selling = {CSession(4, 4, 4, 0.5), CSession(6, 8, 6, 1.5)};
  session.m_unknown = {CSession(9, 9, 9, 0.0)};
  session.m_dVolumeRead = 6.0;
  session.m_nVolumeDecimals = 1;
  return session;
}

// Loads `bytes` session by session; returns the Failure's status and
// message, or 0 and "".
std::pair<int, std::string>
TryLoadSessions(const std::string &bytes,
                std::vector<SavedSession> *pSessions = nullptr) {
  std::vector<SavedSession> sessions;
  Decimal unit;
  try {
    LoadSessions(bytes, "p.vpf", sessions, unit);
  } catch (const Failure &failure) {
    return {failure.Status(), failure.what()};
  }
  if (pSessions != nullptr) {
    *pSessions = sessions;
  }
  return {0, ""};
}

// Loads `bytes`; returns the Failure's status and message, or 0 and "".
std::pair<int, std::string> TryLoad(const std::string &bytes,
                                    std::vector<CSession> *pLevels = nullptr,
                                    Decimal *pUnit = nullptr) {
  Levels levels;
  Decimal unit;
  try {
    LoadProfile(bytes, "p.vpf", levels, unit);
  } catch (const Failure &failure) {
    return {failure.Status(), failure.what()};
  }
  if (pLevels != nullptr) {
    pLevels->clear();
    for (int i = 0; i < levels.GetSize(); ++i) {
      pLevels->push_back(levels.GetAt(i));
    }
  }
  if (pUnit != nullptr) {
    *pUnit = unit;
  }
  return {0, ""};
}

void ExpectSameLevels(const std::vector<CSession> &got,
                      const std::vector<CSession> &expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].m_nPrice, expected[i].m_nPrice) << i;
    EXPECT_EQ(got[i].m_nHigh, expected[i].m_nHigh) << i;
    EXPECT_EQ(got[i].m_nLow, expected[i].m_nLow) << i;
    EXPECT_EQ(got[i].m_dVolume, expected[i].m_dVolume) << i;
  }
}

TEST(SavedProfile, EveryFlippedBitOfASavedFileIsRefused) {
  const std::string saved = Saved(SampleLevels());
  std::vector<CSession> loaded;
  Decimal unit;
  ASSERT_EQ(TryLoad(saved, &loaded, &unit).first, 0);
  ExpectSameLevels(loaded, SampleLevels());
  EXPECT_EQ(unit.m_nMantissa, 25);
  EXPECT_EQ(unit.m_nScale, 2);

  // And a file with the order flow of two sessions (version 4), whose
  // volume read and decimals are bytes of their own too.
  SavedSession second = SessionWithSides();
  second.m_name = "2026-03-10";
  second.m_nStart = 10;
  second.m_nEnd = 20;
  const std::string withSides =
      SaveSessions({SessionWithSides(), second}, Quarter());
  ASSERT_EQ(TryLoad(withSides).second, "");
  for (const std::string &file : {saved, withSides}) {
    int nAccepted = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string flipped = file;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
        const auto [status, message] = TryLoad(flipped);
        if (status != kExitBadArchive) {
          ++nAccepted;
          ADD_FAILURE() << "byte " << i << " bit " << bit << ": status "
                        << status << " " << message;
        }
      }
    }
    EXPECT_EQ(nAccepted, 0) << "of " << file.size() * 8 << " flips";
  }
}

TEST(SavedProfile, LevelsNoCsvRowCouldMakeAreRefused) {
  struct Case {
    const char *name;
    CSession level;
    const char *message;
  };
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInfinity = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"high below low", CSession(5, 4, 6, 1.0),
       "p.vpf: damaged saved profile: level 2: its high 1.00 is below its low "
       "1.50"},
      {"price below low", CSession(4, 8, 5, 1.0),
       "p.vpf: damaged saved profile: level 2: its price 1.00 lies outside "
       "its range 1.25 to 2.00"},
      {"price above high", CSession(9, 8, 5, 1.0),
       "level 2: its price 2.25 lies outside its range"},
      {"negative volume", CSession(6, 6, 6, -1.0),
       "level 2: its volume is not a finite number of at least 0"},
      {"NaN volume", CSession(6, 6, 6, kNaN), "level 2: its volume"},
      {"infinite volume", CSession(6, 6, 6, kInfinity), "level 2: its volume"},
  };
  for (const Case &c : cases) {
    const std::vector<CSession> levels = {CSession(1, 1, 1, 1.0), c.level};
    // Sealed with a good checksum, and in the unchecked version 1 alike.
    for (const std::string &bytes : {Saved(levels), Version1(levels)}) {
      const auto [status, message] = TryLoad(bytes);
      EXPECT_EQ(status, kExitBadArchive) << c.name;
      EXPECT_NE(message.find(c.message), std::string::npos)
          << c.name << ": " << message;
    }
  }
  // The edges of what a row can make load: a bar's price at its low or its
  // high, a volume of 0 (or -0, which the CSV reader reads from "-0").
  const std::vector<CSession> edges = {CSession(1, 3, 1, 0.0),
                                       CSession(5, 5, 2, -0.0),
                                       CSession(7, 7, 7, 1e300)};
  std::vector<CSession> loaded;
  ASSERT_EQ(TryLoad(Saved(edges), &loaded).second, "");
  ExpectSameLevels(loaded, edges);
}

// What no run could have written, sealed with a good checksum so that the
// checks of the content meet it: bounds and prices of a session, the flag
// of known prices, an open, high, low and close that no bars make, and
// bytes after the last session. Each is damage (exit 5) with its message,
// from the library and from the tool, in version 3 and in version 4.
TEST(SavedProfile, SessionHeadersNoRunCouldWriteAreRefusedBehindAGoodChecksum) {
  using Change = std::function<void(SavedSession &, Layout &)>;
  struct Case {
    const char *name;
    Change change;
    const char *message;
  };
  constexpr std::int64_t kBeyond = std::int64_t{INT32_MAX} + 1;
  constexpr std::int64_t kBelow = std::int64_t{INT32_MIN} - 1;
  const char *const kBounds = "session 2 has bad bounds or prices";
  const Case cases[] = {
      {"a start at its end",
       [](SavedSession &s, Layout &) { s.m_nEnd = s.m_nStart; }, kBounds},
      {"a start after its end",
       [](SavedSession &s, Layout &) { s.m_nStart = s.m_nEnd + 1; }, kBounds},
      {"an open beyond 32 bits",
       [&](SavedSession &s, Layout &) { s.m_nOpen = kBeyond; }, kBounds},
      {"a high beyond 32 bits",
       [&](SavedSession &s, Layout &) { s.m_nHigh = kBeyond; }, kBounds},
      {"a low beyond 32 bits",
       [&](SavedSession &s, Layout &) { s.m_nLow = kBelow; }, kBounds},
      {"a close beyond 32 bits",
       [&](SavedSession &s, Layout &) { s.m_nClose = kBelow; }, kBounds},
      {"a priced flag of 2",
       [](SavedSession &, Layout &l) { l.nPricedFlag = 2; },
       "a session's prices are neither known nor unknown"},
      {"a high below its low",
       [](SavedSession &s, Layout &) {
         s.m_nHigh = 3;
         s.m_nOpen = s.m_nClose = 4;
       },
       "session 2: its high 0.75 is below its low 1.00"},
      {"an open above the high",
       [](SavedSession &s, Layout &) { s.m_nOpen = 10; },
       "session 2: its open 2.50 lies outside its range 1.00 to 2.25"},
      {"an open below the low",
       [](SavedSession &s, Layout &) { s.m_nOpen = 3; },
       "session 2: its open 0.75 lies outside its range 1.00 to 2.25"},
      {"a close above the high",
       [](SavedSession &s, Layout &) { s.m_nClose = 10; },
       "session 2: its close 2.50 lies outside its range 1.00 to 2.25"},
      {"a close below the low",
       [](SavedSession &s, Layout &) { s.m_nClose = 3; },
       "session 2: its close 0.75 lies outside its range 1.00 to 2.25"},
      {"bytes after the last session",
       [](SavedSession &, Layout &l) { l.trailing = std::string(5, '\0'); },
       "bytes of levels for a count of"},
  };
  // Two sessions, the second priced from its levels; each case changes the
  // second.
  SavedSession first = SessionWithSides();
  first.m_nStart = 0;
  first.m_nEnd = 10;
  SavedSession second = SessionWithSides();
  second.m_name = "2026-03-10";
  second.m_nStart = 10;
  second.m_nEnd = 20;
  second.m_bPriced = true;
  second.m_nOpenTime = 11;
  second.m_nCloseTime = 19;
  second.m_nOpen = 6;
  second.m_nHigh = 9;
  second.m_nLow = 4;
  second.m_nClose = 9;
  ToolRunner tool;
  for (int nVersion : {3, 4}) {
    Layout good;
    good.nVersion = nVersion;
    ASSERT_EQ(TryLoadSessions(SessionsFile({first, second}, good)).second, "")
        << "version " << nVersion;
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", version " << nVersion);
      SavedSession changed = second;
      Layout layout = good;
      c.change(changed, layout);
      const std::string bytes = SessionsFile({first, changed}, layout);
      const auto [status, message] = TryLoadSessions(bytes);
      EXPECT_EQ(status, kExitBadArchive) << message;
      EXPECT_NE(message.find("p.vpf: damaged saved profile: "),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      tool.Write("p.vpf", bytes);
      const ToolRunner::Result run = tool.Run({"--load", "p.vpf"});
      EXPECT_EQ(run.status, kExitBadArchive) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
  // A file of no session is its header alone: a byte more is damage.
  Layout trailing;
  trailing.trailing = "x";
  const auto [status, message] = TryLoadSessions(SessionsFile({}, trailing));
  EXPECT_EQ(status, kExitBadArchive);
  EXPECT_NE(message.find("it has bytes after its last session"),
            std::string::npos)
      << message;
}

TEST(SavedProfile, BadTickSizesAreRefusedWithAGoodChecksum) {
  const Decimal units[] = {
      {0, 0}, {-25, 2}, {250, 3}, {1, 19}, {1000000000000000000, 0}};
  for (const Decimal &unit : units) {
    const auto [status, message] = TryLoad(Saved(SampleLevels(), unit));
    EXPECT_EQ(status, kExitBadArchive) << unit.m_nMantissa;
    EXPECT_NE(message.find("damaged saved profile: bad tick size"),
              std::string::npos)
        << message;
  }
}

TEST(SavedProfile, Version1FilesStillLoad) {
  std::vector<CSession> loaded;
  Decimal unit;
  ASSERT_EQ(TryLoad(Version1(SampleLevels()), &loaded, &unit).second, "");
  ExpectSameLevels(loaded, SampleLevels());
  EXPECT_EQ(unit.m_nMantissa, 25);
  EXPECT_EQ(unit.m_nScale, 2);

  // Damage that a version-1 file can show without a checksum.
  const std::string good = Version1(SampleLevels());
  for (const std::string &bad :
       {good + "xxxx", good.substr(0, good.size() - 1), good.substr(0, 11)}) {
    EXPECT_EQ(TryLoad(bad).first, kExitBadArchive) << bad.size();
  }

  // And end to end, next to the same profile read from CSV.
  ToolRunner tool;
  tool.Write("old.vpf", good);
  tool.Write("in.csv", "price,high,low,volume\n1,1,1,3\n1.5,2,1.25,2.5\n"
                       "2.25,2.25,2.25,0\n");
  const ToolRunner::Result fromCsv =
      tool.Run({"in.csv", "--tick-size", "0.25", "--format", "csv"});
  const ToolRunner::Result fromV1 =
      tool.Run({"--load", "old.vpf", "--format", "csv"});
  ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
  EXPECT_EQ(fromV1.status, 0) << fromV1.err;
  EXPECT_EQ(fromV1.out, fromCsv.out);
}

TEST(SavedProfile, AFineTickSizeThatTakesThePricesReadOutOfRangeIsRefused) {
  // The rescaling factor, 10^15, times the price read overflows 64 bits.
  ToolRunner tool;
  tool.Write("fine.csv", "price,volume\n0.000000000000001,1\n");
  tool.Write("big.csv", "price,volume\n206216152,7\n");
  ASSERT_EQ(tool.Run({"fine.csv", "--save", "fine.vpf"}).status, 0);
  const ToolRunner::Result result = tool.Run({"big.csv", "--load", "fine.vpf"});
  EXPECT_EQ(result.status, kExitBadArchive) << result.out;
  EXPECT_NE(result.err.find("volprofile: fine.vpf: its tick size "
                            "0.000000000000001 takes the prices read so far "
                            "out of range; give --tick-size"),
            std::string::npos)
      << result.err;
}

TEST(SavedProfile, LoadsFromAPipe) {
  const std::string saved = Saved(SampleLevels());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], saved.data(), saved.size()),
            static_cast<ssize_t>(saved.size()));
  ::close(fds[1]);
  Levels levels;
  Decimal unit;
  LoadProfile("/dev/fd/" + std::to_string(fds[0]), levels, unit);
  ::close(fds[0]);
  ASSERT_EQ(levels.GetSize(), 3);
  EXPECT_EQ(levels.GetAt(1).m_nHigh, 8);

  // The user's way: a pipe into --load /dev/stdin.
  ToolRunner tool;
  tool.Write("in.csv", "price,volume\n1.25,3\n1.50,2\n1.75,2\n");
  const ToolRunner::Result direct =
      tool.Run({"in.csv", "--format", "csv", "--save", "in.vpf"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::string command = "cat '" + tool.Path("in.vpf") + "' | '" +
                              VOLPROFILE_TOOL "' --load /dev/stdin --format "
                                              "csv >'" +
                              tool.Path("piped.out") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(tool.Read("piped.out"), direct.out);
}

TEST(SavedProfile, AFolderCannotBeRead) {
  ToolRunner tool;
  const ToolRunner::Result result = tool.Run({"--load", "."});
  EXPECT_EQ(result.status, kExitCannotOpen);
  EXPECT_NE(result.err.find("volprofile: .: cannot read: Is a directory"),
            std::string::npos)
      << result.err;

  // An endless stream is refused by its first bytes, not read to its end.
  const ToolRunner::Result zeros = tool.Run({"--load", "/dev/zero"});
  EXPECT_EQ(zeros.status, kExitBadArchive);
  EXPECT_NE(zeros.err.find("/dev/zero: not a saved volprofile profile"),
            std::string::npos)
      << zeros.err;
}

TEST(SavedProfile, EachLoadTakesOneFile) {
  ToolRunner tool;
  tool.Write("a.csv", "price,volume\n1.25,3\n1.50,2\n");
  tool.Write("b.csv", "price,volume\n1.50,4\n2.75,1\n");
  ASSERT_EQ(
      tool.Run({"a.csv", "--save", "a.vpf", "--tick-size", "0.25"}).status, 0);
  const ToolRunner::Result after =
      tool.Run({"--load", "a.vpf", "b.csv", "--format", "csv"});
  const ToolRunner::Result before =
      tool.Run({"b.csv", "--load", "a.vpf", "--format", "csv"});
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, before.out);
}

TEST(SavedProfile, ASaveWithRowsKeepsEveryTick) {
  // Rows are a way of showing the profile; a save made with them must load
  // as the ticks it was made of.
  ToolRunner tool;
  tool.Write("in.csv", "price,volume\n1,2\n2,3\n3,1\n5,1\n");
  ASSERT_EQ(
      tool.Run({"in.csv", "--ticks-per-row", "2", "--save", "g.vpf"}).status,
      0);
  const ToolRunner::Result loaded =
      tool.Run({"--load", "g.vpf", "--format", "csv"});
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, tool.Run({"in.csv", "--format", "csv"}).out);
}

// Version 4 is the layout its header documents, and gives back every bit
// of the sessions, their sides, volume read and decimals; a session without
// sides beside one with is saved with all its volume unknown. Without sides
// the sessions stay version 3.
TEST(SavedProfile, Version4IsItsDocumentedLayoutAndLoadsBackEveryBit) {
  SavedSession first = SessionWithSides();
  first.m_symbol = "ES";
  first.m_name = "2026-03-09";
  first.m_nStart = -5;
  first.m_nEnd = 10;
  first.m_bPriced = true;
  first.m_nOpenTime = 1;
  first.m_nCloseTime = 9;
  first.m_nOpen = 4;
  first.m_nHigh = 9;
  first.m_nLow = 4;
  first.m_nClose = 9;
  SavedSession plain;
  plain.m_name = "2026-03-10";
  plain.m_nStart = 10;
  plain.m_nEnd = 20;
  plain.m_levels = {CSession(5, 5, 5, 0.25), CSession(7, 7, 7, 1e300)};
  plain.m_dVolumeRead = 0.25 + 1e300;
  plain.m_nVolumeDecimals = 2;
  const std::string saved = SaveSessions({first, plain}, Quarter());

  SavedSession plainAsUnknown = plain;
  plainAsUnknown.m_bSides = true;
  plainAsUnknown.m_unknown = plain.m_levels;
  EXPECT_EQ(saved, Version4({first, plainAsUnknown}));

  std::vector<SavedSession> loaded;
  ASSERT_EQ(TryLoadSessions(saved, &loaded).second, "");
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const SavedSession &want = n == 0 ? first : plainAsUnknown;
    const SavedSession &got = loaded[n];
    EXPECT_EQ(got.m_symbol, want.m_symbol);
    EXPECT_EQ(got.m_name, want.m_name);
    EXPECT_EQ(got.m_nStart, want.m_nStart);
    EXPECT_EQ(got.m_nEnd, want.m_nEnd);
    EXPECT_EQ(got.m_bPriced, want.m_bPriced);
    EXPECT_EQ(got.m_nOpen, want.m_nOpen);
    EXPECT_EQ(got.m_nClose, want.m_nClose);
    EXPECT_EQ(BitsOf(got.m_dVolumeRead), BitsOf(want.m_dVolumeRead));
    EXPECT_EQ(got.m_nVolumeDecimals, want.m_nVolumeDecimals);
    EXPECT_TRUE(got.m_bSides);
    ExpectSameLevels(got.m_levels, want.m_levels);
    ExpectSameLevels(got.m_buying, want.m_buying);
    ExpectSameLevels(got.m_selling, want.m_selling);
    ExpectSameLevels(got.m_unknown, want.m_unknown);
  }
  // The plain loader takes the sessions' levels and leaves the sides out.
  std::vector<CSession> levels;
  ASSERT_EQ(TryLoad(saved, &levels).second, "");
  EXPECT_EQ(levels.size(), 5u);

  // Without sides: version 3, as before, and loaded without sides.
  const std::string noSides = SaveSessions({plain, plain}, Quarter());
  EXPECT_EQ(noSides[8], 3);
  ASSERT_EQ(TryLoadSessions(noSides, &loaded).second, "");
  EXPECT_FALSE(loaded[0].m_bSides);
  EXPECT_EQ(loaded[0].m_dVolumeRead, plain.m_dVolumeRead);
}

// The fields of the per-session CSV line of `session` at `price`, by
// column name; empty when there is none.
std::map<std::string, std::string> CsvLine(const std::string &csv,
                                           const std::string &session,
                                           const std::string &price) {
  const auto split = [](const std::string &line) {
    std::vector<std::string> fields;
    std::size_t nAt = 0;
    for (std::size_t nComma;
         (nComma = line.find(',', nAt)) != std::string::npos;
         nAt = nComma + 1) {
      fields.push_back(line.substr(nAt, nComma - nAt));
    }
    fields.push_back(line.substr(nAt));
    return fields;
  };
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  const std::vector<std::string> header = split(line);
  std::map<std::string, std::string> found;
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = split(line);
    if (fields.size() == header.size() && fields[1] == session &&
        fields[2] == price) {
      for (std::size_t i = 0; i < header.size(); ++i) {
        found[header[i]] = fields[i];
      }
    }
  }
  return found;
}

// Each session of a version-4 file loads with its own sides, not the
// sides of all of them together; the sessions of a version-3 file hold no
// known side, and show as unknown volume beside sessions that do.
TEST(SavedProfile, SessionsLoadWithTheirOwnSides) {
  SavedSession first = SessionWithSides();
  first.m_symbol = "ES";
  first.m_name = "2026-03-09";
  first.m_nStart = 0;
  first.m_nEnd = 86400000000000;
  first.m_bPriced = true;
  first.m_nOpenTime = 1;
  first.m_nCloseTime = 2;
  first.m_nOpen = 4;
  first.m_nHigh = 9;
  first.m_nLow = 4;
  first.m_nClose = 6;
  // The next day traded the other way round.
  SavedSession second = first;
  second.m_name = "2026-03-10";
  second.m_nStart = first.m_nEnd;
  second.m_nEnd = 2 * first.m_nEnd;
  std::swap(second.m_buying, second.m_selling);
  SavedSession third = first;
  third.m_name = "2026-03-11";
  third.m_nStart = second.m_nEnd;
  third.m_nEnd = 3 * first.m_nEnd;
  std::vector<SavedSession> without = {first, second};
  for (SavedSession &session : without) {
    session.m_bSides = false;
  }
  ToolRunner tool;
  tool.Write("sides.vpf", SaveSessions({first, second}, Quarter()));
  tool.Write("plain.vpf", SaveSessions(without, Quarter()));
  tool.Write("third.vpf", SaveSessions({third}, Quarter()));
  ASSERT_EQ(tool.Read("sides.vpf")[8], 4);
  ASSERT_EQ(tool.Read("plain.vpf")[8], 3);

  struct Want {
    const char *session;
    const char *price;
    double buying, selling, unknown;
  };
  const auto expect = [&](const std::vector<std::string> &args,
                          std::initializer_list<Want> wants) {
    std::vector<std::string> run = args;
    run.insert(run.end(), {"--format", "csv"});
    const ToolRunner::Result result = tool.Run(run);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const Want &want : wants) {
      SCOPED_TRACE(std::string(want.session) + " " + want.price);
      std::map<std::string, std::string> line =
          CsvLine(result.out, want.session, want.price);
      ASSERT_FALSE(line.empty()) << result.out;
      EXPECT_EQ(std::stod(line["buying"]), want.buying);
      EXPECT_EQ(std::stod(line["selling"]), want.selling);
      EXPECT_EQ(std::stod(line["unknown"]), want.unknown);
      EXPECT_EQ(std::stod(line["delta"]), want.buying - want.selling);
    }
  };
  expect({"--load", "sides.vpf"}, {{"2026-03-09", "1.00", 3.0, 0.5, 0},
                                   {"2026-03-09", "1.50", 1.0, 1.5, 0},
                                   {"2026-03-10", "1.00", 0.5, 3.0, 0},
                                   {"2026-03-10", "1.50", 1.5, 1.0, 0}});
  expect({"--load", "plain.vpf", "--load", "third.vpf"},
         {{"2026-03-09", "1.00", 0, 0, 3.5},
          {"2026-03-10", "1.50", 0, 0, 2.5},
          {"2026-03-11", "1.00", 3.0, 0.5, 0}});
  // Loaded twice, a session adds its sides to its own.
  expect({"--load", "sides.vpf", "--load", "plain.vpf"},
         {{"2026-03-09", "1.00", 3.0, 0.5, 3.5},
          {"2026-03-10", "1.50", 1.5, 1.0, 2.5}});
  // Without sides anywhere the sessions show no order flow, as before.
  const ToolRunner::Result plain =
      tool.Run({"--load", "plain.vpf", "--format", "csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("buying"), std::string::npos);
  EXPECT_NE(plain.out.find("ES,2026-03-10,1.50,1.50,1.50,2.5,"),
            std::string::npos)
      << plain.out;
  // Up to the value area, the columns both have, the lines are the same.
  const ToolRunner::Result sides =
      tool.Run({"--load", "sides.vpf", "--format", "csv"});
  ASSERT_EQ(sides.status, 0) << sides.err;
  const auto levels = [](const std::string &csv) {
    std::string kept;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
      std::size_t nComma = 0;
      for (int k = 0; k < 8 && nComma != std::string::npos; ++k) {
        nComma = line.find(',', nComma + (k > 0 ? 1 : 0));
      }
      kept += line.substr(0, nComma) + "\n";
    }
    return kept;
  };
  EXPECT_EQ(levels(sides.out), levels(plain.out));
}

// Rows read without sessions (the profile of every row) beside loaded
// sessions keep their sides, whichever reader takes them (the parallel
// one, row by row, bars waiting for the tick to spread them), and a
// composite of all merges them as one profile of the same rows does.
TEST(SavedProfile, RowsOfEveryTimeKeepTheirSidesBesideLoadedSessions) {
  ToolRunner tool;
  tool.Write("days.csv", "time,price,volume,side\n"
                         "2026-03-09T10:00:00Z,1.00,4,S\n"
                         "2026-03-10T10:00:00Z,1.50,2,B\n");
  ASSERT_EQ(tool.Run({"days.csv", "--session", "day", "--tick-size", "0.25",
                      "--save", "days.vpf"})
                .status,
            0);
  tool.Write("ticks.csv", "price,volume,side\n1.00,3,B\n1.25,1,S\n");
  tool.Write("bars.csv", "price,high,low,volume,side\n1.00,1.00,1.00,3,B\n"
                         "1.25,1.25,1.25,1,S\n");
  // Beside a load, --spread without --tick-size reads the file row by row.
  const std::vector<std::vector<std::string>> reads = {
      {"ticks.csv"}, {"ticks.csv", "--spread"}, {"bars.csv", "--spread"}};
  for (const std::vector<std::string> &read : reads) {
    SCOPED_TRACE(read[0] + (read.size() > 1 ? " --spread" : ""));
    std::vector<std::string> run = read;
    run.insert(run.end(), {"--load", "days.vpf", "--format", "csv"});
    const ToolRunner::Result result = tool.Run(run);
    ASSERT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> bought = CsvLine(result.out, "", "1.00");
    std::map<std::string, std::string> sold = CsvLine(result.out, "", "1.25");
    ASSERT_FALSE(bought.empty() || sold.empty()) << result.out;
    EXPECT_EQ(bought["buying"], "3");
    EXPECT_EQ(bought["unknown"], "0");
    EXPECT_EQ(sold["selling"], "1");
    EXPECT_EQ(sold["unknown"], "0");
    EXPECT_EQ(CsvLine(result.out, "2026-03-09", "1.00")["selling"], "4");
  }
  // Sessions without sides (an instrument of a file without a side column)
  // beside them: theirs is unknown volume, and the rows' sides stay theirs.
  tool.Write("symbols.csv", "symbol,price,volume\nES,1.00,2\n");
  const ToolRunner::Result symbols =
      tool.Run({"symbols.csv", "ticks.csv", "--format", "csv"});
  ASSERT_EQ(symbols.status, 0) << symbols.err;
  EXPECT_NE(symbols.out.find("\n,,1.00,1.00,1.00,3,1,1,3,0,0,"),
            std::string::npos)
      << symbols.out;
  EXPECT_NE(symbols.out.find("ES,,1.00,1.00,1.00,2,1,1,0,0,2,"),
            std::string::npos)
      << symbols.out;
  const ToolRunner::Result composite =
      tool.Run({"ticks.csv", "--load", "days.vpf", "--composite", "--format",
                "csv", "--tick-size", "0.25"});
  const ToolRunner::Result one = tool.Run(
      {"ticks.csv", "days.csv", "--format", "csv", "--tick-size", "0.25"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("buying"), std::string::npos);
  EXPECT_EQ(composite.out, one.out) << composite.err;
}

// A per-session run with a side column loads from its save as it ran: the
// same sessions with the same order flow in every output.
TEST(SavedProfile, APerSessionRunWithSidesComesBackFromItsSave) {
  ToolRunner tool;
  tool.Write("ticks.csv", "time,symbol,price,volume,side\n"
                          "2026-03-09T10:00:00Z,ES,1.00,3,B\n"
                          "2026-03-09T11:00:00Z,NQ,2.00,1,S\n"
                          "2026-03-09T12:00:00Z,ES,1.25,2,S\n"
                          "2026-03-09T13:00:00Z,ES,1.00,1,S\n"
                          "2026-03-10T10:00:00Z,ES,1.50,4,S\n"
                          "2026-03-10T10:30:00Z,NQ,2.25,2.5,B\n"
                          "2026-03-10T11:00:00Z,ES,1.25,1,B\n"
                          "2026-03-10T12:00:00Z,ES,1.50,0.5,N\n");
  const std::vector<std::string> sessions = {"--session", "day", "--tick-size",
                                             "0.25"};
  std::vector<std::string> save = {"ticks.csv", "--save", "run.vpf"};
  save.insert(save.end(), sessions.begin(), sessions.end());
  ASSERT_EQ(tool.Run(save).status, 0);
  ASSERT_EQ(tool.Read("run.vpf")[8], 4);
  const auto withoutTitles = [](const std::string &text) {
    nlohmann::json doc = nlohmann::json::parse(text);
    for (nlohmann::json &session : doc) {
      session["profile"].erase("title");
    }
    return doc;
  };
  for (const std::vector<std::string> &view :
       {std::vector<std::string>{"--format", "csv"},
        {"--format", "json"},
        {"--format", "table", "--width", "70"}}) {
    SCOPED_TRACE(view[1]);
    std::vector<std::string> direct = {"ticks.csv"};
    direct.insert(direct.end(), sessions.begin(), sessions.end());
    direct.insert(direct.end(), view.begin(), view.end());
    std::vector<std::string> loaded = {"--load", "run.vpf", "--tick-size",
                                       "0.25"};
    loaded.insert(loaded.end(), view.begin(), view.end());
    const ToolRunner::Result a = tool.Run(direct);
    const ToolRunner::Result b = tool.Run(loaded);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    if (view[1] == "json") {
      EXPECT_EQ(withoutTitles(b.out), withoutTitles(a.out));
      EXPECT_TRUE(withoutTitles(b.out)[0]["profile"].contains("order_flow"));
    } else if (view[1] == "csv") {
      EXPECT_EQ(b.out, a.out);
    } else {
      // The titles name the inputs; the rest is the same.
      const auto body = [](std::string text) {
        std::string kept;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
          if (line.find("Volume profile of") == std::string::npos) {
            kept += line + "\n";
          }
        }
        return kept;
      };
      EXPECT_EQ(body(b.out), body(a.out));
    }
  }
}

// Sides that no run could have made are refused, although the checksum is
// good: each trade goes to the profile and to one side, so a side's prices
// are the profile's, within its ranges, and the three add up to the level.
TEST(SavedProfile, SidesThatDoNotAddUpToTheProfileAreRefused) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  using Change = std::function<void(SavedSession &)>;
  struct Case {
    const char *name;
    Change change;
    const char *message;
    // Whether the save refuses it too: it checks how the sides add up, not
    // what every loaded level is checked for.
    bool bSaveRefuses = true;
  };
  const Case cases[] = {
      {"a side price the profile lacks",
       [](SavedSession &s) {
         s.m_buying = {CSession(4, 4, 4, 3.0), CSession(5, 5, 5, 0.0),
                       CSession(6, 7, 5, 1.0)};
       },
       "buying level 2: no level of the profile has its price 1.25"},
      {"a side out of order",
       [](SavedSession &s) {
         s.m_selling = {CSession(6, 8, 6, 1.5), CSession(4, 4, 4, 0.5)};
       },
       "selling level 2: its price 1.00 is not above the price 1.50 of the "
       "level before it"},
      {"a side price twice",
       [](SavedSession &s) {
         s.m_unknown = {CSession(9, 9, 9, 0.0), CSession(9, 9, 9, 0.0)};
       },
       "unknown level 2: its price 2.25 is not above"},
      {"the profile out of order",
       [](SavedSession &s) { std::swap(s.m_levels[0], s.m_levels[1]); },
       "level 2: its price 1.00 is not above the price 1.50"},
      {"a side range beyond its level's",
       [](SavedSession &s) { s.m_buying[1] = CSession(6, 9, 5, 1.0); },
       "buying level 2: its range 1.25 to 2.25 lies outside the range 1.25 "
       "to 2.00 of the profile's level at its price"},
      {"sides above the level",
       [](SavedSession &s) { s.m_buying[0].m_dVolume = 4.0; },
       "at price 1.00 its buying, selling and unknown volume add up to 4.5, "
       "not to the level's volume 3.5"},
      {"a side missing",
       [](SavedSession &s) { s.m_selling.erase(s.m_selling.begin()); },
       "at price 1.00 its buying, selling and unknown volume add up to 3, "
       "not to the level's volume 3.5"},
      {"volume moved off the tolerance",
       [](SavedSession &s) {
         s.m_buying[0].m_dVolume += 3.5 * std::ldexp(1.0, -19);
       },
       "at price 1.00 its buying"},
      {"sides that add up to infinity",
       [](SavedSession &s) {
         s.m_levels[0].m_dVolume = DBL_MAX;
         s.m_buying[0].m_dVolume = DBL_MAX;
         s.m_selling[0].m_dVolume = DBL_MAX;
       },
       "at price 1.00 its buying, selling and unknown volume add up to inf, "
       "not to the level's volume"},
      {"a negative side that keeps the sum",
       [](SavedSession &s) {
         s.m_buying[0].m_dVolume = -1.0;
         s.m_selling[0].m_dVolume = 4.5;
       },
       "buying level 1: its volume is not a finite number of at least 0",
       false},
      {"a side volume of no number",
       [kNaN](SavedSession &s) { s.m_unknown[0].m_dVolume = kNaN; },
       "unknown level 1: its volume is not a finite number", false},
      {"a side's high below its low",
       [](SavedSession &s) { s.m_selling[1] = CSession(6, 5, 6, 1.5); },
       "selling level 2: its high 1.25 is below its low 1.50", false},
      {"a volume read that is not the levels'",
       [](SavedSession &s) { s.m_dVolumeRead = 1e300; },
       "its volume read 1e+300 is not the sum 6 of its levels"},
      {"a volume read of no number",
       [kNaN](SavedSession &s) { s.m_dVolumeRead = kNaN; },
       "session 1 has a bad volume read or count of its decimals", false},
      {"more volume decimals than the reader keeps",
       [](SavedSession &s) { s.m_nVolumeDecimals = 7; },
       "session 1 has a bad volume read or count of its decimals", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SavedSession bad = SessionWithSides();
    c.change(bad);
    const auto [status, message] = TryLoadSessions(Version4({bad}));
    EXPECT_EQ(status, kExitBadArchive);
    EXPECT_NE(
        message.find(std::string("p.vpf: damaged saved profile: ") + c.message),
        std::string::npos)
        << message;
    // The tool would not have written it either.
    if (c.bSaveRefuses) {
      try {
        SaveSessions({bad}, Quarter());
        ADD_FAILURE() << "saved";
      } catch (const Failure &failure) {
        EXPECT_EQ(failure.Status(), kExitInternal);
        EXPECT_NE(std::string(failure.what())
                      .find(std::string("cannot save the order flow of "
                                        "session 1: ") +
                            c.message),
                  std::string::npos)
            << failure.what();
      }
    }
  }
  // Of several sessions, the message names the one.
  SavedSession bad = SessionWithSides();
  bad.m_buying[0].m_dVolume = 4.0;
  EXPECT_NE(TryLoadSessions(Version4({SessionWithSides(), bad}))
                .second.find("damaged saved profile: session 2: at price "
                             "1.00"),
            std::string::npos);

  // The edges that load: sums off by up to 2^-20 of the level (here 2^-21),
  // a level of volume 0 with no side at all, empty sides.
  SavedSession edges = SessionWithSides();
  edges.m_buying[0].m_dVolume += 3.5 * std::ldexp(1.0, -21);
  edges.m_unknown.clear();
  EXPECT_EQ(TryLoadSessions(Version4({edges})).second, "");
  SavedSession oneSided;
  oneSided.m_bSides = true;
  oneSided.m_levels = {CSession(4, 4, 4, 2.0)};
  oneSided.m_selling = oneSided.m_levels;
  oneSided.m_dVolumeRead = 2.0;
  EXPECT_EQ(TryLoadSessions(Version4({oneSided})).second, "");

  // Through the tool: the exit status of any damaged saved profile.
  ToolRunner tool;
  SavedSession above = SessionWithSides();
  above.m_buying[0].m_dVolume = 4.0;
  tool.Write("bad.vpf", Version4({above}));
  const ToolRunner::Result result = tool.Run({"--load", "bad.vpf"});
  EXPECT_EQ(result.status, kExitBadArchive);
  EXPECT_NE(result.err.find("volprofile: bad.vpf: damaged saved profile: at "
                            "price 1.00 its buying, selling and unknown "
                            "volume add up to 4.5, not to the level's volume "
                            "3.5"),
            std::string::npos)
      << result.err;
}

// A save of a run with sides loads as that run: the same order flow in
// every output, whatever gave the sides.
TEST(SavedProfile, TheOrderFlowOfARunComesBackFromItsSave) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume,side\n1.25,3,B\n1.50,2,S\n"
                          "1.50,1.5,buy\n1.75,2,N\n1.25,0.1,S\n2.00,4,B\n"
                          "1.75,0.25,\n2.00,1e-3,sell\n");
  tool.Write("classified.csv",
             "price,volume\n10,1\n10.5,2\n10.5,0.5\n10,3\n11,1\n");
  tool.Write("bars.csv", "open,price,high,low,volume\n1,1.5,2,1,10\n"
                         "1.75,1.25,2,1.25,4.5\n1.25,1.25,1.5,1,2\n");
  tool.Write("signed.csv", "price,volume\n5,2\n5,-1.5\n6,-3\n5.5,0\n");
  struct Case {
    const char *file;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"ticks.csv", {}},
      {"ticks.csv", {"--rows", "3", "--imbalance-ratio", "2"}},
      {"classified.csv", {"--classify", "tick"}},
      {"bars.csv", {"--classify", "bar"}},
      {"signed.csv", {"--signed-size"}},
  };
  const auto withoutTitle = [](const std::string &text) {
    nlohmann::json doc = nlohmann::json::parse(text);
    doc.erase("title");
    return doc;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file + (c.options.empty() ? "" : " " + c.options[0]));
    std::vector<std::string> read = {c.file, "--save", "run.vpf"};
    read.insert(read.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(tool.Run(read).status, 0);
    EXPECT_EQ(tool.Read("run.vpf")[8], 4);
    for (const std::vector<std::string> &view :
         {std::vector<std::string>{"--format", "csv"},
          {"--format", "json"},
          {"--width", "70"},
          {"--profile", "delta", "--width", "70"},
          {"--profile", "bidask", "--width", "70"}}) {
      std::vector<std::string> direct = {c.file};
      direct.insert(direct.end(), c.options.begin(), c.options.end());
      direct.insert(direct.end(), view.begin(), view.end());
      // The loaded run is given the view and the row options only: its
      // sides come from the file.
      std::vector<std::string> loaded = {"--load", "run.vpf"};
      for (std::size_t i = 0; i + 1 < c.options.size(); i += 2) {
        if (c.options[i] != "--classify" && c.options[i] != "--signed-size") {
          loaded.insert(loaded.end(), {c.options[i], c.options[i + 1]});
        }
      }
      loaded.insert(loaded.end(), view.begin(), view.end());
      const ToolRunner::Result a = tool.Run(direct);
      const ToolRunner::Result b = tool.Run(loaded);
      ASSERT_EQ(a.status, 0) << view[1] << a.err;
      ASSERT_EQ(b.status, 0) << view[1] << b.err;
      if (view[1] == "json") {
        EXPECT_EQ(withoutTitle(b.out), withoutTitle(a.out));
        EXPECT_TRUE(withoutTitle(b.out).contains("order_flow"));
      } else {
        EXPECT_EQ(b.out, a.out) << view[1];
      }
    }
  }
}

// Sides loaded and sides read add up row by row, in either order; volume of
// no known side (a file without a side column, a save of an older version)
// is unknown volume beside them.
TEST(SavedProfile, LoadedSidesAddToTheSidesReadRowByRow) {
  ToolRunner tool;
  tool.Write("a.csv", "price,volume,side\n1,3,B\n1.5,2,S\n1.5,0.5,B\n"
                      "2,1,N\n");
  tool.Write("b.csv", "price,volume,side\n1.5,4,S\n2,0.25,B\n3,1,B\n");
  tool.Write("plain.csv", "price,volume\n1,3\n1.5,2\n");
  ASSERT_EQ(
      tool.Run({"a.csv", "--save", "a.vpf", "--tick-size", "0.25"}).status, 0);
  ASSERT_EQ(
      tool.Run({"b.csv", "--save", "b.vpf", "--tick-size", "0.25"}).status, 0);
  ASSERT_EQ(
      tool.Run({"plain.csv", "--save", "plain.vpf", "--tick-size", "0.25"})
          .status,
      0);
  EXPECT_EQ(tool.Read("plain.vpf")[8], 2);
  tool.Write("plain1.vpf",
             Version1({CSession(4, 4, 4, 3.0), CSession(6, 6, 6, 2.0)}));
  // In tenths: loaded at a finer tick, its sides are scaled with its levels.
  ASSERT_EQ(tool.Run({"a.csv", "--save", "a10.vpf"}).status, 0);
  struct Case {
    std::vector<std::string> loaded;
    std::vector<std::string> read;
    const char *tick = "0.25";
  };
  const Case cases[] = {
      {{"--load", "a.vpf", "--load", "b.vpf"}, {"a.csv", "b.csv"}},
      {{"b.csv", "--load", "a.vpf"}, {"b.csv", "a.csv"}},
      {{"plain.csv", "--load", "a.vpf"}, {"plain.csv", "a.csv"}},
      {{"--load", "plain.vpf", "--load", "a.vpf"}, {"plain.csv", "a.csv"}},
      {{"a.csv", "--load", "plain.vpf"}, {"a.csv", "plain.csv"}},
      {{"a.csv", "--load", "plain1.vpf"}, {"a.csv", "plain.csv"}},
      {{"b.csv", "--load", "a10.vpf"}, {"b.csv", "a.csv"}, "0.05"},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const std::string &arg : c.loaded) {
      trace += arg + " ";
    }
    SCOPED_TRACE(trace);
    for (const char *format : {"csv", "table"}) {
      std::vector<std::string> loaded = c.loaded;
      std::vector<std::string> read = c.read;
      for (std::vector<std::string> *args : {&loaded, &read}) {
        args->insert(args->end(), {"--format", format, "--width", "70",
                                   "--tick-size", c.tick});
      }
      const ToolRunner::Result a = tool.Run(read);
      const ToolRunner::Result b = tool.Run(loaded);
      ASSERT_EQ(a.status, 0) << a.err;
      ASSERT_EQ(b.status, 0) << b.err;
      EXPECT_EQ(b.out, a.out) << format;
    }
  }
  // A file without a side column read after one with: its volume is
  // unknown, not left out of the sides (the parallel reader once dropped
  // it, so that the sides no longer added up to the total).
  const ToolRunner::Result both = tool.Run(
      {"a.csv", "plain.csv", "--format", "csv", "--tick-size", "0.25"});
  EXPECT_NE(both.out.find("\n1.00,1.00,1.00,6,1,1,3,0,3,3,"), std::string::npos)
      << both.out;
  ASSERT_EQ(tool.Run({"a.csv", "plain.csv", "--save", "both.vpf"}).status, 0);

  // The loaded file's sides show although nothing read has a side.
  const ToolRunner::Result flow =
      tool.Run({"--load", "b.vpf", "--format", "csv"});
  EXPECT_EQ(flow.status, 0) << flow.err;
  EXPECT_NE(flow.out.find("buying,selling,unknown"), std::string::npos);
}

} // namespace
