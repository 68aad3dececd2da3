// Input made to break the reader: prices past every range, lines without an
// end, fields that would write to the terminal, odd line ends and quotes. The
// reader takes in what it can represent exactly and refuses the rest as a bad
// row that names file, line and column.
#include "tool_runner.h"

#include <csv_fields.h>
#include <decimal.h>
#include <failure.h>
#include <host_profile.h>
#include <line_reader.h>
#include <profile_builder.h>
#include <quoted_text.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

BuildOptions Options(const char *tickSize = nullptr, bool bRound = false,
                     bool bSkipBad = false) {
  BuildOptions options;
  if (tickSize != nullptr) {
    Decimal tick;
    EXPECT_TRUE(ParseDecimal(tickSize, tick)) << tickSize;
    options.m_tickSize = tick;
  }
  options.m_bRound = bRound;
  options.m_bSkipBad = bSkipBad;
  return options;
}

// What reading `csv` as in.csv gave: the levels as "price:volume;" in the
// unit read, or the failure; with --skip-bad, the first skipped row's
// message.
struct ReadResult {
  int status = 0;
  std::string message;
  std::string levels;
};

ReadResult ReadCsvText(const std::string &csv, const BuildOptions &options) {
  ReadResult result;
  std::FILE *file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) {
    return result;
  }
  std::fwrite(csv.data(), 1, csv.size(), file);
  std::rewind(file);
  CHostProfile profile;
  try {
    ProfileBuilder builder(options, profile);
    builder.ReadCsv(file, "in.csv", [](std::int64_t) {});
    profile.Finish();
    for (int i = 0; i < profile.fnGetSize(); ++i) {
      const CSession &level = profile.fnGetSession(i);
      result.levels += fmt::format("{}:{};",
                                   FormatTicks(level.m_nPrice, builder.Unit()),
                                   level.m_dVolume);
    }
    if (!builder.SkippedMessages().empty()) {
      result.message = builder.SkippedMessages().front();
    }
  } catch (const Failure &failure) {
    result.status = failure.Status();
    result.message = failure.what();
  }
  std::fclose(file);
  return result;
}

struct ReadCase {
  const char *name;
  std::string csv;
  BuildOptions options;
  int status;
  std::string message; // "" for none
  std::string levels;
};

void ExpectReads(const std::vector<ReadCase> &cases) {
  for (const ReadCase &c : cases) {
    const ReadResult result = ReadCsvText(c.csv, c.options);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
    EXPECT_EQ(result.levels, c.levels) << c.name;
  }
}

const std::string kZeros127(127, '0');
const std::string kTiny = "0." + kZeros127 + "1"; // 10^-128

} // namespace

TEST(HostileInput, MessagesShowABoundedEscapedPrefixOfTheInput) {
  const struct {
    std::string text;
    const char *shown;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},     // C1 control sequence introducer
      {"a\xff" "b\xc3", "a\\xffb\\xc3"},       // not UTF-8, cut short
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},     // a surrogate
      {"\xc0\xaf", "\\xc0\\xaf"},              // an overlong slash
      {std::string(40, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {std::string(41, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
      {std::string(39, 'x') + "\xe2\x82\xac\xe2\x82\xac",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xe2\x82\xac..."},
      {std::string(100000000, '\a'),
       "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07"
       "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07"
       "\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07\\x07..."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(Quoted(c.text), std::string("\"") + c.shown + "\"");
  }
  // Through the reader: a field, a header name and a volume.
  ExpectReads({
      {"a price",
       "price,volume\n\x1b]0;pwned\x07" + std::string(1000, '9') + ",1\n",
       Options(),
       kExitBadInput,
       "in.csv:2:1: malformed price \"\\x1b]0;pwned\\x07999999999999999999999"
       "999999999...\"",
       ""},
      {"a volume",
       "price,volume\n1,\x1b[2J\n",
       Options(),
       kExitBadInput,
       "in.csv:2:3: volume \"\\x1b[2J\" is not a number",
       ""},
      {"a header named for two roles",
       "\x1b[2Jx,other\n1,1\n",
       [] {
         BuildOptions named = Options();
         named.m_columns.m_price = "\x1b[2Jx";
         named.m_columns.m_volume = "\x1b[2JX";
         return named;
       }(),
       kExitBadInput,
       "in.csv:1:1: column \"\\x1b[2Jx\" is named for two roles",
       ""},
      {"an ambiguous header",
       "price,\x1b[2Jv\xff,\x1b[2JV\xff\n",
       [] {
         BuildOptions named = Options();
         named.m_columns.m_volume = "\x1b[2Jv\xff";
         return named;
       }(),
       kExitBadInput,
       "in.csv:1:14: ambiguous volume column: \"\\x1b[2Jv\\xff\" at column 7 "
       "and \"\\x1b[2JV\\xff\" at column 14; choose one with --volume-column",
       ""},
      {"a column named and not found",
       "price,volume\n",
       [] {
         BuildOptions named = Options();
         named.m_columns.m_volume = "\abell";
         return named;
       }(),
       kExitBadInput,
       "in.csv:1: no volume column (looked for \\x07bell); name it with "
       "--volume-column",
       ""},
  });
}
