#ifndef VOLPROFILE_TOOLS_PARQUET_PAGE_ENCODINGS_H
#define VOLPROFILE_TOOLS_PARQUET_PAGE_ENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {
namespace parquet {

// The decoders of a page's levels and values. Each reads from a bounded
// byte range and throws ParquetError when the bytes end before the values
// asked for, or hold a width or count that makes no sense; none sizes
// anything by a count it has not checked against the bytes it has.

// nCount values of the RLE / bit-packed hybrid of nBitWidth (0 to 32) bits,
// appended to `out`. Returns the bytes read.
std::size_t DecodeRleHybrid(const std::uint8_t *pData, std::size_t nSize,
                            int nBitWidth, std::size_t nCount,
                            std::vector<std::uint32_t> &out);

// nCount values of DELTA_BINARY_PACKED (32- or 64-bit, by b64), appended
// as 64-bit integers (32-bit ones wrap as 32-bit arithmetic does). Returns
// the bytes read.
std::size_t DecodeDeltaBinaryPacked(const std::uint8_t *pData,
                                    std::size_t nSize, std::size_t nCount,
                                    bool b64, std::vector<std::int64_t> &out);

// Byte arrays: their bytes one after another in `bytes`, and where each ends.
struct ByteArrays {
  std::string m_bytes;
  std::vector<std::size_t> m_ends;
  std::size_t Size() const { return m_ends.size(); }
  std::size_t Begin(std::size_t i) const { return i == 0 ? 0 : m_ends[i - 1]; }
  std::size_t Length(std::size_t i) const { return m_ends[i] - Begin(i); }
  const char *Data(std::size_t i) const { return m_bytes.data() + Begin(i); }
  void Add(const char *p, std::size_t n) {
    m_bytes.append(p, n);
    m_ends.push_back(m_bytes.size());
  }
};

// nCount byte arrays of PLAIN (a 4-byte length before each),
// DELTA_LENGTH_BYTE_ARRAY or DELTA_BYTE_ARRAY, appended to `out`.
void DecodePlainByteArrays(const std::uint8_t *pData, std::size_t nSize,
                           std::size_t nCount, ByteArrays &out);
void DecodeDeltaLengthByteArrays(const std::uint8_t *pData, std::size_t nSize,
                                 std::size_t nCount, ByteArrays &out);
void DecodeDeltaByteArrays(const std::uint8_t *pData, std::size_t nSize,
                           std::size_t nCount, ByteArrays &out);

// BYTE_STREAM_SPLIT of nCount values of nWidth bytes: rejoins each value's
// bytes into nCount * nWidth bytes appended to `out`.
void DecodeByteStreamSplit(const std::uint8_t *pData, std::size_t nSize,
                           std::size_t nCount, std::size_t nWidth,
                           std::string &out);

} // namespace parquet
} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_PARQUET_PAGE_ENCODINGS_H
