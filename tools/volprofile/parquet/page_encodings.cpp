/*
 * Decodes the levels and values of a page from their Parquet encodings into vectors, strings and
 * ByteArrays. Small readers for varints, zigzag numbers and bit-packed values sit at the bottom,
 * and the run and delta decoders are built on them. The delta forms of byte arrays stack: prefixes
 * and lengths are delta-packed integers, and the integer decoder's returned byte count tells where
 * the next section starts. Output is appended, so a caller can gather several pages in one
 * container, and values decoded before a failure stay in it.
 */
#include "page_encodings.h"

#include "parquet_error.h"

#include <fmt/format.h>

#include <cstring>

namespace volprofile {
namespace cli {
namespace parquet {

namespace {

[[noreturn]] void Short(const char *what) {
  Refuse(fmt::format("a page is damaged: its {} end early", what));
}

// Reads seven bits a byte, lowest first, until a byte without its top bit, and moves the caller's
// p past them. The bytes AC 02 give 44 + (2 << 7) = 300. Ten bytes that all ask for another are
// refused.
std::uint64_t ReadVarint(const std::uint8_t *&p, const std::uint8_t *pEnd,
                         const char *what) {
  std::uint64_t n = 0;
  for (int nShift = 0; nShift < 64; nShift += 7) {
    if (p == pEnd) {
      Short(what);
    }
    const std::uint8_t b = *p++;
    n |= static_cast<std::uint64_t>(b & 0x7f) << nShift;
    if ((b & 0x80) == 0) {
      return n;
    }
  }
  Refuse(fmt::format("a page is damaged: its {} hold a number longer than 64 "
                     "bits",
                     what));
}

// Undoes the zigzag mapping, which keeps small negative numbers short: 0, 1, 2, 3 become 0, -1, 1,
// -2. The low bit is the sign; negated, it is a mask of all ones or all zeros.
std::int64_t ZigZag(std::uint64_t n) {
  return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

// Value i of a run of nBitWidth-bit values packed from the lowest bit of
// p's first byte up; the run's bytes are known to hold it.
std::uint64_t Unpack(const std::uint8_t *p, std::size_t i, int nBitWidth) {
  // With 3-bit values, value 2 starts at bit 6: byte 0, shift 6, and (6 + 3 + 7) / 8 = 2 bytes to
  // read. Only bytes that hold some of the value are touched, which lets callers pass a run that
  // ends right after its last value.
  const std::size_t nBit = i * static_cast<std::size_t>(nBitWidth);
  const std::uint8_t *q = p + nBit / 8;
  const int nShift = static_cast<int>(nBit % 8);
  const int nBytes = (nShift + nBitWidth + 7) / 8; // at most 9
  std::uint64_t nLow = 0;
  const int nFirst = nBytes < 8 ? nBytes : 8;
  for (int b = 0; b < nFirst; ++b) {
    nLow |= static_cast<std::uint64_t>(q[b]) << (8 * b);
  }
  std::uint64_t n = nLow >> nShift;
  // A value that starts inside a byte can reach into a ninth, which nLow has no room for. At shift
  // 7 and width 64, nLow gives the low 57 bits and q[8] the upper 7.
  if (nBytes == 9 && nShift > 0) {
    n |= static_cast<std::uint64_t>(q[8]) << (64 - nShift);
  }
  // Shifting a 64-bit one by 64 is undefined, and a full-width value needs no mask.
  if (nBitWidth < 64) {
    n &= (std::uint64_t{1} << nBitWidth) - 1;
  }
  return n;
}

// Puts the length together from its lowest byte up, so the host's byte order and the alignment of
// p do not matter. The caller must have checked that four bytes are there.
std::uint32_t ReadLength(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

// Each run starts with a varint whose low bit tells its kind and whose other bits give its length.
// Header 3 is one group of eight packed values; header 10 is one value repeated five times. When
// nCount is 0, no header is read and the result is 0.
std::size_t DecodeRleHybrid(const std::uint8_t *pData, std::size_t nSize,
                            int nBitWidth, std::size_t nCount,
                            std::vector<std::uint32_t> &out) {
  if (nBitWidth < 0 || nBitWidth > 32) {
    Refuse(fmt::format("a page is damaged: a bit width of {}", nBitWidth));
  }
  const std::uint8_t *p = pData;
  const std::uint8_t *const pEnd = pData + nSize;
  // A repeated value takes whole bytes: two for 9 bits, none for width 0, where the value is
  // simply 0.
  const std::size_t nValueBytes = static_cast<std::size_t>(nBitWidth + 7) / 8;
  std::size_t nLeft = nCount;
  while (nLeft > 0) {
    const std::uint64_t nHeader = ReadVarint(p, pEnd, "levels or indices");
    if ((nHeader & 1) != 0) {
      // Groups of eight bit-packed values; the last group may run past
      // the values wanted.
      const std::uint64_t nGroups = nHeader >> 1;
      const std::size_t nAvailable = static_cast<std::size_t>(pEnd - p);
      // Eight values of nBitWidth bits fill nBitWidth bytes, so a group is that long. Dividing the
      // bytes left avoids a product that could overflow on a huge group count.
      if (nBitWidth > 0 &&
          nGroups > nAvailable / static_cast<std::size_t>(nBitWidth)) {
        Short("levels or indices");
      }
      // More groups than values wanted surely cover them all, so the multiplication by 8 is done
      // only for small counts. With 5 values left and one group, 5 are taken.
      const std::size_t nValues =
          nGroups > nLeft ? nLeft
                          : std::min(nLeft, static_cast<std::size_t>(nGroups) * 8);
      if (nGroups == 0) {
        Refuse("a page is damaged: an empty run of its levels or indices");
      }
      for (std::size_t i = 0; i < nValues; ++i) {
        out.push_back(nBitWidth == 0 ? 0
                                     : static_cast<std::uint32_t>(
                                           Unpack(p, i, nBitWidth)));
      }
      // Steps over the whole groups, unused values of the last one included, because the next
      // header or section starts there.
      p += static_cast<std::size_t>(nGroups) * static_cast<std::size_t>(nBitWidth);
      nLeft -= nValues;
    } else {
      const std::uint64_t nRun = nHeader >> 1;
      if (nRun == 0) {
        Refuse("a page is damaged: an empty run of its levels or indices");
      }
      if (static_cast<std::size_t>(pEnd - p) < nValueBytes) {
        Short("levels or indices");
      }
      std::uint32_t nValue = 0;
      for (std::size_t b = 0; b < nValueBytes; ++b) {
        nValue |= static_cast<std::uint32_t>(p[b]) << (8 * b);
      }
      p += nValueBytes;
      const std::size_t nValues =
          nRun > nLeft ? nLeft : static_cast<std::size_t>(nRun);
      out.insert(out.end(), nValues, nValue);
      nLeft -= nValues;
    }
  }
  return static_cast<std::size_t>(p - pData);
}

// The header gives block size, miniblocks per block, value count and first value. Each block then
// has its smallest delta, one width byte per miniblock, and the packed excess over that delta.
// First value 7, smallest delta -2 and packed 0 and 3 give 7, 5, 6.
std::size_t DecodeDeltaBinaryPacked(const std::uint8_t *pData,
                                    std::size_t nSize, std::size_t nCount,
                                    bool b64, std::vector<std::int64_t> &out) {
  const char *const kWhat = "delta-encoded values";
  const std::uint8_t *p = pData;
  const std::uint8_t *const pEnd = pData + nSize;
  const std::uint64_t nBlockSize = ReadVarint(p, pEnd, kWhat);
  const std::uint64_t nMiniBlocks = ReadVarint(p, pEnd, kWhat);
  const std::uint64_t nTotal = ReadVarint(p, pEnd, kWhat);
  // Kept unsigned because the deltas may wrap around, which is defined only for unsigned
  // arithmetic.
  std::uint64_t nValue = static_cast<std::uint64_t>(ZigZag(ReadVarint(p, pEnd, kWhat)));
  // A miniblock of a multiple of 32 values ends on a whole byte at any width, which the division
  // by 8 below relies on. The upper limit on the block keeps the size products small.
  if (nBlockSize == 0 || nBlockSize % 128 != 0 || nBlockSize > (1u << 20) ||
      nMiniBlocks == 0 || nBlockSize % nMiniBlocks != 0 ||
      (nBlockSize / nMiniBlocks) % 32 != 0) {
    Refuse("a page is damaged: its delta encoding has a block of a size "
           "that makes no sense");
  }
  if (nTotal < nCount) {
    Short(kWhat);
  }
  const std::size_t nPerMini = static_cast<std::size_t>(nBlockSize / nMiniBlocks);
  // The running sum has 64 bits even for 32-bit columns. Its low half is what 32-bit arithmetic
  // would give, so cutting and sign-extending is enough: 2147483647 plus 1 comes out as
  // -2147483648.
  const auto wrap = [b64](std::uint64_t n) {
    return b64 ? static_cast<std::int64_t>(n)
               : static_cast<std::int64_t>(static_cast<std::int32_t>(
                     static_cast<std::uint32_t>(n)));
  };
  std::size_t nLeft = nCount;
  // The first value stands in the header and has no delta, so a page of one value has no block to
  // read.
  if (nLeft > 0) {
    out.push_back(wrap(nValue));
    --nLeft;
  }
  while (nLeft > 0) {
    const std::uint64_t nMinDelta = static_cast<std::uint64_t>(ZigZag(ReadVarint(p, pEnd, kWhat)));
    if (static_cast<std::uint64_t>(pEnd - p) < nMiniBlocks) {
      Short(kWhat);
    }
    const std::uint8_t *pWidths = p;
    p += nMiniBlocks;
    for (std::uint64_t m = 0; m < nMiniBlocks && nLeft > 0; ++m) {
      const int nWidth = pWidths[m];
      if (nWidth > (b64 ? 64 : 32)) {
        Refuse(fmt::format("a page is damaged: a delta bit width of {}", nWidth));
      }
      const std::size_t nBytes = nPerMini * static_cast<std::size_t>(nWidth) / 8;
      // A miniblock is padded to its full size; miniblocks after the last
      // value are left out (their widths may say anything).
      const std::size_t nValues = std::min(nLeft, nPerMini);
      // Five 3-bit values need 2 bytes, while a full miniblock of 32 takes 12. Only the 2 are
      // demanded, so a last miniblock without its padding is still read.
      const std::size_t nNeeded =
          (nValues * static_cast<std::size_t>(nWidth) + 7) / 8;
      if (static_cast<std::size_t>(pEnd - p) < nNeeded) {
        Short(kWhat);
      }
      for (std::size_t i = 0; i < nValues; ++i) {
        // Unpack reads no byte past the value's last: inside nNeeded.
        const std::uint64_t nPacked = nWidth == 0 ? 0 : Unpack(p, i, nWidth);
        nValue += nMinDelta + nPacked;
        out.push_back(wrap(nValue));
      }
      nLeft -= nValues;
      // Skips the padding as far as it is there, never past the end.
      p += std::min(nBytes, static_cast<std::size_t>(pEnd - p));
    }
  }
  return static_cast<std::size_t>(p - pData);
}

void DecodePlainByteArrays(const std::uint8_t *pData, std::size_t nSize,
                           std::size_t nCount, ByteArrays &out) {
  const std::uint8_t *p = pData;
  const std::uint8_t *const pEnd = pData + nSize;
  for (std::size_t i = 0; i < nCount; ++i) {
    if (pEnd - p < 4) {
      Short("byte arrays");
    }
    const std::uint32_t nLength = ReadLength(p);
    p += 4;
    // Compared with the bytes left rather than by adding to p, which could form a pointer beyond
    // the buffer.
    if (nLength > static_cast<std::size_t>(pEnd - p)) {
      Short("byte arrays");
    }
    out.Add(reinterpret_cast<const char *>(p), nLength);
    p += nLength;
  }
}

// All lengths come first, then all the bytes: "ab" and "cde" are stored as 2, 3 and "abcde". The
// lengths are signed 32-bit numbers, so a negative one has to be refused before the cast.
void DecodeDeltaLengthByteArrays(const std::uint8_t *pData, std::size_t nSize,
                                 std::size_t nCount, ByteArrays &out) {
  std::vector<std::int64_t> lengths;
  const std::size_t nRead =
      DecodeDeltaBinaryPacked(pData, nSize, nCount, false, lengths);
  const std::uint8_t *p = pData + nRead;
  const std::uint8_t *const pEnd = pData + nSize;
  for (std::int64_t nLength : lengths) {
    if (nLength < 0 || static_cast<std::uint64_t>(nLength) >
                           static_cast<std::uint64_t>(pEnd - p)) {
      Short("byte arrays");
    }
    out.Add(reinterpret_cast<const char *>(p), static_cast<std::size_t>(nLength));
    p += nLength;
  }
}

// Stores for each value how much of the one before it repeats, then the rest: "apple", "apply" are
// the prefixes 0, 4 and the suffixes "apple", "y". Both lists are decoded in full first and hold
// nCount entries each.
void DecodeDeltaByteArrays(const std::uint8_t *pData, std::size_t nSize,
                           std::size_t nCount, ByteArrays &out) {
  std::vector<std::int64_t> prefixes;
  const std::size_t nRead =
      DecodeDeltaBinaryPacked(pData, nSize, nCount, false, prefixes);
  ByteArrays suffixes;
  DecodeDeltaLengthByteArrays(pData + nRead, nSize - nRead, nCount, suffixes);
  std::string previous;
  for (std::size_t i = 0; i < nCount; ++i) {
    const std::int64_t nPrefix = prefixes[i];
    // The first value has nothing before it, so its prefix must be 0.
    if (nPrefix < 0 || static_cast<std::uint64_t>(nPrefix) > previous.size()) {
      Refuse("a page is damaged: a shared prefix longer than the text before");
    }
    // Cutting and appending turns the previous value into the current one in place, ready for the
    // next round.
    previous.resize(static_cast<std::size_t>(nPrefix));
    previous.append(suffixes.Data(i), suffixes.Length(i));
    out.Add(previous.data(), previous.size());
  }
}

void DecodeByteStreamSplit(const std::uint8_t *pData, std::size_t nSize,
                           std::size_t nCount, std::size_t nWidth,
                           std::string &out) {
  // A width of 0 is tested first so the division is valid. Passing this also means nCount * nWidth
  // is no more than nSize, so it cannot overflow.
  if (nWidth == 0 || nCount > nSize / nWidth) {
    Short("values");
  }
  // The page holds its values only: each stream is nSize / nWidth long.
  const std::size_t nStream = nSize / nWidth;
  const std::size_t nStart = out.size();
  out.resize(nStart + nCount * nWidth);
  // Byte b of every value lies in stream b. For two 4-byte values in 8 bytes the streams are 2
  // long, and value 1 is gathered from bytes 1, 3, 5 and 7.
  for (std::size_t i = 0; i < nCount; ++i) {
    for (std::size_t b = 0; b < nWidth; ++b) {
      out[nStart + i * nWidth + b] = static_cast<char>(pData[b * nStream + i]);
    }
  }
}

} // namespace parquet
} // namespace cli
} // namespace volprofile
