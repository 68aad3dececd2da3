// Compressed inputs, found by their first bytes, and inputs from pipes, run
// through the host: the same profile as the plain file, and damaged or cut
// short compressed files refused with exit status 4.
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Asks the shell whether it can find the program, with all output discarded. The name goes into
// the command unquoted, so it must be a plain word.
bool Have(const std::string &program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) ==
         0;
}

// Ticks with decimal volumes: large enough for several ranges at every
// thread count.
std::string Ticks() {
  // The fixed seed makes every call in a run return the same text. Prices run from 4500 to 4539 in
  // quarter steps and volumes from 0.0 to 99.9, over 8 MB in all.
  std::mt19937 random(17);
  std::string text = "time,price,size\n";
  for (int i = 0; i < 400000; ++i) {
    text += "09:30:00," + std::to_string(4500 + random() % 40) + "." +
            std::to_string(random() % 4 * 25) + "," +
            std::to_string(random() % 100) + "." +
            std::to_string(random() % 10) + "\n";
  }
  return text;
}

// The profile of a JSON output, without its title (which names the file).
nlohmann::json Profile(const std::string &out) {
  // Parsing without exceptions turns invalid JSON into a discarded value, which is not an object,
  // so the caller's comparison fails instead of the test being thrown out of.
  nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  if (doc.is_object()) {
    doc.erase("title");
  }
  return doc;
}

// Each pair is the command to run and the suffix for its output. The command name is also looked
// for in the error messages below.
const char *const kCompressors[][2] = {
    {"gzip", "gz"}, {"zstd", "zst"}, {"xz", "xz"}};

TEST(HostCompressedInput, GivesTheProfileOfThePlainFile) {
  ToolRunner tool;
  tool.Write("ticks.csv", Ticks());
  const ToolRunner::Result plain = tool.Run({"--format", "json", "ticks.csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const auto &compressor : kCompressors) {
    SCOPED_TRACE(compressor[0]);
    if (!Have(compressor[0])) {
      // GTEST_SKIP returns from the test function, so it ends the whole test and not just this
      // round of the loop.
      GTEST_SKIP() << compressor[0] << " is not installed";
    }
    // Named without the usual suffix: the first bytes decide.
    const std::string packed = std::string("ticks.") + compressor[1] + ".data";
    // With -c the compressor writes to standard output and leaves ticks.csv in place for the next
    // one.
    ASSERT_EQ(std::system(("cd '" + tool.Path("") + "' && " + compressor[0] +
                           " -c ticks.csv > " + packed)
                              .c_str()),
              0);
    // Most tenths are not exact in binary, so a sum could depend on the order of adding; the
    // profile must still be equal at every thread count.
    for (const char *threads : {"1", "3", "8"}) {
      const ToolRunner::Result got =
          tool.Run({"--format", "json", "-j", threads, packed});
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_TRUE(Profile(got.out) == Profile(plain.out))
          << threads << " threads";
    }
    // From standard input, a pipe.
    const ToolRunner::Result piped =
        tool.Run({"--format", "json", "-"}, tool.Read(packed));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(Profile(piped.out) == Profile(plain.out));
  }
}

// --spread without --tick-size reads on the plain reader: from the
// decompressed bytes too, and a damaged file still fails as such.
TEST(HostCompressedInput, SpreadBarsWithoutATickSizeReadTheDecompressedBytes) {
  if (!Have("gzip")) {
    GTEST_SKIP() << "gzip is not installed";
  }
  ToolRunner tool;
  std::string bars = "high,low,close,volume\n";
  for (int i = 0; i < 2000; ++i) {
    // The high is at least 100.5, the low at most 99.25 and the close from 100 to 106, half a
    // point under its high, so every bar is valid. Bar 8 has high 101.5, low 97.25, close 101 and
    // volume 9.
    bars += std::to_string(100 + i % 7) + ".5," + std::to_string(99 - i % 3) +
            ".25," + std::to_string(100 + i % 7) + "," +
            std::to_string(1 + i % 11) + "\n";
  }
  tool.Write("bars.csv", bars);
  ASSERT_EQ(
      std::system(
          ("cd '" + tool.Path("") + "' && gzip -c bars.csv > bars.gz").c_str()),
      0);
  const ToolRunner::Result plain =
      tool.Run({"--format", "json", "--spread", "bars.csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ToolRunner::Result packed =
      tool.Run({"--format", "json", "--spread", "bars.gz"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(Profile(packed.out) == Profile(plain.out));
  const ToolRunner::Result piped =
      tool.Run({"--format", "json", "--spread", "-"}, tool.Read("bars.gz"));
  EXPECT_TRUE(Profile(piped.out) == Profile(plain.out));
  const std::string bytes = tool.Read("bars.gz");
  // A gzip file ends with 8 bytes of checksum and length. Cutting 5 leaves all the compressed bars
  // intact, yet the file must still be refused.
  tool.Write("cut.gz", bytes.substr(0, bytes.size() - 5));
  const ToolRunner::Result cut = tool.Run({"--spread", "cut.gz"});
  EXPECT_EQ(cut.status, 4);
  // The whole error text is compared, so nothing else may be printed beside this line.
  EXPECT_EQ(
      cut.err,
      "volprofile: cut.gz: gzip data ends early: the file is cut short\n");
}

TEST(HostCompressedInput, DamagedOrCutShortFilesAreRefused) {
  ToolRunner tool;
  tool.Write("ticks.csv", Ticks());
  for (const auto &compressor : kCompressors) {
    SCOPED_TRACE(compressor[0]);
    if (!Have(compressor[0])) {
      GTEST_SKIP() << compressor[0] << " is not installed";
    }
    const std::string packed = std::string("ticks.") + compressor[1];
    ASSERT_EQ(std::system(("cd '" + tool.Path("") + "' && " + compressor[0] +
                           " -c ticks.csv > " + packed)
                              .c_str()),
              0);
    const std::string bytes = tool.Read(packed);
    std::string damaged = bytes;
    // Changes 64 bytes from one third of the way in, past the start by which the format is
    // recognised. XOR with a nonzero value alters every one of them.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) {
      damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    }
    // Without its last byte a file can still yield almost all its rows, so this case checks that
    // the end of the data is verified too.
    const struct {
      const char *what;
      std::string content;
    } cases[] = {
        {"cut in the middle", bytes.substr(0, bytes.size() / 2)},
        {"last byte missing", bytes.substr(0, bytes.size() - 1)},
        {"damaged", damaged},
        {"header only", bytes.substr(0, 10)},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      tool.Write("bad.data", c.content);
      for (const char *threads : {"1", "8"}) {
        const ToolRunner::Result got = tool.Run({"-j", threads, "bad.data"});
        EXPECT_EQ(got.status, 4) << got.err;
        // Rows unpacked before the damage was met must not show up as a partial profile.
        EXPECT_TRUE(got.out.empty());
        EXPECT_NE(got.err.find("volprofile: bad.data: "), std::string::npos)
            << got.err;
        EXPECT_NE(got.err.find(compressor[0]), std::string::npos) << got.err;
      }
      // Standard input has no file name to look for, so just the status and the empty output are
      // checked.
      const ToolRunner::Result piped = tool.Run({"-"}, c.content);
      EXPECT_EQ(piped.status, 4) << piped.err;
      EXPECT_TRUE(piped.out.empty());
    }
  }
}

} // namespace
