// Parquet files run through the host: each fixture (written by DuckDB or by
// polars, tests/tools/parquet/, made by scripts/make-parquet-fixtures) gives
// the output of the same rows as CSV at every thread count, whatever its
// name; nulls are bad rows; damaged files are refused with status 4; a
// partitioned folder is its files, its key=value folders their columns.
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string &name) {
  std::ifstream in(std::string(VOLPROFILE_PARQUET_DIR) + "/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output without its titles, which name the file.
nlohmann::json WithoutTitles(nlohmann::json doc) {
  if (doc.is_object()) {
    doc.erase("title");
    for (auto &item : doc.items()) {
      item.value() = WithoutTitles(item.value());
    }
  } else if (doc.is_array()) {
    for (auto &item : doc) {
      item = WithoutTitles(item);
    }
  }
  return doc;
}

// Each Parquet fixture and the CSV of its rows.
const char *const kFixtures[][2] = {
    {"duckdb_snappy_decimal32", "duckdb_snappy_decimal32"},
    {"duckdb_zstd_v2_double", "duckdb_zstd_v2_double"},
    {"duckdb_zstd_v2_plain", "duckdb_zstd_v2_plain"},
    {"duckdb_gzip_decimal64_millis", "duckdb_gzip_decimal64_millis"},
    {"duckdb_brotli_decimal128_nanos", "duckdb_brotli_decimal128_nanos"},
    {"duckdb_lz4_text_float", "duckdb_lz4_text_float"},
    {"duckdb_uncompressed_date_time", "duckdb_uncompressed_date_time"},
    {"duckdb_zstd_bars", "duckdb_zstd_bars"},
    {"polars_zstd", "polars"},
    {"polars_snappy", "polars"},
    {"polars_gzip", "polars"},
    {"polars_brotli", "polars"},
    {"polars_lz4", "polars"},
    {"polars_uncompressed", "polars"},
};

// Views that reach the sides, sessions, developing levels and TPO.
const std::vector<std::vector<std::string>> kViews = {
    {},
    {"--session", "day", "--developing", "1h"},
    {"--session-start", "17:00", "--profile", "tpo"},
    // The row-by-row reader (developing levels at every bar) and, for
    // bars, spreading on the tick found from all the prices.
    {"--session", "day", "--developing", "bar"},
    {"--spread"},
};

TEST(HostParquetInput, GivesTheOutputOfTheSameRowsAsCsv) {
  ToolRunner tool;
  for (const auto &fixture : kFixtures) {
    // Named without .parquet: the magic at both ends decides.
    const std::string parquet = std::string(fixture[0]) + ".data";
    const std::string csv = std::string(fixture[1]) + ".csv";
    tool.Write(parquet, Fixture(std::string(fixture[0]) + ".parquet"));
    tool.Write(csv, Fixture(csv));
    for (const std::vector<std::string> &view : kViews) {
      std::vector<std::string> args = {"--format", "json", "--threads", "1"};
      args.insert(args.end(), view.begin(), view.end());
      args.push_back(csv);
      const ToolRunner::Result expected = tool.Run(args);
      ASSERT_EQ(expected.status, 0) << csv << ": " << expected.err;
      const nlohmann::json want =
          WithoutTitles(nlohmann::json::parse(expected.out));
      for (const char *threads : {"1", "3", "8"}) {
        std::string trace = std::string(fixture[0]) + " -j" + threads;
        for (const std::string &arg : view) {
          trace += " " + arg;
        }
        SCOPED_TRACE(trace);
        args[3] = threads;
        args.back() = parquet;
        const ToolRunner::Result got = tool.Run(args);
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(WithoutTitles(nlohmann::json::parse(got.out)), want);
      }
    }
  }
}

TEST(HostParquetInput, NullsAreBadRowsThatSkipBadSkips) {
  ToolRunner tool;
  tool.Write("nulls.parquet", Fixture("duckdb_nulls.parquet"));
  const ToolRunner::Result refused = tool.Run({"nulls.parquet"});
  EXPECT_EQ(refused.status, 4);
  // Row 5 (line 6 after the header) has a null price.
  EXPECT_NE(refused.err.find("nulls.parquet:6:"), std::string::npos)
      << refused.err;
  const ToolRunner::Result skipped =
      tool.Run({"--skip-bad", "--format", "json", "nulls.parquet"});
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("skipped 2 bad rows"), std::string::npos)
      << skipped.err;
}

TEST(HostParquetInput, RefusesDamagedFilesByName) {
  const std::string good = Fixture("duckdb_snappy_decimal32.parquet");
  ASSERT_GT(good.size(), 1000u);
  const std::size_t nFooter =
      static_cast<unsigned char>(good[good.size() - 8]) |
      static_cast<unsigned char>(good[good.size() - 7]) << 8;
  struct Case {
    const char *what;
    std::string bytes;
    const char *message;
  };
  std::string longFooter = good;
  longFooter[longFooter.size() - 6] = '\x7f';
  std::string cutFooter = good.substr(0, good.size() - 8 - nFooter / 2);
  cutFooter += good.substr(good.size() - 8);
  std::string badPages = good;
  for (std::size_t i = 4; i < 400; ++i) {
    badPages[i] = '\xff';
  }
  const std::vector<Case> cases = {
      {"footer longer than the file", longFooter, "footer is longer"},
      {"footer cut in half", cutFooter, "footer metadata is damaged"},
      {"pages overwritten", badPages, "damaged"},
  };
  ToolRunner tool;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tool.Write("bad.parquet", c.bytes);
    const ToolRunner::Result result = tool.Run({"bad.parquet"});
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find("bad.parquet: "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Cut short, it lacks the footer and the magic after it.
  tool.Write("cut.parquet", good.substr(0, good.size() / 2));
  const ToolRunner::Result cut = tool.Run({"cut.parquet"});
  EXPECT_EQ(cut.status, 4);
  EXPECT_NE(cut.err.find("is a Parquet file, read only from a whole file"),
            std::string::npos)
      << cut.err;
}

} // namespace

namespace {

TEST(HostParquetInput, AFolderIsItsFilesWithTheirPartitionsAsColumns) {
  // hive/symbol=ESH6/data_0.parquet and hive/symbol=NQH6/...: the symbol is
  // in the folders' names alone.
  ToolRunner tool;
  const std::string folder = tool.Path("store");
  ASSERT_EQ(std::system(("cp -r '" + std::string(VOLPROFILE_PARQUET_DIR) +
                         "/hive' '" + folder + "'")
                            .c_str()),
            0);
  // A writer's marks and hidden files are not inputs.
  tool.Write("store/_SUCCESS", "");
  tool.Write("store/symbol=ESH6/.data_0.parquet.crc", "not a profile");
  tool.Write("hive.csv", Fixture("hive.csv"));
  for (const std::vector<std::string> &view : kViews) {
    std::vector<std::string> args = {"--format", "json", "--threads", "1"};
    args.insert(args.end(), view.begin(), view.end());
    args.push_back("hive.csv");
    const ToolRunner::Result expected = tool.Run(args);
    ASSERT_EQ(expected.status, 0) << expected.err;
    args.back() = "store";
    for (const char *threads : {"1", "8"}) {
      SCOPED_TRACE(std::string("-j") + threads);
      args[3] = threads;
      const ToolRunner::Result got = tool.Run(args);
      ASSERT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(WithoutTitles(nlohmann::json::parse(got.out)),
                WithoutTitles(nlohmann::json::parse(expected.out)));
    }
  }
  ASSERT_EQ(std::system(("mkdir '" + tool.Path("empty") + "'").c_str()), 0);
  const ToolRunner::Result empty = tool.Run({"empty"});
  EXPECT_EQ(empty.status, 3);
  EXPECT_NE(empty.err.find("empty: the folder holds no file to read"),
            std::string::npos)
      << empty.err;
}

} // namespace
