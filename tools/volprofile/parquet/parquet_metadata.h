#ifndef VOLPROFILE_TOOLS_PARQUET_PARQUET_METADATA_H
#define VOLPROFILE_TOOLS_PARQUET_PARQUET_METADATA_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {
namespace parquet {

// The physical types of Parquet values.
enum class PhysicalType : std::int32_t {
  kBoolean = 0,
  kInt32 = 1,
  kInt64 = 2,
  kInt96 = 3,
  kFloat = 4,
  kDouble = 5,
  kByteArray = 6,
  kFixedLenByteArray = 7
};

// The page encodings, by their numbers in the format.
enum class Encoding : std::int32_t {
  kPlain = 0,
  kPlainDictionary = 2,
  kRle = 3,
  kBitPacked = 4,
  kDeltaBinaryPacked = 5,
  kDeltaLengthByteArray = 6,
  kDeltaByteArray = 7,
  kRleDictionary = 8,
  kByteStreamSplit = 9
};

enum class Codec : std::int32_t {
  kUncompressed = 0,
  kSnappy = 1,
  kGzip = 2,
  kLzo = 3,
  kBrotli = 4,
  kLz4Hadoop = 5,
  kZstd = 6,
  kLz4Raw = 7
};

// The names used in messages ("page encoding BIT_PACKED is not supported").
std::string EncodingName(std::int32_t nEncoding);
std::string CodecName(std::int32_t nCodec);
std::string PhysicalTypeName(std::int32_t nType);

// What a column's values mean beyond their physical type, from its logical
// (or, in older files, converted) type.
enum class ValueKind {
  kPlain,     // numbers as they are; byte arrays as text
  kDecimal,   // unscaled integers of m_nScale decimals
  kTimestamp, // since the epoch, in m_timeUnit
  kDate,      // days since the epoch
  kTimeOfDay, // since midnight, in m_timeUnit
  kUnsupported
};

enum class TimeUnit { kMillis, kMicros, kNanos };

// A leaf column of the schema.
struct ColumnSchema {
  std::string m_name; // the dotted path of names below the root
  PhysicalType m_type = PhysicalType::kInt32;
  std::int32_t m_nTypeLength = 0; // of a FIXED_LEN_BYTE_ARRAY
  bool m_bOptional = false;       // nulls possible: definition level 1
  bool m_bRepeated = false;       // in a repeated or nested group
  ValueKind m_kind = ValueKind::kPlain;
  std::string m_unsupported; // why m_kind is kUnsupported
  std::int32_t m_nScale = 0;
  TimeUnit m_timeUnit = TimeUnit::kMicros;
  bool m_bAdjustedToUtc = false;
  bool m_bUnsigned = false; // an unsigned integer type
};

struct ColumnStatistics {
  std::optional<std::string> m_min; // plain-encoded value
  std::optional<std::string> m_max;
};

struct ColumnChunkMeta {
  PhysicalType m_type = PhysicalType::kInt32;
  std::int32_t m_nCodec = 0;
  std::int64_t m_nValues = 0;
  std::int64_t m_nCompressedSize = 0;
  std::int64_t m_nDataPageOffset = -1;
  std::int64_t m_nDictionaryPageOffset = -1;
  bool m_bExternal = false; // its bytes live in another file
  ColumnStatistics m_statistics;
};

struct RowGroupMeta {
  std::int64_t m_nRows = 0;
  std::vector<ColumnChunkMeta> m_columns; // one per leaf column
};

struct FileMeta {
  std::int64_t m_nRows = 0;
  std::vector<ColumnSchema> m_columns;
  std::vector<RowGroupMeta> m_rowGroups;
};

// Decodes a file's footer metadata (nSize bytes). Every count is checked
// against the bytes before anything is sized by it, and every column chunk's
// offset and length against nFileSize. Throws ParquetError for damaged
// metadata, encrypted files, and schemas whose columns are not one flat
// level of fields.
FileMeta DecodeFileMeta(const std::uint8_t *pData, std::size_t nSize,
                        std::uint64_t nFileSize);

// A page's header.
enum class PageType { kData = 0, kIndex = 1, kDictionary = 2, kDataV2 = 3 };

struct PageHeader {
  std::int32_t m_nType = -1;
  std::int32_t m_nUncompressedSize = 0;
  std::int32_t m_nCompressedSize = 0;
  std::int32_t m_nValues = 0;
  std::int32_t m_nEncoding = 0;
  std::int32_t m_nDefinitionEncoding = static_cast<std::int32_t>(Encoding::kRle);
  // Of a version 2 data page.
  std::int32_t m_nNulls = 0;
  std::int32_t m_nRows = 0;
  std::int32_t m_nDefinitionBytes = 0;
  std::int32_t m_nRepetitionBytes = 0;
  bool m_bCompressed = true;
  std::size_t m_nHeaderSize = 0; // the header's own bytes
};

// Decodes the page header at the start of the nSize bytes. Throws
// ParquetError when it is damaged or its sizes are negative.
PageHeader DecodePageHeader(const std::uint8_t *pData, std::size_t nSize);

} // namespace parquet
} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_PARQUET_PARQUET_METADATA_H
