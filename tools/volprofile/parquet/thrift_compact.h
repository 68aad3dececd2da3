#ifndef VOLPROFILE_TOOLS_PARQUET_THRIFT_COMPACT_H
#define VOLPROFILE_TOOLS_PARQUET_THRIFT_COMPACT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace volprofile {
namespace cli {
namespace parquet {

// The field and element types of Thrift's compact protocol.
enum class ThriftType : std::uint8_t {
  kStop = 0,
  kTrue = 1, // a boolean field holding true (its value is in the type)
  kFalse = 2,
  kByte = 3,
  kI16 = 4,
  kI32 = 5,
  kI64 = 6,
  kDouble = 7,
  kBinary = 8,
  kList = 9,
  kSet = 10,
  kMap = 11,
  kStruct = 12
};

// Reads Thrift compact-protocol values from a bounded byte range. Every
// length and count is checked against the bytes that remain before it is
// used, so that no caller allocates for a count the input cannot hold;
// structs nest at most kMaxDepth deep. Throws ParquetError ("footer ...")
// on bytes that end early or make no sense.
class CompactReader {
public:
  static constexpr int kMaxDepth = 32;

  CompactReader(const std::uint8_t *pData, std::size_t nSize)
      : m_p(pData), m_pEnd(pData + nSize) {}

  // The next field of the struct being read: false at its end (the stop
  // field). Call BeginStruct before the first field, EndStruct after the
  // stop.
  bool NextField(std::int16_t &nId, ThriftType &type);
  void BeginStruct();
  void EndStruct();

  std::int64_t ReadInt(ThriftType type); // byte, i16, i32 or i64
  std::int32_t ReadI32(ThriftType type); // checked to fit 32 bits
  bool ReadBool(ThriftType type);        // a field's, from its type
  std::string_view ReadBinary(ThriftType type);
  // A list or set header: its element type and size, the size checked
  // against the bytes left (each element takes at least one byte).
  std::size_t BeginList(ThriftType type, ThriftType &element);
  // An element of a list of booleans (one byte each).
  bool ReadBoolElement();
  // Skips a value of this type, nested ones included.
  void Skip(ThriftType type);

  std::size_t Consumed(const std::uint8_t *pStart) const {
    return static_cast<std::size_t>(m_p - pStart);
  }

private:
  std::uint64_t ReadVarint();
  std::uint8_t ReadByte();
  void Expect(ThriftType actual, ThriftType wanted);

  const std::uint8_t *m_p;
  const std::uint8_t *m_pEnd;
  std::int16_t m_nLastField = 0;
  std::int16_t m_lastFields[kMaxDepth] = {};
  int m_nDepth = 0;
};

} // namespace parquet
} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_PARQUET_THRIFT_COMPACT_H
