/*
 * Walks Thrift compact-protocol bytes with one forward cursor, yielding integers, booleans, byte
 * views and list headers. A caller brackets each struct with BeginStruct and EndStruct and loops
 * on NextField between them, passing the type it gets to the matching read method, or to Skip for
 * an unwanted field. Each value must be consumed before the next NextField, or the cursor stands
 * inside it. Field ids are coded relative to the last one, so the outer id is stacked while a
 * nested struct is read. Malformed input ends in Damaged, which throws.
 */
#include "thrift_compact.h"

#include "parquet_error.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {
namespace parquet {

void Refuse(const std::string &message) { throw ParquetError(message); }

namespace {

// The attribute lets ReadVarint end on a call to this with no return after it.
[[noreturn]] void Damaged(const char *what) {
  Refuse(fmt::format("footer metadata is damaged: {}", what));
}

// The low bit is the sign: 0, 1, 2, 3 decode to 0, -1, 1, -2. Negating that bit gives a mask of
// all zeros or all ones for the xor.
std::int64_t ZigZag(std::uint64_t n) {
  return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

bool IsInteger(ThriftType type) {
  return type == ThriftType::kByte || type == ThriftType::kI16 ||
         type == ThriftType::kI32 || type == ThriftType::kI64;
}

} // namespace

std::uint8_t CompactReader::ReadByte() {
  if (m_p == m_pEnd) {
    Damaged("it ends inside a value");
  }
  return *m_p++;
}

// Seven bits a byte, lowest group first, the high bit meaning more follow: 0xAC 0x02 is 44 + (2 <<
// 7) = 300. Ten bytes without an end are refused.
std::uint64_t CompactReader::ReadVarint() {
  std::uint64_t n = 0;
  for (int nShift = 0; nShift < 64; nShift += 7) {
    const std::uint8_t b = ReadByte();
    n |= static_cast<std::uint64_t>(b & 0x7f) << nShift;
    if ((b & 0x80) == 0) {
      return n;
    }
  }
  Damaged("a number longer than 64 bits");
}

void CompactReader::Expect(ThriftType actual, ThriftType wanted) {
  if (actual != wanted) {
    Damaged("a field of an unexpected type");
  }
}

void CompactReader::BeginStruct() {
  if (m_nDepth == kMaxDepth) {
    Damaged("structures nested too deep");
  }
  // Ids restart from 0 inside the nested struct; the outer id waits here for EndStruct.
  m_lastFields[m_nDepth++] = m_nLastField;
  m_nLastField = 0;
}

// Needs an earlier BeginStruct to pair with, as the index steps back before the read.
void CompactReader::EndStruct() { m_nLastField = m_lastFields[--m_nDepth]; }

bool CompactReader::NextField(std::int16_t &nId, ThriftType &type) {
  const std::uint8_t header = ReadByte();
  if (header == 0) {
    return false;
  }
  const std::uint8_t nType = header & 0x0f;
  if (nType > static_cast<std::uint8_t>(ThriftType::kStruct)) {
    Damaged("an unknown field type");
  }
  type = static_cast<ThriftType>(nType);
  // The high four bits are the step from the last id: 0x15 after field 2 is field 3 of type kI32.
  // A step of 0 means the full id follows as a zigzag varint.
  const int nDelta = header >> 4;
  if (nDelta != 0) {
    nId = static_cast<std::int16_t>(m_nLastField + nDelta);
  } else {
    const std::int64_t n = ZigZag(ReadVarint());
    if (n < -32768 || n > 32767) {
      Damaged("a field id out of range");
    }
    nId = static_cast<std::int16_t>(n);
  }
  m_nLastField = nId;
  return true;
}

std::int64_t CompactReader::ReadInt(ThriftType type) {
  if (!IsInteger(type)) {
    Damaged("a field of an unexpected type");
  }
  // A byte is stored raw, not as a varint; the cast to int8_t keeps its sign.
  if (type == ThriftType::kByte) {
    return static_cast<std::int8_t>(ReadByte());
  }
  return ZigZag(ReadVarint());
}

std::int32_t CompactReader::ReadI32(ThriftType type) {
  const std::int64_t n = ReadInt(type);
  if (n < INT32_MIN || n > INT32_MAX) {
    Damaged("a 32-bit number out of range");
  }
  return static_cast<std::int32_t>(n);
}

bool CompactReader::ReadBool(ThriftType type) {
  if (type != ThriftType::kTrue && type != ThriftType::kFalse) {
    Damaged("a field of an unexpected type");
  }
  return type == ThriftType::kTrue;
}

// The view points into the input buffer, so it is valid just as long as that buffer. The size is
// compared with the bytes left before the cursor moves.
std::string_view CompactReader::ReadBinary(ThriftType type) {
  Expect(type, ThriftType::kBinary);
  const std::uint64_t nSize = ReadVarint();
  if (nSize > static_cast<std::uint64_t>(m_pEnd - m_p)) {
    Damaged("a text longer than the footer");
  }
  const char *p = reinterpret_cast<const char *>(m_p);
  m_p += nSize;
  return std::string_view(p, static_cast<std::size_t>(nSize));
}

std::size_t CompactReader::BeginList(ThriftType type, ThriftType &element) {
  if (type != ThriftType::kList && type != ThriftType::kSet) {
    Damaged("a field of an unexpected type");
  }
  const std::uint8_t header = ReadByte();
  std::uint64_t nSize = header >> 4;
  // Sizes up to 14 fit the header's high bits, so 0x35 is three kI32 elements; 15 means the size
  // follows as a varint.
  if (nSize == 15) {
    nSize = ReadVarint();
  }
  const std::uint8_t nType = header & 0x0f;
  if (nType > static_cast<std::uint8_t>(ThriftType::kStruct) ||
      nType == static_cast<std::uint8_t>(ThriftType::kStop)) {
    Damaged("an unknown element type");
  }
  // Booleans in a list take a byte each; so does every other element type
  // at its shortest.
  if (nSize > static_cast<std::uint64_t>(m_pEnd - m_p)) {
    Damaged("a list longer than the footer");
  }
  element = static_cast<ThriftType>(nType);
  return static_cast<std::size_t>(nSize);
}

bool CompactReader::ReadBoolElement() { return ReadByte() == 1; }

void CompactReader::Skip(ThriftType type) {
  switch (type) {
  case ThriftType::kTrue:
  // A boolean field's value is in its type, so there are no bytes to pass over. In lists and maps
  // it takes a byte, which is why those loops handle booleans themselves.
  case ThriftType::kFalse:
    return;
  case ThriftType::kByte:
    ReadByte();
    return;
  case ThriftType::kI16:
  case ThriftType::kI32:
  case ThriftType::kI64:
    ReadVarint();
    return;
  case ThriftType::kDouble:
    for (int i = 0; i < 8; ++i) {
      ReadByte();
    }
    return;
  case ThriftType::kBinary:
    ReadBinary(type);
    return;
  case ThriftType::kList:
  case ThriftType::kSet: {
    ThriftType element;
    const std::size_t nSize = BeginList(type, element);
    BeginStruct(); // counts the nesting depth
    for (std::size_t i = 0; i < nSize; ++i) {
      if (element == ThriftType::kTrue || element == ThriftType::kFalse) {
        ReadByte();
      } else {
        Skip(element);
      }
    }
    EndStruct();
    return;
  }
  case ThriftType::kMap: {
    const std::uint64_t nSize = ReadVarint();
    // An empty map has no byte of key and value types after its size.
    if (nSize == 0) {
      return;
    }
    if (nSize > static_cast<std::uint64_t>(m_pEnd - m_p)) {
      Damaged("a map longer than the footer");
    }
    const std::uint8_t kinds = ReadByte();
    const auto key = static_cast<ThriftType>(kinds >> 4);
    const auto value = static_cast<ThriftType>(kinds & 0x0f);
    if ((kinds >> 4) > 12 || (kinds & 0x0f) > 12 || key == ThriftType::kStop ||
        value == ThriftType::kStop) {
      Damaged("an unknown element type");
    }
    // As for lists, this bounds the recursion at kMaxDepth.
    BeginStruct();
    for (std::uint64_t i = 0; i < nSize; ++i) {
      for (ThriftType t : {key, value}) {
        if (t == ThriftType::kTrue || t == ThriftType::kFalse) {
          ReadByte();
        } else {
          Skip(t);
        }
      }
    }
    EndStruct();
    return;
  }
  case ThriftType::kStruct: {
    BeginStruct();
    std::int16_t nId;
    ThriftType field;
    while (NextField(nId, field)) {
      Skip(field);
    }
    EndStruct();
    return;
  }
  // NextField lets a header such as 0x10 through, type 0 with a step of 1; it is refused here.
  case ThriftType::kStop:
    break;
  }
  Damaged("an unknown field type");
}

} // namespace parquet
} // namespace cli
} // namespace volprofile
