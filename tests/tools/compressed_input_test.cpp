// Compressed inputs, found by their first bytes, and inputs from pipes, run
// through the host: the same profile as the plain file, and damaged or cut
// short compressed files refused with exit status 4.
#include "support/required_program.h"
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

namespace {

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

// A compressor's command and the suffix of its files: each format is a
// case of its own, so that a missing command skips its own case alone.
struct Compressor {
  const char *command;
  const char *suffix;
};

// Named by its command in the cases' names.
void PrintTo(const Compressor &compressor, std::ostream *out) {
  *out << compressor.command;
}

const Compressor kCompressors[] = {
    {"gzip", "gz"}, {"zstd", "zst"}, {"xz", "xz"}};

class HostCompressedInput : public ::testing::TestWithParam<Compressor> {};

INSTANTIATE_TEST_SUITE_P(Formats, HostCompressedInput,
                         ::testing::ValuesIn(kCompressors),
                         [](const ::testing::TestParamInfo<Compressor> &info) {
                           return std::string(info.param.command);
                         });

TEST_P(HostCompressedInput, GivesTheProfileOfThePlainFile) {
  const char *const compressor[] = {GetParam().command, GetParam().suffix};
  VOLPROFILE_SKIP_WITHOUT_PROGRAM(compressor[0]);
  ToolRunner tool;
  tool.Write("ticks.csv", Ticks());
  const ToolRunner::Result plain = tool.Run({"--format", "json", "ticks.csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Named without the usual suffix: the first bytes decide.
  const std::string packed = std::string("ticks.") + compressor[1] + ".data";
  ASSERT_EQ(std::system(("cd '" + tool.Path("") + "' && " + compressor[0] +
                         " -c ticks.csv > " + packed)
                            .c_str()),
            0);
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

// --spread without --tick-size reads on the plain reader: from the
// decompressed bytes too, and a damaged file still fails as such.
TEST(HostCompressedSpread, SpreadBarsWithoutATickSizeReadTheDecompressedBytes) {
  VOLPROFILE_SKIP_WITHOUT_PROGRAM("gzip");
  ToolRunner tool;
  std::string bars = "high,low,close,volume\n";
  for (int i = 0; i < 2000; ++i) {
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
  tool.Write("cut.gz", bytes.substr(0, bytes.size() - 5));
  const ToolRunner::Result cut = tool.Run({"--spread", "cut.gz"});
  EXPECT_EQ(cut.status, 4);
  EXPECT_EQ(
      cut.err,
      "volprofile: cut.gz: gzip data ends early: the file is cut short\n");
}

TEST_P(HostCompressedInput, DamagedOrCutShortFilesAreRefused) {
  const char *const compressor[] = {GetParam().command, GetParam().suffix};
  VOLPROFILE_SKIP_WITHOUT_PROGRAM(compressor[0]);
  ToolRunner tool;
  tool.Write("ticks.csv", Ticks());
  const std::string packed = std::string("ticks.") + compressor[1];
  ASSERT_EQ(std::system(("cd '" + tool.Path("") + "' && " + compressor[0] +
                         " -c ticks.csv > " + packed)
                            .c_str()),
            0);
  const std::string bytes = tool.Read(packed);
  std::string damaged = bytes;
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) {
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  }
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
      EXPECT_TRUE(got.out.empty());
      EXPECT_NE(got.err.find("volprofile: bad.data: "), std::string::npos)
          << got.err;
      EXPECT_NE(got.err.find(compressor[0]), std::string::npos) << got.err;
    }
    const ToolRunner::Result piped = tool.Run({"-"}, c.content);
    EXPECT_EQ(piped.status, 4) << piped.err;
    EXPECT_TRUE(piped.out.empty());
  }
}

// A line without an end in decompressed data stops the input at the line
// limit, with the limit's message, however many threads read it; the feed
// stops reading there, so memory stays near the limit (measured, not
// tested here).
TEST_P(HostCompressedInput, AnEndlessLineEndsTheInputAtTheLimit) {
  const char *const compressor[] = {GetParam().command, GetParam().suffix};
  VOLPROFILE_SKIP_WITHOUT_PROGRAM(compressor[0]);
  ToolRunner tool;
  tool.Write("endless.csv",
             "price,volume\n1,1\n2,2\n" + std::string(24 << 20, '7'));
  const std::string packed = std::string("endless.csv.") + compressor[1];
  ASSERT_EQ(std::system(("cd '" + tool.Path("") + "' && " + compressor[0] +
                         " -c endless.csv > " + packed)
                            .c_str()),
            0);
  for (const char *threads : {"1", "8"}) {
    SCOPED_TRACE(threads);
    const ToolRunner::Result got =
        tool.Run({"-j", threads, packed, "--max-line-length", "1048576"});
    EXPECT_EQ(got.status, 4) << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find(packed + ":4: line longer than 1048576 bytes; "
                                    "raise the limit with --max-line-length"),
              std::string::npos)
        << got.err;
  }
}

// Bytes as hex text.
std::string Bytes(const char *hex) {
  std::string bytes;
  for (const char *p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  }
  return bytes;
}

// Several gzip members whose boundary lies across the decompressor's reads
// of 256 KiB of a file: the levels of every member, as of the plain file. A
// comment in the first member's header sizes it to the byte, so that the
// second member's first bytes lie on either side of the first read's end.
TEST(HostCompressedInput, GzipMembersAcrossAReadAreAllRead) {
  ToolRunner tool;
  std::mt19937 random(29);
  std::string first = "price,volume\n";
  std::string second;
  for (int i = 0; i < 40000; ++i) {
    first += std::to_string(1000 + random() % 900) + "," +
             std::to_string(1 + random() % 90) + "\n";
    second += std::to_string(5000 + random() % 50) + ",1\n";
  }
  tool.Write("first.csv", first);
  tool.Write("second.csv", second);
  tool.Write("plain.csv", first + second);
  ASSERT_EQ(std::system(("cd '" + tool.Path("") +
                         "' && gzip -n -c <first.csv >first.gz && gzip -n -c "
                         "<second.csv >second.gz")
                            .c_str()),
            0);
  const std::string member = tool.Read("first.gz");
  const std::string next = tool.Read("second.gz");
  const ToolRunner::Result plain = tool.Run({"plain.csv", "--format", "csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  constexpr std::size_t kRead = std::size_t{1} << 18;
  ASSERT_LT(member.size() + 2, kRead - 2);
  for (std::size_t nFirst = kRead - 2; nFirst <= kRead + 2; ++nFirst) {
    SCOPED_TRACE(nFirst);
    // FCOMMENT: a zero-ended comment after the 10-byte header.
    std::string padded = member;
    padded[3] = static_cast<char>(padded[3] | 0x10);
    padded.insert(10, std::string(nFirst - member.size() - 1, 'c') + '\0');
    ASSERT_EQ(padded.size(), nFirst);
    tool.Write("both.gz", padded + next);
    for (const char *threads : {"1", "4"}) {
      const ToolRunner::Result got =
          tool.Run({"-j", threads, "both.gz", "--format", "csv"});
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, plain.out);
    }
  }
}

// Data after the last member, stream or frame is read as the format's own
// tool reads it: gzip ignores zero padding silently and other bytes with a
// notice (a zlib stream is no member); xz takes zero padding in fours and
// refuses anything else; zstd refuses anything but frames. A header asking
// more memory than allowed is refused before the memory is taken.
TEST(HostCompressedInput, DataAfterTheLastStreamAsItsOwnToolReadsIt) {
  ToolRunner tool;
  const std::string csv = "price,volume\n1,1\n2,2\n";
  tool.Write("plain.csv", csv);
  const ToolRunner::Result plain = tool.Run({"plain.csv", "--format", "csv"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string zlibStream = Bytes("789c33d631e6020001c4009d"); // "3,3\n"
  const struct {
    const char *compressor;
    std::string after;
    int status;          // 0: the plain file's profile
    const char *message; // on standard error, or "" for none
  } cases[] = {
      {"gzip", zlibStream, 0, "data after the gzip data ignored"},
      {"gzip", std::string(1000, '\0'), 0, ""},
      {"gzip", "junk", 0, "data after the gzip data ignored"},
      {"xz", std::string(8, '\0'), 0, ""},
      {"xz", std::string(7, '\0'), 4, "stream padding is not a multiple"},
      {"xz", "junk", 4, "data after the xz data is not xz data"},
      {"zstd", "junk", 4, "data after the zstd data is not zstd data"},
      {"zstd", std::string(8, '\0'), 4, "data after the zstd data is not"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.compressor << " then " << c.after.size() << " bytes");
    ASSERT_EQ(std::system(("cd '" + tool.Path("") + "' && " + c.compressor +
                           " -c plain.csv > packed")
                              .c_str()),
              0);
    tool.Write("packed", tool.Read("packed") + c.after);
    for (const char *threads : {"1", "4"}) {
      const ToolRunner::Result got =
          tool.Run({"-j", threads, "packed", "--format", "csv"});
      EXPECT_EQ(got.status, c.status) << got.err;
      EXPECT_EQ(got.out, c.status == 0 ? plain.out : "");
      if (c.message[0] == '\0') {
        EXPECT_EQ(got.err, "");
      } else {
        EXPECT_NE(got.err.find(std::string("volprofile: packed: ")),
                  std::string::npos)
            << got.err;
        EXPECT_NE(got.err.find(c.message), std::string::npos) << got.err;
      }
    }
  }
  const struct {
    const char *what;
    std::string bytes;
    const char *message;
  } bombs[] = {
      // An xz block header asking for a 4 GiB dictionary (its CRC mended).
      {"xz", Bytes("fd377a585a0000016922de360200210128000000e6a011b30100107072"
                   "6963652c766f6c756d650a312c310a0000000076e1b6f0000125113e45"
                   "c5a29042990d010000000001595a"),
       "packed: xz data needs 4097 MiB to decompress, more than the 256 MiB "
       "allowed"},
      // A zstd frame header asking for a 2 GiB window.
      {"zstd", Bytes("28b52ffd00a8210000"),
       "packed: zstd data needs a window larger than the 128 MiB allowed"},
  };
  for (const auto &bomb : bombs) {
    SCOPED_TRACE(bomb.what);
    tool.Write("packed", bomb.bytes);
    const ToolRunner::Result got = tool.Run({"packed"});
    EXPECT_EQ(got.status, 4) << got.err;
    EXPECT_NE(got.err.find(bomb.message), std::string::npos) << got.err;
  }
}

} // namespace
