// Saved profiles under damage and from unusual files: the checksum, the
// checks of each level, version-1 files, pipes, folders and --load's value.
#include "tool_runner.h"

#include <failure.h>
#include <profile_archive.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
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

// A version-1 file as the tool wrote it before the checksum, built from the
// documented layout.
std::string Version1(const std::vector<CSession> &from,
                     std::int64_t nMantissa = 25, int nScale = 2) {
  std::string bytes = "VPROFILE";
  AppendLittleEndian(bytes, 1, 2);
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(nMantissa), 8);
  AppendLittleEndian(bytes, static_cast<std::uint64_t>(nScale), 2);
  AppendLittleEndian(bytes, from.size(), 2);
  for (const CSession &level : from) {
    AppendLittleEndian(bytes, 0, 8);
    for (int nPrice : {level.m_nPrice, level.m_nHigh, level.m_nLow}) {
      AppendLittleEndian(bytes, static_cast<std::uint32_t>(nPrice), 4);
    }
    AppendLittleEndian(bytes, 0, 4);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &level.m_dVolume, sizeof bits);
    AppendLittleEndian(bytes, bits, 8);
  }
  return bytes;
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

  int nAccepted = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = saved;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      const auto [status, message] = TryLoad(flipped);
      if (status != kExitBadArchive) {
        ++nAccepted;
        ADD_FAILURE() << "byte " << i << " bit " << bit << ": status " << status
                      << " " << message;
      }
    }
  }
  EXPECT_EQ(nAccepted, 0) << "of " << saved.size() * 8 << " flips";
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
  ASSERT_EQ(tool.Run({"a.csv", "--save", "a.vpf"}).status, 0);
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

} // namespace
