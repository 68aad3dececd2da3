/*
 * Turns the pages of one column chunk into one text per row. The constructor finds where the
 * chunk's pages start, and Next hands out rows, calling ReadPage whenever the current page is used
 * up. ReadPage walks the page headers: a dictionary page is kept as texts for the data pages after
 * it, while a data page gives its definition levels and then, through DecodeValues, its non-null
 * values. These end up either as texts of their own or as indices into the dictionary, and Next
 * picks between the two. Rows and stored values are counted apart, because a null takes a row but
 * no stored value.
 */
#include "column_cursor.h"

#include "page_codecs.h"
#include "parquet_error.h"

#include <fmt/format.h>

#include <cstring>

namespace volprofile {
namespace cli {
namespace parquet {

namespace {

// The bytes of one plain value of a fixed width; 0 for byte arrays and
// booleans (bits).
std::size_t FixedWidth(const ColumnSchema &column) {
  switch (column.m_type) {
  case PhysicalType::kInt32:
  case PhysicalType::kFloat:
    return 4;
  case PhysicalType::kInt64:
  case PhysicalType::kDouble:
    return 8;
  case PhysicalType::kInt96:
    return 12;
  case PhysicalType::kFixedLenByteArray:
    return static_cast<std::size_t>(column.m_nTypeLength);
  // AddPlainValues handles these types before it divides by the width, and DecodeValues takes 0 as
  // the sign that BYTE_STREAM_SPLIT does not apply.
  default:
    return 0;
  }
}

} // namespace

// Keeps a reference to the column's schema and pointers into the file's bytes, so both must
// outlive the cursor. The chunk's description and the limits are copied.
ColumnCursor::ColumnCursor(const std::uint8_t *pFile, std::size_t nFileSize,
                           const ColumnChunkMeta &chunk,
                           const ColumnSchema &column,
                           const PageLimits &limits)
    : m_column(column), m_chunk(chunk), m_limits(limits),
      m_nValuesLeft(chunk.m_nValues) {
  if (chunk.m_bExternal) {
    Refuse(fmt::format("column {} is stored in another file, which is not "
                       "supported",
                       column.m_name));
  }
  if (!CodecSupported(chunk.m_nCodec)) {
    Refuse(fmt::format("compression {} (column {}) is not supported",
                       CodecName(chunk.m_nCodec), column.m_name));
  }
  // The chunk starts at its dictionary page when it has one ahead of the data: offsets 4 and 900
  // give 4. A dictionary offset of 0, or one not below the data offset, is ignored and reading
  // starts at the first data page.
  const std::int64_t nStart =
      chunk.m_nDictionaryPageOffset > 0 &&
              chunk.m_nDictionaryPageOffset < chunk.m_nDataPageOffset
          ? chunk.m_nDictionaryPageOffset
          : chunk.m_nDataPageOffset;
  // DecodeFileMeta checked the range against the file.
  (void)nFileSize;
  m_pPos = pFile + nStart;
  m_pEnd = m_pPos + chunk.m_nCompressedSize;
}

// Returns the page's plain bytes. An uncompressed page is not copied: the result points into the
// file and `buffer` is left alone. Otherwise the result points into `buffer` and lasts only until
// that buffer is next written.
const std::uint8_t *ColumnCursor::Decompressed(const std::uint8_t *p,
                                               std::size_t nSize,
                                               std::size_t nOut,
                                               std::string &buffer) {
  // Tested before the resize below, since nOut comes from the page header and would otherwise set
  // the size of the allocation.
  if (nOut > m_limits.m_nMaxPageBytes) {
    Refuse(fmt::format("a page of column {} takes {} bytes, more than the {} "
                       "this reader takes",
                       m_column.m_name, nOut, m_limits.m_nMaxPageBytes));
  }
  if (m_chunk.m_nCodec == static_cast<std::int32_t>(Codec::kUncompressed)) {
    if (nSize != nOut) {
      Refuse(fmt::format("a page of column {} is damaged: its sizes differ",
                         m_column.m_name));
    }
    return p;
  }
  buffer.resize(nOut);
  DecompressPage(m_chunk.m_nCodec, p, nSize,
                 reinterpret_cast<std::uint8_t *>(&buffer[0]), nOut);
  return reinterpret_cast<const std::uint8_t *>(buffer.data());
}

void ColumnCursor::AddPlainValues(const std::uint8_t *p, std::size_t nSize,
                                  std::size_t nValues, ByteArrays &out) {
  std::string &bytes = out.m_bytes;
  const auto add = [&](const std::uint8_t *pValue, std::size_t nLength) {
    if (!AppendValueText(m_column, pValue, nLength, bytes)) {
      // Out of the range the text can hold: an empty field, a bad row
      // where the column is needed.
    }
    // An end is stored even when no text was appended, so that entry i of `out` stays value i.
    // Without it every later value would move up one place.
    out.m_ends.push_back(bytes.size());
  };
  if (m_column.m_type == PhysicalType::kBoolean) {
    if (nValues > nSize * 8) {
      Refuse(fmt::format("a page of column {} is damaged: its values end "
                         "early",
                         m_column.m_name));
    }
    // Bits are packed from the lowest upwards: value 10 is bit 2 of byte 1. Ten values therefore
    // need two bytes, and the test above refuses them in one (10 > 8).
    for (std::size_t i = 0; i < nValues; ++i) {
      const std::uint8_t bit = (p[i / 8] >> (i % 8)) & 1;
      add(&bit, 1);
    }
    return;
  }
  if (m_column.m_type == PhysicalType::kByteArray) {
    ByteArrays arrays;
    DecodePlainByteArrays(p, nSize, nValues, arrays);
    for (std::size_t i = 0; i < nValues; ++i) {
      add(reinterpret_cast<const std::uint8_t *>(arrays.Data(i)),
          arrays.Length(i));
    }
    return;
  }
  const std::size_t nWidth = FixedWidth(m_column);
  // Dividing the size avoids a product of count and width that could overflow. With 20 bytes and a
  // width of 8, two values fit and a third is refused.
  if (nValues > nSize / nWidth) {
    Refuse(fmt::format("a page of column {} is damaged: its values end early",
                       m_column.m_name));
  }
  for (std::size_t i = 0; i < nValues; ++i) {
    add(p + i * nWidth, nWidth);
  }
}

// Converts the dictionary's values to text once, so rows that repeat a value share that text. The
// texts are copied into m_dictionary, which leaves m_page free for the data page that follows.
void ColumnCursor::ReadDictionary(const PageHeader &header,
                                  const std::uint8_t *pBody) {
  if (header.m_nEncoding != static_cast<std::int32_t>(Encoding::kPlain) &&
      header.m_nEncoding !=
          static_cast<std::int32_t>(Encoding::kPlainDictionary)) {
    Refuse(fmt::format("dictionary page encoding {} (column {}) is not "
                       "supported",
                       EncodingName(header.m_nEncoding), m_column.m_name));
  }
  if (static_cast<std::size_t>(header.m_nValues) > m_limits.m_nMaxPageValues) {
    Refuse(fmt::format("a dictionary of column {} holds {} values, more than "
                       "the {} this reader takes",
                       m_column.m_name, header.m_nValues,
                       m_limits.m_nMaxPageValues));
  }
  const std::uint8_t *p =
      Decompressed(pBody, static_cast<std::size_t>(header.m_nCompressedSize),
                   static_cast<std::size_t>(header.m_nUncompressedSize), m_page);
  // Starts afresh, so a further dictionary page replaces the earlier entries instead of adding to
  // them.
  m_dictionary = ByteArrays();
  AddPlainValues(p, static_cast<std::size_t>(header.m_nUncompressedSize),
                 static_cast<std::size_t>(header.m_nValues), m_dictionary);
  m_bDictionary = true;
}

void ColumnCursor::DecodeValues(std::int32_t nEncoding, const std::uint8_t *p,
                                std::size_t nSize, std::size_t nValues) {
  // Both are emptied because Next tells a dictionary page from any other by whether m_indices
  // holds anything. Indices left from an earlier page would send a plain page's rows to the
  // dictionary.
  m_texts = ByteArrays();
  m_indices.clear();
  switch (static_cast<Encoding>(nEncoding)) {
  case Encoding::kPlain:
    AddPlainValues(p, nSize, nValues, m_texts);
    return;
  case Encoding::kPlainDictionary:
  case Encoding::kRleDictionary: {
    if (!m_bDictionary) {
      Refuse(fmt::format("a page of column {} is damaged: dictionary indices "
                         "without a dictionary",
                         m_column.m_name));
    }
    // A page of nulls alone has no values and may have no bytes either, so it must return before
    // the bit width is read.
    if (nValues == 0) {
      return;
    }
    if (nSize == 0) {
      Refuse(fmt::format("a page of column {} is damaged: its values end "
                         "early",
                         m_column.m_name));
    }
    // The first byte is the bit width of the indices and the runs follow it. A width of 3, for
    // example, allows indices 0 to 7.
    DecodeRleHybrid(p + 1, nSize - 1, p[0], nValues, m_indices);
    // Each index is checked here once, since Next looks it up without a test.
    for (std::uint32_t nIndex : m_indices) {
      if (nIndex >= m_dictionary.Size()) {
        Refuse(fmt::format("a page of column {} is damaged: a dictionary "
                           "index past its dictionary",
                           m_column.m_name));
      }
    }
    return;
  }
  case Encoding::kRle: {
    // Booleans (version 2 writers): the run's length, then one-bit runs.
    if (m_column.m_type != PhysicalType::kBoolean) {
      break;
    }
    // The length is little-endian: bytes 06 00 00 00 mean 6. The test below looks at nSize < 4
    // first, as nSize - 4 would wrap around for a shorter page.
    const std::size_t nLength =
        nSize < 4 ? 0
                  : static_cast<std::size_t>(p[0]) |
                        static_cast<std::size_t>(p[1]) << 8 |
                        static_cast<std::size_t>(p[2]) << 16 |
                        static_cast<std::size_t>(p[3]) << 24;
    if (nSize < 4 || nLength > nSize - 4) {
      Refuse(fmt::format("a page of column {} is damaged: its values end "
                         "early",
                         m_column.m_name));
    }
    std::vector<std::uint32_t> bits;
    DecodeRleHybrid(p + 4, nLength, 1, nValues, bits);
    for (std::uint32_t nBit : bits) {
      const std::uint8_t bit = static_cast<std::uint8_t>(nBit);
      AppendValueText(m_column, &bit, 1, m_texts.m_bytes);
      m_texts.m_ends.push_back(m_texts.m_bytes.size());
    }
    return;
  }
  case Encoding::kDeltaBinaryPacked: {
    if (m_column.m_type != PhysicalType::kInt32 &&
        m_column.m_type != PhysicalType::kInt64) {
      break;
    }
    const bool b64 = m_column.m_type == PhysicalType::kInt64;
    std::vector<std::int64_t> values;
    DecodeDeltaBinaryPacked(p, nSize, nValues, b64, values);
    // Each number is laid out again as little-endian bytes, the form plain values have, so that
    // AppendValueText can take it. An INT32 passes only the low four: 258 becomes 02 01 00 00, and
    // -1 stays -1 as four FF bytes.
    for (std::int64_t n : values) {
      std::uint8_t bytes[8];
      for (int b = 0; b < 8; ++b) {
        bytes[b] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * b));
      }
      AppendValueText(m_column, bytes, b64 ? 8 : 4, m_texts.m_bytes);
      m_texts.m_ends.push_back(m_texts.m_bytes.size());
    }
    return;
  }
  case Encoding::kDeltaLengthByteArray:
  case Encoding::kDeltaByteArray: {
    if (m_column.m_type != PhysicalType::kByteArray &&
        m_column.m_type != PhysicalType::kFixedLenByteArray) {
      break;
    }
    ByteArrays arrays;
    if (nEncoding == static_cast<std::int32_t>(Encoding::kDeltaByteArray)) {
      DecodeDeltaByteArrays(p, nSize, nValues, arrays);
    } else {
      DecodeDeltaLengthByteArrays(p, nSize, nValues, arrays);
    }
    for (std::size_t i = 0; i < arrays.Size(); ++i) {
      AppendValueText(m_column,
                      reinterpret_cast<const std::uint8_t *>(arrays.Data(i)),
                      arrays.Length(i), m_texts.m_bytes);
      m_texts.m_ends.push_back(m_texts.m_bytes.size());
    }
    return;
  }
  case Encoding::kByteStreamSplit: {
    const std::size_t nWidth = FixedWidth(m_column);
    if (nWidth == 0) {
      break;
    }
    // The encoding stores the first bytes of all values together, then the second bytes, and so
    // on. Once rejoined in m_values they are ordinary plain values and take the same path.
    m_values.clear();
    DecodeByteStreamSplit(p, nSize, nValues, nWidth, m_values);
    AddPlainValues(reinterpret_cast<const std::uint8_t *>(m_values.data()),
                   m_values.size(), nValues, m_texts);
    return;
  }
  default:
    break;
  }
  // Reached by unknown encodings and also by known ones that do not fit the column's type, whose
  // cases leave the switch with break.
  Refuse(fmt::format("page encoding {} (column {}, {}) is not supported",
                     EncodingName(nEncoding), m_column.m_name,
                     PhysicalTypeName(static_cast<std::int32_t>(m_column.m_type))));
}

// Moves on to the next data page that holds at least one row, loading dictionaries and skipping
// index pages on the way. It runs out of pages only when more rows are asked for than the chunk
// holds, which is refused.
void ColumnCursor::ReadPage() {
  for (;;) {
    if (m_pPos >= m_pEnd) {
      Refuse(fmt::format("column {} is damaged: its pages end before its "
                         "values",
                         m_column.m_name));
    }
    const PageHeader header = DecodePageHeader(
        m_pPos, static_cast<std::size_t>(m_pEnd - m_pPos));
    const std::uint8_t *pBody = m_pPos + header.m_nHeaderSize;
    if (static_cast<std::size_t>(header.m_nCompressedSize) >
        static_cast<std::size_t>(m_pEnd - pBody)) {
      Refuse(fmt::format("column {} is damaged: a page runs past its column "
                         "chunk",
                         m_column.m_name));
    }
    // Advanced before the page's type is looked at, so every `continue` below lands on the next
    // header.
    m_pPos = pBody + header.m_nCompressedSize;
    const auto type = static_cast<PageType>(header.m_nType);
    if (type == PageType::kIndex) {
      continue;
    }
    if (type == PageType::kDictionary) {
      ReadDictionary(header, pBody);
      continue;
    }
    if (type != PageType::kData && type != PageType::kDataV2) {
      Refuse(fmt::format("page type number {} (column {}) is not supported",
                         header.m_nType, m_column.m_name));
    }
    const std::size_t nValues = static_cast<std::size_t>(header.m_nValues);
    if (nValues > m_limits.m_nMaxPageValues) {
      Refuse(fmt::format("a page of column {} holds {} values, more than the "
                         "{} this reader takes",
                         m_column.m_name, nValues, m_limits.m_nMaxPageValues));
    }
    // m_nValuesLeft counts rows, nulls included, as nValues does here, so the two compare
    // directly.
    if (static_cast<std::int64_t>(nValues) > m_nValuesLeft) {
      Refuse(fmt::format("column {} is damaged: its pages hold more values "
                         "than its chunk",
                         m_column.m_name));
    }
    // An empty page is passed over because Next reads a row straight after this method returns.
    if (nValues == 0) {
      continue;
    }
    // Stays empty for a required column, which Next takes to mean that no row is null.
    m_levels.clear();
    const std::uint8_t *pValues = nullptr;
    std::size_t nValuesSize = 0;
    // In a version 1 page the levels are compressed together with the values, so the whole body is
    // unpacked first. An optional column's levels come first, after their four-byte length: in 100
    // bytes with a length of 6, the values start at byte 10 and 90 bytes remain.
    if (type == PageType::kData) {
      const std::uint8_t *p =
          Decompressed(pBody, static_cast<std::size_t>(header.m_nCompressedSize),
                       static_cast<std::size_t>(header.m_nUncompressedSize),
                       m_page);
      std::size_t nSize = static_cast<std::size_t>(header.m_nUncompressedSize);
      if (m_column.m_bOptional) {
        if (header.m_nDefinitionEncoding !=
            static_cast<std::int32_t>(Encoding::kRle)) {
          Refuse(fmt::format("definition level encoding {} (column {}) is "
                             "not supported",
                             EncodingName(header.m_nDefinitionEncoding),
                             m_column.m_name));
        }
        if (nSize < 4) {
          Refuse(fmt::format("a page of column {} is damaged: its levels end "
                             "early",
                             m_column.m_name));
        }
        const std::size_t nLevelBytes =
            static_cast<std::size_t>(p[0]) | static_cast<std::size_t>(p[1]) << 8 |
            static_cast<std::size_t>(p[2]) << 16 |
            static_cast<std::size_t>(p[3]) << 24;
        if (nLevelBytes > nSize - 4) {
          Refuse(fmt::format("a page of column {} is damaged: its levels end "
                             "early",
                             m_column.m_name));
        }
        DecodeRleHybrid(p + 4, nLevelBytes, 1, nValues, m_levels);
        p += 4 + nLevelBytes;
        nSize -= 4 + nLevelBytes;
      }
      pValues = p;
      nValuesSize = nSize;
    } else {
      // In a version 2 page the levels lie uncompressed ahead of the values, their length is in
      // the header, and both page sizes include them.
      const std::size_t nRepetition =
          static_cast<std::size_t>(header.m_nRepetitionBytes);
      const std::size_t nDefinition =
          static_cast<std::size_t>(header.m_nDefinitionBytes);
      if (nRepetition != 0) {
        Refuse(fmt::format("column {} has repetition levels: nested columns "
                           "are not supported",
                           m_column.m_name));
      }
      if (nDefinition > static_cast<std::size_t>(header.m_nCompressedSize) ||
          nDefinition > static_cast<std::size_t>(header.m_nUncompressedSize)) {
        Refuse(fmt::format("a page of column {} is damaged: its levels end "
                           "early",
                           m_column.m_name));
      }
      if (m_column.m_bOptional) {
        DecodeRleHybrid(pBody, nDefinition, 1, nValues, m_levels);
      }
      // Only the part after the levels is unpacked. Sizes of 50 and 210 with 10 level bytes leave
      // 40 stored bytes that must give 200.
      const std::size_t nStored =
          static_cast<std::size_t>(header.m_nCompressedSize) - nDefinition;
      const std::size_t nOut =
          static_cast<std::size_t>(header.m_nUncompressedSize) - nDefinition;
      if (header.m_bCompressed) {
        pValues = Decompressed(pBody + nDefinition, nStored, nOut, m_page);
      } else {
        if (nStored != nOut) {
          Refuse(fmt::format("a page of column {} is damaged: its sizes "
                             "differ",
                             m_column.m_name));
        }
        pValues = pBody + nDefinition;
      }
      nValuesSize = nOut;
    }
    // Nulls are not stored, so only the rows at level 1 have a value to decode: levels 1, 0, 1, 1
    // make four rows and three values. Since levels above 1 are refused, their sum is that count.
    std::size_t nPresent = nValues;
    if (m_column.m_bOptional) {
      nPresent = 0;
      for (std::uint32_t nLevel : m_levels) {
        if (nLevel > 1) {
          Refuse(fmt::format("a page of column {} is damaged: a definition "
                             "level above 1",
                             m_column.m_name));
        }
        nPresent += nLevel;
      }
    }
    DecodeValues(header.m_nEncoding, pValues, nValuesSize, nPresent);
    m_nValuesLeft -= static_cast<std::int64_t>(nValues);
    m_nRow = 0;
    m_nRows = nValues;
    m_nText = 0;
    return;
  }
}

// False means a null, not the end of the column: the caller must know the row count, and asking
// for more throws. The text is a view into m_texts or m_dictionary, so it must be used or copied
// before a later call reads another page.
bool ColumnCursor::Next(std::string_view &text, bool &bNull) {
  if (m_nRow == m_nRows) {
    ReadPage();
  }
  const std::size_t nRow = m_nRow++;
  if (!m_levels.empty() && m_levels[nRow] == 0) {
    bNull = true;
    text = std::string_view();
    return false;
  }
  bNull = false;
  // Advances for non-null rows only. With levels 1, 0, 1 the rows 0 and 2 take values 0 and 1.
  const std::size_t i = m_nText++;
  // On a dictionary page value i is an index: if m_indices[i] is 5, the text is dictionary entry
  // 5. On other pages value i is itself the text.
  if (!m_indices.empty()) {
    const std::uint32_t nIndex = m_indices[i];
    text = std::string_view(m_dictionary.Data(nIndex),
                            m_dictionary.Length(nIndex));
  } else {
    text = std::string_view(m_texts.Data(i), m_texts.Length(i));
  }
  return true;
}

} // namespace parquet
} // namespace cli
} // namespace volprofile
