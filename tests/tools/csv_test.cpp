/*
 * Checks the path a text line takes to become profile input: lines are streamed from a file, the
 * delimiter is guessed from the header, fields are split with their columns, header names are
 * mapped to field indices and volumes are parsed. Tables of literal input and expected result
 * drive many of the tests, with the input streamed into the failure text so that a broken row
 * names itself. The column tests feed on fields made by the real splitter, so a splitting error
 * shows up there too.
 */
#include "columns.h"
#include "csv_fields.h"
#include "failure.h"
#include "line_reader.h"
#include "volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace volprofile::cli;

namespace {

// The static buffer is shared by successive calls, so a second call can overwrite text that
// earlier fields refer to. A literal argument also becomes a temporary string that dies with the
// full expression; consume the result there.
std::vector<Field> Split(const std::string &line, char delimiter = ',') {
  std::vector<Field> fields;
  static std::string unquoted; // outlives the returned views
  int bad = 0;
  EXPECT_TRUE(SplitFields(line, delimiter, fields, unquoted, bad)) << line;
  return fields;
}

// Renders fields as [text@column] so one comparison covers text, order and position. Columns count
// from 1 and mark where a field begins before blanks are trimmed: a quoted x after two spaces is
// still reported at 1.
std::string Texts(const std::vector<Field> &fields) {
  std::string joined;
  for (const Field &field : fields) {
    joined += "[" + std::string(field.m_text) + "@" +
              std::to_string(field.m_nColumn) + "]";
  }
  return joined;
}

} // namespace

TEST(CsvFields, SplitsTrimsAndUnquotes) {
  const struct {
    const char *line;
    char delimiter;
    const char *fields;
  } cases[] = {
      {"a,b,c", ',', "[a@1][b@3][c@5]"},
      {"\"a,b\",c", ',', "[a,b@1][c@7]"},
      {" 1 , 2 ", ',', "[1@1][2@5]"},
      {"  \"x\" ,y", ',', "[x@1][y@8]"},
      {",,", ',', "[@1][@2][@3]"},
      {"", ',', "[@1]"},
      {"p;v", ';', "[p@1][v@3]"},
      {" a \t b", '\t', "[a@1][b@5]"},
      {"\"say \"\"hi\"\"\",2", ',', "[say \"hi\"@1][2@14]"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Texts(Split(c.line, c.delimiter)), c.fields) << c.line;
  }
}

// The column is that of the offending character, not of the field: in the third row the field
// starts at 3 but its unclosed quote stands at 5. In the second row the stray z is at 6.
TEST(CsvFields, ReportsTheColumnOfABadQuote) {
  const struct {
    const char *line;
    int column;
  } cases[] = {{"\"open,1", 1}, {"1,\"x\"z", 6}, {"1,  \"unterminated", 5}};
  for (const auto &c : cases) {
    std::vector<Field> fields;
    std::string unquoted;
    int bad = 0;
    EXPECT_FALSE(SplitFields(c.line, ',', fields, unquoted, bad)) << c.line;
    EXPECT_EQ(bad, c.column) << c.line;
  }
}

// Commas inside quotes do not count, a line with no candidate falls back to the comma, and one
// comma against one semicolon also gives the comma.
TEST(CsvFields, DetectsTheDelimiterOutsideQuotes) {
  EXPECT_EQ(DetectDelimiter("price;volume"), ';');
  EXPECT_EQ(DetectDelimiter("price\tvolume"), '\t');
  EXPECT_EQ(DetectDelimiter("\"a,b,c\";volume"), ';');
  EXPECT_EQ(DetectDelimiter("price"), ',');
  EXPECT_EQ(DetectDelimiter("a|b|c,d"), '|');
  EXPECT_EQ(DetectDelimiter("a,b;c"), ',');
}

// The columns of a header that must resolve.
ColumnMap Resolved(const std::vector<Field> &header, const ColumnNames &names) {
  ColumnMap map;
  const std::optional<std::string> why =
      ResolveColumns(header, names, "f", 1, map);
  // The streamed text is evaluated only when the check fails, which is when why holds a message,
  // so an empty optional is not dereferenced.
  EXPECT_EQ(why, std::nullopt) << *why;
  return map;
}

TEST(Columns, FindsColumnsByTheirUsualNamesWhateverTheirCase) {
  const ColumnMap ticks = Resolved(Split("Time,LAST,Size"), {});
  EXPECT_EQ(ticks.m_nPrice, 1);
  EXPECT_EQ(ticks.m_nVolume, 2);
  EXPECT_FALSE(ticks.IsBars());
  EXPECT_EQ(ticks.NeededFields(), 3);

  const ColumnMap bars =
      Resolved(Split("date,open,High,low,close,Qty"), {});
  EXPECT_TRUE(bars.IsBars());
  EXPECT_EQ(bars.m_nPrice, 4);
  EXPECT_EQ(bars.m_nHigh, 2);
  EXPECT_EQ(bars.m_nLow, 3);
  EXPECT_EQ(bars.m_nVolume, 5);

  // Given names replace the usual ones: last would qualify as a price, but mid is asked for and
  // matches Mid at index 2.
  ColumnNames names;
  names.m_price = "mid";
  names.m_volume = "VOLUME";
  const ColumnMap named = Resolved(Split("volume,last,Mid"), names);
  EXPECT_EQ(named.m_nPrice, 2);
  EXPECT_EQ(named.m_nVolume, 0);
}

TEST(Columns, RefusesMissingAndAmbiguousColumns) {
  ColumnNames named;
  named.m_price = "bid";
  const struct {
    const char *header;
    ColumnNames names;
    const char *message;
  } cases[] = {
      {"price,close,volume",
       {},
       "f:1:7: ambiguous price column: \"price\" at column 1 and \"close\" at "
       "column 7; choose one with --price-column"},
      {"price,volume,size", {}, "f:1:14: ambiguous volume column"},
      {"price,price,volume", {}, "f:1:7: ambiguous price column"},
      {"time,price", {}, "f:1: no volume column (looked for volume, size, qty"},
      {"time,volume",
       {},
       "f:1: no price column (looked for price, last, close)"},
      {"price,high,volume", {}, "f:1: no low column"},
      {"price,low,volume", {}, "f:1: no high column"},
      {"price,volume", named, "f:1: no price column (looked for bid)"},
  };
  for (const auto &c : cases) {
    ColumnMap map;
    const std::optional<std::string> why =
        ResolveColumns(Split(c.header), c.names, "f", 1, map);
    ASSERT_TRUE(why.has_value()) << c.header;
    // Searching back from position 0 can match only at the start, so the table may hold just the
    // beginning of a long message.
    EXPECT_EQ(why->rfind(c.message, 0), 0u) << *why;
  }
}

TEST(Volumes, AreFiniteNonNegativeNumbers) {
  const struct {
    const char *text;
    const char *why; // nullptr: accepted
    double value;
  } cases[] = {
      {"12", nullptr, 12},
      {"1.5e3", nullptr, 1500},
      {"+3", nullptr, 3},
      {"0.1", nullptr, 0.1},
      {"0", nullptr, 0},
      {"-1", "is negative", 0},
      {"abc", "is not a number", 0},
      {"12abc", "is not a number", 0},
      {"nan", "is not finite", 0},
      {"inf", "is not finite", 0},
      {"1e999", "is out of range", 0},
      {"", "is empty", 0},
  };
  for (const auto &c : cases) {
    // No accepted row expects -7, so a parser that returns success without storing a value is
    // caught, even for 0.
    double value = -7;
    const char *why = ParseVolume(c.text, value);
    if (c.why == nullptr) {
      EXPECT_EQ(why, nullptr) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      ASSERT_NE(why, nullptr) << c.text;
      EXPECT_STREQ(why, c.why) << c.text;
    }
  }
}

TEST(LineReader, StreamsLinesAcrossItsBufferWhateverTheirEnds) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<std::string> expected = {"header"};
  std::string content = "\xEF\xBB\xBFheader\r\n";
  for (int i = 0; i < 200000; ++i) {
    expected.push_back(std::to_string(i) + ",x");
    content += expected.back() + (i % 2 ? "\r\n" : "\n");
  }
  expected.push_back(std::string(3 << 20, 'y')); // longer than the buffer
  // The second newline makes an empty line; the last line has no end at all and must still be
  // delivered.
  content += expected.back() + "\n\nlast";
  expected.push_back("");
  expected.push_back("last");
  std::fwrite(content.data(), 1, content.size(), file);
  std::rewind(file);

  LineReader reader(file);
  std::string_view line;
  std::size_t n = 0;
  while (reader.Next(line)) {
    ASSERT_LT(n, expected.size());
    ASSERT_EQ(line, expected[n]) << "line " << n + 1;
    ++n;
    EXPECT_EQ(reader.LineNumber(), static_cast<std::int64_t>(n));
  }
  EXPECT_EQ(n, expected.size());
  // The byte count includes the byte order mark and the line ends, though Next strips them from
  // the lines.
  EXPECT_EQ(reader.BytesRead(), static_cast<std::int64_t>(content.size()));
  EXPECT_FALSE(reader.Failed());
  std::fclose(file);
}
