/*
 * Decodes a Parquet file's footer and its page headers from Thrift's compact form into plain
 * structs. Every struct is read by a callback that gets each field's number and type, and fields
 * it does not take are skipped. For the footer, the schema is first gathered as a flat list, then
 * walked as a tree to give one column per leaf, and the row groups are matched to those columns by
 * position. Damage to the structure throws, while a column of a kind that is not read is kept and
 * marked with the reason.
 */
#include "parquet_metadata.h"

#include "parquet_error.h"
#include "thrift_compact.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {
namespace parquet {

// The names go into messages, so a number outside the table still gives a text, such as "number
// 12". The bound in the test has to grow along with the table.
std::string EncodingName(std::int32_t nEncoding) {
  static const char *const kNames[] = {
      "PLAIN",      "GROUP_VAR_INT",       "PLAIN_DICTIONARY",
      "RLE",        "BIT_PACKED",          "DELTA_BINARY_PACKED",
      "DELTA_LENGTH_BYTE_ARRAY", "DELTA_BYTE_ARRAY", "RLE_DICTIONARY",
      "BYTE_STREAM_SPLIT"};
  if (nEncoding >= 0 && nEncoding < 10) {
    return kNames[nEncoding];
  }
  return fmt::format("number {}", nEncoding);
}

std::string CodecName(std::int32_t nCodec) {
  static const char *const kNames[] = {"UNCOMPRESSED", "SNAPPY", "GZIP",
                                       "LZO",          "BROTLI", "LZ4",
                                       "ZSTD",         "LZ4_RAW"};
  if (nCodec >= 0 && nCodec < 8) {
    return kNames[nCodec];
  }
  return fmt::format("number {}", nCodec);
}

std::string PhysicalTypeName(std::int32_t nType) {
  static const char *const kNames[] = {
      "BOOLEAN", "INT32",  "INT64",      "INT96",
      "FLOAT",   "DOUBLE", "BYTE_ARRAY", "FIXED_LEN_BYTE_ARRAY"};
  if (nType >= 0 && nType < 8) {
    return kNames[nType];
  }
  return fmt::format("number {}", nType);
}

namespace {

// One element of the schema as stored: a group (with children) or a leaf.
struct SchemaElement {
  // Stays -1 when the field is absent, as it is for groups; AddLeaves refuses a leaf that still
  // has it.
  std::int32_t m_nType = -1;
  std::int32_t m_nTypeLength = 0;
  std::int32_t m_nRepetition = 0; // 0 required, 1 optional, 2 repeated
  std::string m_name;
  std::int32_t m_nChildren = 0;
  // -1 means none, since 0 is a real converted type (UTF8).
  std::int32_t m_nConverted = -1;
  std::int32_t m_nScale = 0;
  // From the logical type.
  int m_nLogical = 0; // the union's field id, 0: none
  std::int32_t m_nLogicalScale = 0;
  bool m_bUtc = false;
  int m_nUnit = 0; // 1 millis, 2 micros, 3 nanos
  bool m_bSigned = true;
};

// Reads a struct's fields through `field`, skipping the fields it does not
// take (it returns false for those).
template <typename Field>
void ReadStruct(CompactReader &reader, Field &&field) {
  // The callback has two choices: read the value completely and return true, or leave it untouched
  // and return false. Anything else puts the reader out of step with the bytes for all that
  // follows.
  reader.BeginStruct();
  std::int16_t nId;
  ThriftType type;
  while (reader.NextField(nId, type)) {
    if (!field(nId, type)) {
      reader.Skip(type);
    }
  }
  reader.EndStruct();
}

// The callback must consume exactly one element on each call. It is handed the element type so it
// can refuse a list of something else before reading.
template <typename Element>
void ReadList(CompactReader &reader, ThriftType type, Element &&element) {
  ThriftType elementType;
  const std::size_t nSize = reader.BeginList(type, elementType);
  for (std::size_t i = 0; i < nSize; ++i) {
    element(elementType);
  }
}

void ReadTimeUnit(CompactReader &reader, SchemaElement &element) {
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    // The unit is told by which field of the union is present, not by a value: field 2 means
    // microseconds.
    if (nId >= 1 && nId <= 3 && type == ThriftType::kStruct) {
      element.m_nUnit = nId;
    }
    return false; // the empty struct is skipped
  });
}

void ReadLogicalType(CompactReader &reader, SchemaElement &element) {
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    if (type != ThriftType::kStruct) {
      return false;
    }
    // The logical type is a union too, so the field's number is the type. It is noted before the
    // body is looked at, which is why types without parameters can return false below and have
    // their body skipped.
    element.m_nLogical = nId;
    if (nId == 5) { // DECIMAL
      ReadStruct(reader, [&](std::int16_t nField, ThriftType fieldType) {
        // Only the scale is taken; the other fields of a decimal are skipped.
        if (nField == 1) {
          element.m_nLogicalScale = reader.ReadI32(fieldType);
          return true;
        }
        return false;
      });
      return true;
    }
    if (nId == 7 || nId == 8) { // TIME, TIMESTAMP
      ReadStruct(reader, [&](std::int16_t nField, ThriftType fieldType) {
        if (nField == 1) {
          element.m_bUtc = reader.ReadBool(fieldType);
          return true;
        }
        if (nField == 2 && fieldType == ThriftType::kStruct) {
          ReadTimeUnit(reader, element);
          return true;
        }
        return false;
      });
      return true;
    }
    if (nId == 10) { // INTEGER
      ReadStruct(reader, [&](std::int16_t nField, ThriftType fieldType) {
        // Field 2 is the signedness. The bit width is skipped, as the physical type sets how the
        // value is stored.
        if (nField == 2) {
          element.m_bSigned = reader.ReadBool(fieldType);
          return true;
        }
        return false;
      });
      return true;
    }
    return false;
  });
}

SchemaElement ReadSchemaElement(CompactReader &reader) {
  SchemaElement element;
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    switch (nId) {
    case 1:
      element.m_nType = reader.ReadI32(type);
      return true;
    case 2:
      element.m_nTypeLength = reader.ReadI32(type);
      return true;
    case 3:
      element.m_nRepetition = reader.ReadI32(type);
      return true;
    case 4:
      element.m_name = std::string(reader.ReadBinary(type));
      return true;
    case 5:
      element.m_nChildren = reader.ReadI32(type);
      return true;
    case 6:
      element.m_nConverted = reader.ReadI32(type);
      return true;
    case 7:
      element.m_nScale = reader.ReadI32(type);
      return true;
    case 10:
      // Skipped when it is not a struct; m_nLogical then stays 0 and Classify goes by the
      // converted type.
      if (type != ThriftType::kStruct) {
        return false;
      }
      ReadLogicalType(reader, element);
      return true;
    default:
      return false;
    }
  });
  return element;
}

ColumnStatistics ReadStatistics(CompactReader &reader, bool bLegacyOrderSafe) {
  ColumnStatistics statistics;
  // Held apart until the whole struct is read, because only then is it known whether the newer
  // fields are there.
  std::optional<std::string> legacyMin;
  std::optional<std::string> legacyMax;
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    // Counts and other non-binary fields are skipped. A binary field has been consumed by the time
    // its number is looked at, so the callback returns true even for one it does not keep.
    if (type != ThriftType::kBinary) {
      return false;
    }
    const std::string value(reader.ReadBinary(type));
    if (nId == 1) {
      legacyMax = value;
    } else if (nId == 2) {
      legacyMin = value;
    } else if (nId == 5) {
      statistics.m_max = value;
    } else if (nId == 6) {
      statistics.m_min = value;
    }
    return true;
  });
  // The older fields were written in the order of signed bytes, which only
  // numbers of a signed type agree with.
  if (!statistics.m_min && !statistics.m_max && bLegacyOrderSafe) {
    statistics.m_min = legacyMin;
    statistics.m_max = legacyMax;
  }
  return statistics;
}

void ReadColumnMeta(CompactReader &reader, ColumnChunkMeta &chunk) {
  CompactReader *pReader = &reader;
  // Takes the fields needed to find and decode the chunk: type, codec, value count, compressed
  // size, the two page offsets and the statistics. The rest, such as the encodings and the
  // column's path, is skipped.
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    switch (nId) {
    case 1:
      chunk.m_type = static_cast<PhysicalType>(pReader->ReadI32(type));
      return true;
    case 4:
      chunk.m_nCodec = pReader->ReadI32(type);
      return true;
    case 5:
      chunk.m_nValues = pReader->ReadInt(type);
      return true;
    case 7:
      chunk.m_nCompressedSize = pReader->ReadInt(type);
      return true;
    case 9:
      chunk.m_nDataPageOffset = pReader->ReadInt(type);
      return true;
    case 11:
      chunk.m_nDictionaryPageOffset = pReader->ReadInt(type);
      return true;
    case 12:
      if (type != ThriftType::kStruct) {
        return false;
      }
      // The type (field 1) comes before the statistics in every writer's
      // field order; a signed integer type allows the older min and max.
      chunk.m_statistics = ReadStatistics(
          *pReader, chunk.m_type == PhysicalType::kInt32 ||
                        chunk.m_type == PhysicalType::kInt64);
      return true;
    default:
      return false;
    }
  });
}

ColumnChunkMeta ReadColumnChunk(CompactReader &reader) {
  ColumnChunkMeta chunk;
  bool bMeta = false;
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    if (nId == 1 && type == ThriftType::kBinary) {
      // A path that is not empty means the chunk's bytes are in another file. CheckChunk then
      // leaves its offsets unchecked.
      chunk.m_bExternal = !reader.ReadBinary(type).empty();
      return true;
    }
    if (nId == 3 && type == ThriftType::kStruct) {
      ReadColumnMeta(reader, chunk);
      bMeta = true;
      return true;
    }
    // These fields belong to encryption, and their presence alone is enough to refuse, whatever
    // type they have.
    if (nId == 8 || nId == 9) {
      Refuse("encrypted columns are not supported");
    }
    return false;
  });
  // Without this struct the chunk would keep its default type and offsets, and the later checks
  // would judge values that were never read.
  if (!bMeta) {
    Refuse("footer metadata is damaged: a column chunk without its metadata");
  }
  return chunk;
}

RowGroupMeta ReadRowGroup(CompactReader &reader) {
  RowGroupMeta group;
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    if (nId == 1) {
      ReadList(reader, type, [&](ThriftType element) {
        if (element != ThriftType::kStruct) {
          Refuse("footer metadata is damaged: a column chunk of another type");
        }
        // The order is kept because chunks have no other link to the schema here: chunk c belongs
        // to leaf column c.
        group.m_columns.push_back(ReadColumnChunk(reader));
      });
      return true;
    }
    if (nId == 3) {
      group.m_nRows = reader.ReadInt(type);
      return true;
    }
    return false;
  });
  return group;
}

// Gives the leaf its meaning from its logical or converted type.
void Classify(const SchemaElement &element, ColumnSchema &column) {
  // Marks the column rather than throwing, so a file with one odd column can still have its others
  // read.
  const auto unsupported = [&](const std::string &why) {
    column.m_kind = ValueKind::kUnsupported;
    column.m_unsupported = why;
  };
  const int nUnit = element.m_nUnit;
  // A logical type decides alone. Only 0, none given, goes on to the older converted type further
  // down.
  switch (element.m_nLogical) {
  case 0:
    break;
  case 1:  // STRING
  case 4:  // ENUM
  case 12: // JSON
    // Text keeps the column's default kind, as do the converted types that return without setting
    // anything.
    return;
  case 5:
    column.m_kind = ValueKind::kDecimal;
    column.m_nScale = element.m_nLogicalScale;
    return;
  case 6:
    column.m_kind = ValueKind::kDate;
    return;
  case 7:
  case 8:
    // A count of ticks means nothing without its unit, so the column is marked rather than given a
    // guessed one.
    if (nUnit == 0) {
      return unsupported("a time without its unit");
    }
    column.m_kind =
        element.m_nLogical == 8 ? ValueKind::kTimestamp : ValueKind::kTimeOfDay;
    column.m_timeUnit = nUnit == 1   ? TimeUnit::kMillis
                        : nUnit == 2 ? TimeUnit::kMicros
                                     : TimeUnit::kNanos;
    column.m_bAdjustedToUtc = element.m_bUtc;
    return;
  case 10:
    // Only the sign matters here: the kind stays as it was, and the flag says how the stored bits
    // are to be taken.
    column.m_bUnsigned = !element.m_bSigned;
    return;
  default: {
    static const char *const kNames[] = {
        "",        "STRING", "MAP",     "LIST", "ENUM", "DECIMAL",
        "DATE",    "TIME",   "TIMESTAMP", "INTERVAL", "INTEGER", "UNKNOWN",
        "JSON",    "BSON",   "UUID",    "FLOAT16", "VARIANT", "GEOMETRY",
        "GEOGRAPHY"};
    const int n = element.m_nLogical;
    // Types with a known number are named, such as MAP for 2; numbers outside the table, negative
    // ones included, are shown as they are.
    return unsupported(fmt::format(
        "logical type {} is not supported",
        n > 0 && n < 19 ? std::string(kNames[n]) : fmt::format("number {}", n)));
  }
  }
  // Reached only without a logical type. -1 is a plain physical value, and the signed integer
  // types need no mark because signed is the default.
  switch (element.m_nConverted) {
  case -1:
  case 0: // UTF8
  case 4: // ENUM
  case 19: // JSON
  case 15: // INT_8 ...
  case 16:
  case 17:
  case 18:
    return;
  case 5:
    column.m_kind = ValueKind::kDecimal;
    column.m_nScale = element.m_nScale;
    return;
  case 6:
    column.m_kind = ValueKind::kDate;
    return;
  case 7:
  case 8:
    column.m_kind = ValueKind::kTimeOfDay;
    column.m_timeUnit = element.m_nConverted == 7 ? TimeUnit::kMillis
                                                  : TimeUnit::kMicros;
    // The older time types have no flag for this; the format defines them as adjusted to UTC. The
    // same goes for the timestamps below.
    column.m_bAdjustedToUtc = true;
    return;
  case 9:
  case 10:
    column.m_kind = ValueKind::kTimestamp;
    column.m_timeUnit = element.m_nConverted == 9 ? TimeUnit::kMillis
                                                  : TimeUnit::kMicros;
    column.m_bAdjustedToUtc = true;
    return;
  case 11: // UINT_8 ...
  case 12:
  case 13:
  case 14:
    column.m_bUnsigned = true;
    return;
  default:
    return unsupported(
        fmt::format("converted type number {} is not supported",
                    element.m_nConverted));
  }
}

// Walks the schema's tree from element i (a child of a group whose path is
// `prefix`), appending its leaves; returns the index after its subtree.
std::size_t AddLeaves(const std::vector<SchemaElement> &elements,
                      std::size_t i, const std::string &prefix, int nDepth,
                      bool bRepeated, std::vector<ColumnSchema> &columns) {
  // The list is the tree in depth-first order. For a root with children a and g, where g holds x
  // and y, the leaves are a, g.x and g.y; the call for g starts at 2 and returns 5. A child count
  // that is too large runs off the end of the list and is caught here.
  if (i >= elements.size()) {
    Refuse("footer metadata is damaged: the schema has fewer elements than "
           "its groups count");
  }
  // Limits the recursion, since the depth comes from the file.
  if (nDepth > CompactReader::kMaxDepth) {
    Refuse("footer metadata is damaged: the schema is nested too deep");
  }
  const SchemaElement &element = elements[i];
  const std::string name =
      prefix.empty() ? element.m_name : prefix + "." + element.m_name;
  const bool bHere = bRepeated || element.m_nRepetition == 2;
  if (element.m_nChildren > 0) {
    // Leaves below a group hold lists, maps or structs: not one flat value
    // a row, so they are marked as such.
    std::size_t next = i + 1;
    for (std::int32_t n = 0; n < element.m_nChildren; ++n) {
      // Passes true for bRepeated whatever the group's own repetition is, so every leaf below it
      // is marked as nested.
      next = AddLeaves(elements, next, name, nDepth + 1, true, columns);
    }
    return next;
  }
  ColumnSchema column;
  column.m_name = name;
  // Checked before the cast, so m_type holds only one of the eight physical types.
  if (element.m_nType < 0 || element.m_nType > 7) {
    Refuse(fmt::format("footer metadata is damaged: column {} has no known "
                       "physical type",
                       name));
  }
  column.m_type = static_cast<PhysicalType>(element.m_nType);
  column.m_nTypeLength = element.m_nTypeLength;
  column.m_bOptional = element.m_nRepetition == 1;
  column.m_bRepeated = bHere;
  // Only this type needs a length, as its values are stored without one. It must be from 1 to
  // 1048576 bytes.
  if (column.m_type == PhysicalType::kFixedLenByteArray &&
      (column.m_nTypeLength <= 0 || column.m_nTypeLength > (1 << 20))) {
    Refuse(fmt::format("footer metadata is damaged: column {} has a fixed "
                       "length of {}",
                       name, column.m_nTypeLength));
  }
  Classify(element, column);
  // A decimal's digits after the point are written out: a scale beyond
  // any precision a type can hold (76 digits: 32 bytes) is no decimal.
  if (column.m_kind == ValueKind::kDecimal &&
      (column.m_nScale < 0 || column.m_nScale > 76)) {
    column.m_kind = ValueKind::kUnsupported;
    column.m_unsupported =
        fmt::format("a DECIMAL scale of {} is not supported", column.m_nScale);
  }
  // Comes after Classify and the scale check so that it has the last word: a nested decimal is
  // reported as nested.
  if (bHere) {
    column.m_kind = ValueKind::kUnsupported;
    column.m_unsupported = "a nested or repeated column is not supported";
  }
  // Unsupported leaves are added as well. Leaving them out would shift the columns after them
  // against the chunks of each row group.
  columns.push_back(std::move(column));
  return i + 1;
}

void CheckChunk(const ColumnChunkMeta &chunk, const ColumnSchema &column,
                std::uint64_t nFileSize) {
  if (chunk.m_type != column.m_type) {
    Refuse(fmt::format("footer metadata is damaged: column {} is {} in a row "
                       "group, {} in the schema",
                       column.m_name,
                       PhysicalTypeName(static_cast<std::int32_t>(chunk.m_type)),
                       PhysicalTypeName(static_cast<std::int32_t>(column.m_type))));
  }
  // The dictionary page, if there is one, lies before the data pages, so the chunk starts there.
  // Offsets 4 and 1000 give 4; a dictionary offset of 0, or one behind the data page, is passed
  // over.
  const std::int64_t nStart =
      chunk.m_nDictionaryPageOffset > 0 &&
              chunk.m_nDictionaryPageOffset < chunk.m_nDataPageOffset
          ? chunk.m_nDictionaryPageOffset
          : chunk.m_nDataPageOffset;
  if (chunk.m_bExternal) {
    return; // refused when read: its offsets are of the other file
  }
  // The first 4 bytes of a file are its magic, so no page starts there. The signed tests come
  // first, so the casts see no negative number, and the start is held against the file size before
  // it is subtracted, which keeps the difference from wrapping. In a file of 1000 bytes, a start
  // of 900 with a size of 200 fails, as 200 > 100.
  if (nStart < 4 || chunk.m_nCompressedSize <= 0 || chunk.m_nValues < 0 ||
      static_cast<std::uint64_t>(nStart) > nFileSize ||
      static_cast<std::uint64_t>(chunk.m_nCompressedSize) >
          nFileSize - static_cast<std::uint64_t>(nStart)) {
    Refuse(fmt::format("footer metadata is damaged: column {} lies outside "
                       "the file",
                       column.m_name));
  }
}

} // namespace

FileMeta DecodeFileMeta(const std::uint8_t *pData, std::size_t nSize,
                        std::uint64_t nFileSize) {
  CompactReader reader(pData, nSize);
  FileMeta meta;
  std::vector<SchemaElement> elements;
  // Only gathers; the tree and the checks across schema and row groups wait until the struct is
  // complete, so the order of the fields does not matter.
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    switch (nId) {
    case 2:
      ReadList(reader, type, [&](ThriftType element) {
        if (element != ThriftType::kStruct) {
          Refuse("footer metadata is damaged: a schema element of another "
                 "type");
        }
        elements.push_back(ReadSchemaElement(reader));
      });
      return true;
    case 3:
      meta.m_nRows = reader.ReadInt(type);
      return true;
    case 4:
      ReadList(reader, type, [&](ThriftType element) {
        if (element != ThriftType::kStruct) {
          Refuse("footer metadata is damaged: a row group of another type");
        }
        meta.m_rowGroups.push_back(ReadRowGroup(reader));
      });
      return true;
    case 8:
      // Refuse does not return, so control never falls into the default case.
      Refuse("encrypted files are not supported");
    default:
      return false;
    }
  });
  // Element 0 is the root, and its children are the top-level columns.
  if (elements.empty() || elements[0].m_nChildren <= 0) {
    Refuse("footer metadata is damaged: the schema has no columns");
  }
  std::size_t next = 1;
  for (std::int32_t n = 0; n < elements[0].m_nChildren; ++n) {
    // Starts with an empty prefix, so the root's name is not part of any column's name. Each call
    // returns where the next child begins.
    next = AddLeaves(elements, next, std::string(), 1, false, meta.m_columns);
  }
  for (std::size_t g = 0; g < meta.m_rowGroups.size(); ++g) {
    RowGroupMeta &group = meta.m_rowGroups[g];
    // Has to hold before the loop below, which uses one index for both lists.
    if (group.m_columns.size() != meta.m_columns.size()) {
      Refuse(fmt::format("footer metadata is damaged: row group {} has {} "
                         "columns, the schema {}",
                         g + 1, group.m_columns.size(), meta.m_columns.size()));
    }
    if (group.m_nRows < 0) {
      Refuse("footer metadata is damaged: a row group of fewer than no rows");
    }
    for (std::size_t c = 0; c < group.m_columns.size(); ++c) {
      CheckChunk(group.m_columns[c], meta.m_columns[c], nFileSize);
    }
  }
  return meta;
}

PageHeader DecodePageHeader(const std::uint8_t *pData, std::size_t nSize) {
  CompactReader reader(pData, nSize);
  PageHeader header;
  // nKind: 5 a data page's header, 7 a dictionary page's, 8 a version 2
  // data page's.
  const auto dataHeader = [&](std::int16_t nKind) {
    ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
      // Field 3 of a dictionary header is a flag; without this test it would be read as the
      // definition levels' encoding.
      if (nKind == 7 && nId > 2) {
        return false; // is_sorted
      }
      // Data and dictionary headers agree on fields 1 and 2, so they share this switch.
      if (nKind != 8) {
        switch (nId) {
        case 1:
          header.m_nValues = reader.ReadI32(type);
          return true;
        case 2:
          header.m_nEncoding = reader.ReadI32(type);
          return true;
        case 3:
          header.m_nDefinitionEncoding = reader.ReadI32(type);
          return true;
        default:
          return false;
        }
      }
      // Version 2 numbers its fields differently: field 2 is the null count and the encoding moves
      // to 4. It also gives the byte lengths of the levels, and says whether the values are
      // compressed.
      switch (nId) {
      case 1:
        header.m_nValues = reader.ReadI32(type);
        return true;
      case 2:
        header.m_nNulls = reader.ReadI32(type);
        return true;
      case 3:
        header.m_nRows = reader.ReadI32(type);
        return true;
      case 4:
        header.m_nEncoding = reader.ReadI32(type);
        return true;
      case 5:
        header.m_nDefinitionBytes = reader.ReadI32(type);
        return true;
      case 6:
        header.m_nRepetitionBytes = reader.ReadI32(type);
        return true;
      case 7:
        header.m_bCompressed = reader.ReadBool(type);
        return true;
      default:
        return false;
      }
    });
  };
  ReadStruct(reader, [&](std::int16_t nId, ThriftType type) {
    switch (nId) {
    case 1:
      header.m_nType = reader.ReadI32(type);
      return true;
    case 2:
      header.m_nUncompressedSize = reader.ReadI32(type);
      return true;
    case 3:
      header.m_nCompressedSize = reader.ReadI32(type);
      return true;
    case 5:
    case 7:
    case 8:
      // A header of the wrong type is skipped, leaving the counts at their defaults.
      if (type != ThriftType::kStruct) {
        return false;
      }
      dataHeader(nId);
      return true;
    default:
      return false;
    }
  });
  // The fields are signed in the format, but later serve as sizes and counts, where a negative
  // number would turn into a huge one.
  if (header.m_nUncompressedSize < 0 || header.m_nCompressedSize < 0 ||
      header.m_nValues < 0 || header.m_nNulls < 0 ||
      header.m_nDefinitionBytes < 0 || header.m_nRepetitionBytes < 0) {
    Refuse("a page header is damaged: a negative size or count");
  }
  // What the reader has consumed since pData is the header's own length, so the page's data starts
  // that many bytes further on.
  header.m_nHeaderSize = reader.Consumed(pData);
  return header;
}

} // namespace parquet
} // namespace cli
} // namespace volprofile
