#ifndef VOLPROFILE_TOOLS_PARQUET_COLUMN_CURSOR_H
#define VOLPROFILE_TOOLS_PARQUET_COLUMN_CURSOR_H

#include "page_encodings.h"
#include "parquet_metadata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace volprofile {
namespace cli {
namespace parquet {

// How much one page may hold: its decompressed bytes and its values
// (levels included). A file whose pages need more is refused, so that a
// few bytes of a hostile file cannot ask for much memory.
struct PageLimits {
  std::size_t m_nMaxPageBytes = std::size_t{64} << 20;
  std::size_t m_nMaxPageValues = std::size_t{1} << 22;
};

// The text of one value, as the CSV reader reads it: integers in decimal,
// decimals with their scale's digits ("4500.25", "-0.010"), floating-point
// numbers as their shortest text that reads back to the same number,
// timestamps as ISO 8601 ("2026-01-05T14:30:00.123456", with "Z" when
// adjusted to UTC), dates as 2026-01-05, times of day as 14:30:00.123,
// booleans as true and false, byte arrays as their bytes.
// Appends to `out`; returns false (appending nothing) for a value the text
// cannot hold (an INT96 time outside the years the tool reads).
bool AppendValueText(const ColumnSchema &column, const std::uint8_t *pValue,
                     std::size_t nLength, std::string &out);

// Reads one column chunk page by page, one value a row: holds one page's
// values at a time, never the chunk's.
class ColumnCursor {
public:
  // The chunk's bytes lie in [pFile, pFile + nFileSize) (checked by the
  // footer's decoding). Throws ParquetError for a chunk stored in another
  // file or compressed by a codec not read.
  ColumnCursor(const std::uint8_t *pFile, std::size_t nFileSize,
               const ColumnChunkMeta &chunk, const ColumnSchema &column,
               const PageLimits &limits);

  // The next row's value as text, or false with bNull set for a null.
  // Throws ParquetError when the chunk is damaged, ends before the rows, or
  // uses an encoding or page kind this reader does not take (named).
  bool Next(std::string_view &text, bool &bNull);

private:
  void ReadPage();
  void ReadDictionary(const PageHeader &header, const std::uint8_t *pBody);
  // Decodes nValues values of the page's values bytes into m_texts.
  void DecodeValues(std::int32_t nEncoding, const std::uint8_t *p,
                    std::size_t nSize, std::size_t nValues);
  void AddPlainValues(const std::uint8_t *p, std::size_t nSize,
                      std::size_t nValues, ByteArrays &out);
  const std::uint8_t *Decompressed(const std::uint8_t *p, std::size_t nSize,
                                   std::size_t nOut, std::string &buffer);

  const std::uint8_t *m_pPos;
  const std::uint8_t *m_pEnd;
  const ColumnSchema &m_column;
  ColumnChunkMeta m_chunk;
  PageLimits m_limits;
  std::int64_t m_nValuesLeft; // of the chunk, nulls included
  ByteArrays m_dictionary;    // as texts
  bool m_bDictionary = false;
  // The page being read: its texts (non-null values), its definition
  // levels (empty for a required column), and where the next row is.
  ByteArrays m_texts;
  std::vector<std::uint32_t> m_levels;
  std::vector<std::uint32_t> m_indices;
  std::size_t m_nRow = 0;
  std::size_t m_nRows = 0;
  std::size_t m_nText = 0;
  std::string m_page;   // decompressed page
  std::string m_values; // rejoined BYTE_STREAM_SPLIT values
};

} // namespace parquet
} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_PARQUET_COLUMN_CURSOR_H
