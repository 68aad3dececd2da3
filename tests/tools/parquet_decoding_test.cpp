// The Parquet decoder's parts on bytes written out by hand from the
// format's definitions: the level and delta encodings, the texts of typed
// values, and footers whose counts exceed their bytes; a file's text made
// on several threads; the partition columns of a path.
#include <column_cursor.h>
#include <input_folders.h>
#include <page_encodings.h>
#include <parquet_input.h>
#include <parquet_error.h>
#include <parquet_metadata.h>

#include <gtest/gtest.h>
#include <snappy-c.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace volprofile::cli::parquet;
using Bytes = std::vector<std::uint8_t>;

TEST(ParquetEncodings, RleHybridReadsBitPackedAndRepeatedRuns) {
  // A bit-packed group of eight 3-bit values 0..7, then 5 repeated four
  // times (a run header of 4 << 1, one byte for the value).
  const Bytes bytes = {0x03, 0x88, 0xc6, 0xfa, 0x08, 0x05};
  std::vector<std::uint32_t> values;
  EXPECT_EQ(DecodeRleHybrid(bytes.data(), bytes.size(), 3, 12, values),
            bytes.size());
  EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 5, 5,
                                                5, 5}));
  // Asking for more than the runs hold.
  values.clear();
  EXPECT_THROW(DecodeRleHybrid(bytes.data(), bytes.size(), 3, 13, values),
               ParquetError);
}

TEST(ParquetEncodings, DeltaBinaryPackedReadsBlocksAndWraps) {
  // Block of 128 in 4 miniblocks; values 7, 5, 3, 1, 2, 3: first 7, then
  // deltas -2 -2 -2 1 1, min delta -2, packed deltas 0 0 0 3 3 in 2 bits
  // (a miniblock of 32 values: 8 bytes), the other miniblocks left out.
  Bytes bytes = {0x80, 0x01, 0x04, 0x06, 0x0e, 0x03, 2, 0, 0, 0};
  bytes.push_back(0xc0); // 0,0,0,3
  bytes.push_back(0x03); // 3
  bytes.resize(bytes.size() + 6, 0);
  std::vector<std::int64_t> values;
  EXPECT_EQ(DecodeDeltaBinaryPacked(bytes.data(), bytes.size(), 6, false,
                                    values),
            bytes.size());
  EXPECT_EQ(values, (std::vector<std::int64_t>{7, 5, 3, 1, 2, 3}));
  // A block size that is no multiple of 128 is refused.
  Bytes bad = bytes;
  bad[0] = 0x40;
  bad[1] = 0x00;
  values.clear();
  EXPECT_THROW(DecodeDeltaBinaryPacked(bad.data(), bad.size(), 6, false,
                                       values),
               ParquetError);
}

TEST(ParquetEncodings, DeltaByteArraysShareTheirPrefixes) {
  // "axis", "axle", "babble", "babyhood": prefixes 0 2 0 3, suffixes
  // "axis" "le" "babble" "yhood". Both in one-block delta headers with
  // every delta in a miniblock of width 3 (bytes written by hand).
  const auto deltas = [](std::vector<std::int64_t> values) {
    // First value, then deltas over the minimum, 32 values in 8 bits each.
    Bytes out = {0x80, 0x01, 0x04, static_cast<std::uint8_t>(values.size())};
    const std::int64_t nFirst = values[0];
    out.push_back(static_cast<std::uint8_t>(nFirst << 1));
    std::int64_t nMin = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
      nMin = std::min(nMin, values[i] - values[i - 1]);
    }
    out.push_back(static_cast<std::uint8_t>(nMin < 0 ? -2 * nMin - 1 : 2 * nMin));
    out.insert(out.end(), {8, 0, 0, 0});
    for (std::size_t i = 1; i < values.size(); ++i) {
      out.push_back(static_cast<std::uint8_t>(values[i] - values[i - 1] - nMin));
    }
    out.resize(out.size() + 32 - (values.size() - 1), 0);
    return out;
  };
  Bytes bytes = deltas({0, 2, 0, 3});
  const Bytes lengths = deltas({4, 2, 6, 5});
  bytes.insert(bytes.end(), lengths.begin(), lengths.end());
  const std::string suffixes = "axislebabbleyhood";
  bytes.insert(bytes.end(), suffixes.begin(), suffixes.end());
  ByteArrays texts;
  DecodeDeltaByteArrays(bytes.data(), bytes.size(), 4, texts);
  ASSERT_EQ(texts.Size(), 4u);
  const std::vector<std::string> want = {"axis", "axle", "babble", "babyhood"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(texts.Data(i), texts.Length(i)), want[i]);
  }
  // A suffix cut short.
  bytes.pop_back();
  ByteArrays cut;
  EXPECT_THROW(DecodeDeltaByteArrays(bytes.data(), bytes.size(), 4, cut),
               ParquetError);
}

TEST(ParquetEncodings, ByteStreamSplitRejoinsEachValue) {
  const Bytes bytes = {1, 2, 3, 10, 20, 30}; // three 2-byte values
  std::string out;
  DecodeByteStreamSplit(bytes.data(), bytes.size(), 3, 2, out);
  EXPECT_EQ(out, std::string("\x01\x0a\x02\x14\x03\x1e"));
}

TEST(ParquetValueText, WritesEachTypeAsTheCsvReaderReadsIt) {
  const auto column = [](PhysicalType type, ValueKind kind) {
    ColumnSchema schema;
    schema.m_type = type;
    schema.m_kind = kind;
    return schema;
  };
  ColumnSchema decimal32 = column(PhysicalType::kInt32, ValueKind::kDecimal);
  decimal32.m_nScale = 2;
  ColumnSchema decimal3 = decimal32;
  decimal3.m_nScale = 3;
  ColumnSchema fixed = column(PhysicalType::kFixedLenByteArray,
                              ValueKind::kDecimal);
  fixed.m_nScale = 2;
  ColumnSchema micros = column(PhysicalType::kInt64, ValueKind::kTimestamp);
  ColumnSchema nanosUtc = micros;
  nanosUtc.m_timeUnit = TimeUnit::kNanos;
  nanosUtc.m_bAdjustedToUtc = true;
  ColumnSchema unsigned32 = column(PhysicalType::kInt32, ValueKind::kPlain);
  unsigned32.m_bUnsigned = true;
  ColumnSchema timeMillis = column(PhysicalType::kInt32, ValueKind::kTimeOfDay);
  timeMillis.m_timeUnit = TimeUnit::kMillis;
  const struct {
    ColumnSchema column;
    Bytes bytes;
    const char *text;
  } cases[] = {
      {decimal32, {0x1e, 0xfb, 0xff, 0xff}, "-12.50"}, // -1250
      {decimal3, {5, 0, 0, 0}, "0.005"},
      {fixed, {0xff, 0xff, 0xfe, 0x0c}, "-5.00"}, // -500 big-endian
      {fixed, {0x00, 0x06, 0x99, 0x89}, "4325.21"},
      {unsigned32, {0xff, 0xff, 0xff, 0xff}, "4294967295"},
      {column(PhysicalType::kInt32, ValueKind::kPlain), {0xff, 0xff, 0xff, 0xff},
       "-1"},
      {column(PhysicalType::kInt32, ValueKind::kDate), {0x55, 0x51, 0, 0},
       "2027-01-03"}, // day 20821
      // One microsecond before the epoch.
      {micros, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       "1969-12-31T23:59:59.999999"},
      {nanosUtc, {0x00, 0x10, 0xa5, 0xd4, 0xe8, 0x00, 0x00, 0x00},
       "1970-01-01T00:16:40.000000000Z"}, // 10^12 ns
      {timeMillis, {0x10, 0x27, 0, 0}, "00:00:10.000"},
      // INT96: 1 s into the Julian day 2440589 (1970-01-02).
      {column(PhysicalType::kInt96, ValueKind::kPlain),
       {0x00, 0xca, 0x9a, 0x3b, 0, 0, 0, 0, 0x8d, 0x3d, 0x25, 0x00},
       "1970-01-02T00:00:01.000000000"},
      {column(PhysicalType::kFloat, ValueKind::kPlain), {0xcd, 0xcc, 0xcc, 0x3d},
       "0.1"}, // 0.1f: its own shortest text, not the double's
      {column(PhysicalType::kDouble, ValueKind::kPlain),
       {0, 0, 0, 0, 0x40, 0x94, 0xb1, 0x40}, "4500.25"},
      {column(PhysicalType::kBoolean, ValueKind::kPlain), {1}, "true"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text;
    EXPECT_TRUE(AppendValueText(c.column, c.bytes.data(), c.bytes.size(), text));
    EXPECT_EQ(text, c.text);
  }
  // An INT96 time whose nanoseconds run past its day has no text.
  std::string text;
  const Bytes late = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00,
                      0x8d, 0x3d, 0x25, 0x00};
  EXPECT_FALSE(AppendValueText(column(PhysicalType::kInt96, ValueKind::kPlain),
                               late.data(), late.size(), text));
  EXPECT_EQ(text, "");
  // Nor has a date beyond the years a timestamp may hold, however far
  // (2^31 - 1 days would overflow the calendar's own sums).
  for (const Bytes &far : {Bytes{0xff, 0xff, 0xff, 0x7f}, Bytes{0, 0, 0, 0x80},
                           Bytes{0x11, 0x9e, 0x01, 0x00}}) {
    EXPECT_FALSE(AppendValueText(column(PhysicalType::kInt32, ValueKind::kDate),
                                 far.data(), far.size(), text));
    EXPECT_EQ(text, "");
  }
}

TEST(ParquetFooter, DecimalScalesNoTypeHoldsLeaveTheColumnOut) {
  // A footer of a root and one INT32 DECIMAL column "price" whose scale
  // (field 7) is given; no row groups.
  const auto footer = [](Bytes scale) {
    Bytes bytes = {0x29, 0x2c,                                  // 2: schema
                   0x48, 6, 's', 'c', 'h', 'e', 'm', 'a', 0x15, 0x02, 0x00,
                   0x15, 0x02, 0x25, 0x00, 0x18, 5, 'p', 'r', 'i', 'c', 'e',
                   0x25, 0x0a, 0x15};
    bytes.insert(bytes.end(), scale.begin(), scale.end());
    bytes.insert(bytes.end(), {0x00, 0x16, 0x00, 0x00});
    return bytes;
  };
  const struct {
    Bytes scale; // zigzag varint
    const char *why;
  } cases[] = {
      {{0x04}, ""}, // 2: read
      {{0x80, 0x80, 0x80, 0x80, 0x08}, "a DECIMAL scale of 1073741824 is not "
                                       "supported"},
      {{0x01}, "a DECIMAL scale of -1 is not supported"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    const Bytes bytes = footer(c.scale);
    const FileMeta meta = DecodeFileMeta(bytes.data(), bytes.size(), 1000);
    ASSERT_EQ(meta.m_columns.size(), 1u);
    EXPECT_EQ(meta.m_columns[0].m_name, "price");
    EXPECT_EQ(meta.m_columns[0].m_unsupported, c.why);
    EXPECT_EQ(meta.m_columns[0].m_kind == ValueKind::kDecimal, *c.why == 0);
  }
}

TEST(ParquetFooter, CountsBeyondItsBytesAreRefusedBeforeAllocating) {
  const std::vector<std::pair<const char *, Bytes>> cases = {
      // Field 2 (the schema), a list of structs of 2^31 elements.
      {"a list longer than the footer",
       {0x29, 0xfc, 0xff, 0xff, 0xff, 0xff, 0x07}},
      // Field 6 (created_by), a text of 2^40 bytes.
      {"a text longer than the footer",
       {0x68, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}},
      // Structs nested deeper than the reader follows.
      {"structures nested too deep", Bytes(40, 0x1c)},
      {"it ends inside a value", {0x15}},
      // Field 8 (the encryption algorithm), an empty struct.
      {"encrypted files are not supported", {0x8c, 0x00, 0x00}},
      {"the schema has no columns", {0x00}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    try {
      DecodeFileMeta(c.second.data(), c.second.size(), 1000);
      ADD_FAILURE() << "taken";
    } catch (const ParquetError &error) {
      EXPECT_NE(std::string(error.what()).find(c.first), std::string::npos)
          << error.what();
    }
  }
}

} // namespace

namespace {

std::string ReadAll(volprofile::cli::ByteStream &stream) {
  std::string text;
  char buffer[1000]; // smaller than a row group's text
  for (std::size_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) {
    text.append(buffer, n);
  }
  return text;
}

TEST(ParquetText, ThreadsGiveTheTextOfOneThread) {
  for (const char *name :
       {"duckdb_snappy_decimal32", "duckdb_zstd_v2_plain", "polars_zstd"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(VOLPROFILE_PARQUET_DIR) + "/" + name +
                         ".parquet",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    const std::string one = ReadAll(*volprofile::cli::OpenParquetText(
        bytes.data(), bytes.size(), name, PageLimits(), 1));
    // Every row and the header: 1200 trades.
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1201);
    for (int nThreads : {2, 5}) {
      EXPECT_EQ(ReadAll(*volprofile::cli::OpenParquetText(
                    bytes.data(), bytes.size(), name, PageLimits(), nThreads)),
                one);
    }
  }
}

} // namespace

namespace {

TEST(ParquetPartitions, KeyValueFoldersOfThePathAreColumns) {
  using Columns = std::vector<std::pair<std::string, std::string>>;
  const std::vector<std::pair<const char *, Columns>> cases = {
      {"store/date=2026-01-05/symbol=ES%2CH6/part-0.parquet",
       {{"date", "2026-01-05"}, {"symbol", "ES,H6"}}},
      // The file's own name is no partition; neither is "=value".
      {"store/=x/a=b.parquet", {}},
      {"/data/venue=CME/empty=/f.parquet", {{"venue", "CME"}, {"empty", ""}}},
      {"f.parquet", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(volprofile::cli::PartitionColumns(c.first), c.second);
  }
}

} // namespace

namespace {

// A chunk of one INT32 data page whose header (Thrift compact, written out
// by hand) gives its values' encoding; its body is one plain value, 7.
Bytes DataPageChunk(std::uint8_t nEncoding) {
  Bytes bytes = {
      0x15, 0x00,             // 1: type DATA_PAGE
      0x15, 0x08,             // 2: uncompressed size 4
      0x15, 0x08,             // 3: compressed size 4
      0x2c,                   // 5: the data page's header
      0x15, 0x02,             //   1: one value
      0x15, static_cast<std::uint8_t>(nEncoding << 1), // 2: its encoding
      0x00, 0x00,             // the stops
      7,    0,    0,    0};
  return bytes;
}

TEST(ParquetColumns, RefusesWhatItDoesNotReadByName) {
  ColumnSchema column;
  column.m_name = "price";
  column.m_type = PhysicalType::kInt32;
  const auto chunkOf = [](const Bytes &bytes, std::int32_t nCodec) {
    ColumnChunkMeta chunk;
    chunk.m_type = PhysicalType::kInt32;
    chunk.m_nCodec = nCodec;
    chunk.m_nValues = 1;
    chunk.m_nDataPageOffset = 0;
    chunk.m_nCompressedSize = static_cast<std::int64_t>(bytes.size());
    return chunk;
  };
  const auto firstValue = [&](const Bytes &bytes, std::int32_t nCodec) {
    const ColumnChunkMeta chunk = chunkOf(bytes, nCodec);
    ColumnCursor cursor(bytes.data(), bytes.size(), chunk, column,
                        PageLimits());
    std::string_view text;
    bool bNull = true;
    cursor.Next(text, bNull);
    return std::string(text);
  };
  // The same page in PLAIN is read.
  EXPECT_EQ(firstValue(DataPageChunk(0), 0), "7");
  {
    // Booleans in RLE: a 4-byte length, then a bit-packed run of 1, 0, 1.
    const Bytes page = {0x15, 0x00, 0x15, 0x0c, 0x15, 0x0c, 0x2c, 0x15, 0x06,
                        0x15, 0x06, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03,
                        0x05};
    ColumnSchema flags;
    flags.m_name = "isBuyerMaker";
    flags.m_type = PhysicalType::kBoolean;
    ColumnChunkMeta chunk = chunkOf(page, 0);
    chunk.m_type = PhysicalType::kBoolean;
    chunk.m_nValues = 3;
    ColumnCursor cursor(page.data(), page.size(), chunk, flags, PageLimits());
    std::string texts;
    for (int i = 0; i < 3; ++i) {
      std::string_view text;
      bool bNull = true;
      cursor.Next(text, bNull);
      texts += std::string(text) + " ";
    }
    EXPECT_EQ(texts, "true false true ");
  }
  const struct {
    std::uint8_t nEncoding;
    std::int32_t nCodec;
    const char *message;
  } cases[] = {
      {4, 0, "page encoding BIT_PACKED (column price, INT32) is not supported"},
      {1, 0, "page encoding GROUP_VAR_INT (column price, INT32) is not "
             "supported"},
      {6, 0, "page encoding DELTA_LENGTH_BYTE_ARRAY (column price, INT32) is "
             "not supported"},
      {0, 3, "compression LZO (column price) is not supported"},
      {0, 5, "compression LZ4 (column price) is not supported"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    try {
      firstValue(DataPageChunk(c.nEncoding), c.nCodec);
      ADD_FAILURE() << "read";
    } catch (const ParquetError &error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

} // namespace

namespace {

// A version 2 data page of an optional INT32 column holding 7, null, 9: its
// definition levels (a bit-packed run of 1, 0, 1) stored apart, before its
// values, which are compressed or not as is_compressed says.
Bytes DataPageV2Chunk(const Bytes &values, std::size_t nPlainSize,
                      bool bCompressed) {
  const auto zigzag = [](std::size_t n) {
    return static_cast<std::uint8_t>(2 * n); // small sizes: one byte
  };
  const Bytes levels = {0x03, 0x05};
  Bytes bytes = {0x15, 0x06, // 1: type DATA_PAGE_V2
                 0x15, zigzag(levels.size() + nPlainSize),
                 0x15, zigzag(levels.size() + values.size()),
                 0x5c,       // 8: the version 2 header
                 0x15, 0x06, //   1: three values
                 0x15, 0x02, //   2: one null
                 0x15, 0x06, //   3: three rows
                 0x15, 0x00, //   4: PLAIN
                 0x15, zigzag(levels.size()),
                 0x15, 0x00, //   6: no repetition levels
                 static_cast<std::uint8_t>(bCompressed ? 0x11 : 0x12),
                 0x00, 0x00};
  bytes.insert(bytes.end(), levels.begin(), levels.end());
  bytes.insert(bytes.end(), values.begin(), values.end());
  return bytes;
}

TEST(ParquetColumns, ReadsVersion2PagesWithTheirLevelsApart) {
  ColumnSchema column;
  column.m_name = "size";
  column.m_type = PhysicalType::kInt32;
  column.m_bOptional = true;
  const Bytes plain = {7, 0, 0, 0, 9, 0, 0, 0};
  std::string packed(snappy_max_compressed_length(plain.size()), '\0');
  std::size_t nPacked = packed.size();
  ASSERT_EQ(snappy_compress(reinterpret_cast<const char *>(plain.data()),
                            plain.size(), &packed[0], &nPacked),
            SNAPPY_OK);
  const Bytes snappy(packed.begin(), packed.begin() + nPacked);
  const struct {
    const char *what;
    Bytes bytes;
    std::int32_t nCodec;
  } cases[] = {
      {"stored plain", DataPageV2Chunk(plain, plain.size(), false), 0},
      {"values compressed", DataPageV2Chunk(snappy, plain.size(), true), 1},
      // A snappy chunk whose page says its values are not compressed.
      {"values stored plain in a compressed chunk",
       DataPageV2Chunk(plain, plain.size(), false), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ColumnChunkMeta chunk;
    chunk.m_type = PhysicalType::kInt32;
    chunk.m_nCodec = c.nCodec;
    chunk.m_nValues = 3;
    chunk.m_nDataPageOffset = 0;
    chunk.m_nCompressedSize = static_cast<std::int64_t>(c.bytes.size());
    ColumnCursor cursor(c.bytes.data(), c.bytes.size(), chunk, column,
                        PageLimits());
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
      std::string_view text;
      bool bNull = false;
      cursor.Next(text, bNull);
      texts.push_back(bNull ? "null" : std::string(text));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"7", "null", "9"}));
    // A fourth row runs past the chunk's pages.
    std::string_view text;
    bool bNull = false;
    EXPECT_THROW(cursor.Next(text, bNull), ParquetError);
  }
}

} // namespace
