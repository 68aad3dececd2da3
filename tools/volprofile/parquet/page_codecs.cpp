/*
 * Turns the compressed bytes of one Parquet page into raw bytes, choosing the library by the codec
 * number. A caller can ask first whether a codec is read at all; decompression refuses an unread
 * one by itself as well. Each path writes into a buffer the caller owns and accepts the page only
 * when the output fills that buffer exactly. Failures leave as exceptions, so a normal return
 * means nOut bytes were written.
 */
#include "page_codecs.h"

#include "parquet_error.h"
#include "parquet_metadata.h"

#include <brotli/decode.h>
#include <fmt/format.h>
#include <lz4.h>
#include <snappy-c.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <cstring>

namespace volprofile {
namespace cli {
namespace parquet {

namespace {

[[noreturn]] void Damaged(std::int32_t nCodec, const char *why) {
  Refuse(fmt::format("a {}-compressed page is damaged: {}", CodecName(nCodec),
                     why));
}

// The loop inflates member after member into one buffer, with avail_in and avail_out carrying the
// position from one to the next.
void Gunzip(const std::uint8_t *pData, std::size_t nSize, std::uint8_t *pOut,
            std::size_t nOut) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  // 15 + 32: a gzip or zlib header, found from the data.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) {
    throw std::bad_alloc();
  }
  stream.next_in = const_cast<Bytef *>(pData);
  stream.avail_in = static_cast<uInt>(nSize);
  stream.next_out = pOut;
  stream.avail_out = static_cast<uInt>(nOut);
  int nResult = Z_OK;
  while (nResult == Z_OK) {
    nResult = inflate(&stream, Z_FINISH);
    // Concatenated members (some writers make one a block) go on.
    if (nResult == Z_STREAM_END && stream.avail_in > 0 &&
        stream.avail_out > 0) {
      // inflateReset keeps next_in and next_out, so the next member's output lands right behind
      // the last one's. It returns Z_OK, which keeps the loop going.
      nResult = inflateReset(&stream);
    }
    if (nResult == Z_BUF_ERROR && stream.avail_out == 0) {
      break;
    }
  }
  // avail_out counts down from nOut, so the difference is what all members wrote together: 100
  // asked for and 30 left over means 70 written.
  const std::size_t nWritten = nOut - stream.avail_out;
  // The stream is freed before anything below can throw; an earlier throw would leak zlib's state.
  inflateEnd(&stream);
  if (nResult == Z_MEM_ERROR) {
    throw std::bad_alloc();
  }
  if ((nResult != Z_STREAM_END && nResult != Z_BUF_ERROR) || nWritten != nOut) {
    Damaged(2, "it does not inflate to its size");
  }
}

} // namespace

bool CodecSupported(std::int32_t nCodec) {
  switch (static_cast<Codec>(nCodec)) {
  case Codec::kUncompressed:
  case Codec::kSnappy:
  case Codec::kGzip:
  case Codec::kBrotli:
  case Codec::kZstd:
  case Codec::kLz4Raw:
    return true;
  default:
    return false;
  }
}

void DecompressPage(std::int32_t nCodec, const std::uint8_t *pData,
                    std::size_t nSize, std::uint8_t *pOut, std::size_t nOut) {
  // Checked before the switch because the sizes are narrowed further down: to zlib's uInt in
  // Gunzip, and to LZ4's int for the output.
  if (nSize > UINT_MAX || nOut > INT_MAX) {
    Refuse("a page is larger than 2 GiB");
  }
  switch (static_cast<Codec>(nCodec)) {
  case Codec::kUncompressed:
    if (nSize != nOut) {
      Refuse("an uncompressed page's sizes differ");
    }
    // memcpy must not be given a null pointer even for no bytes, so an empty page skips it.
    if (nOut > 0) {
      std::memcpy(pOut, pData, nOut);
    }
    return;
  case Codec::kSnappy: {
    std::size_t nLength = 0;
    // Snappy data starts with its own uncompressed length. It has to equal nOut before a byte is
    // written, and nLength then serves as the output capacity below.
    if (snappy_uncompressed_length(reinterpret_cast<const char *>(pData),
                                   nSize, &nLength) != SNAPPY_OK ||
        nLength != nOut) {
      Damaged(nCodec, "it does not state its page's size");
    }
    if (snappy_uncompress(reinterpret_cast<const char *>(pData), nSize,
                          reinterpret_cast<char *>(pOut),
                          &nLength) != SNAPPY_OK ||
        nLength != nOut) {
      Damaged(nCodec, "it does not decompress to its size");
    }
    return;
  }
  case Codec::kGzip:
    Gunzip(pData, nSize, pOut, nOut);
    return;
  case Codec::kBrotli: {
    // Goes in as the room at pOut and comes back as the bytes written.
    std::size_t nLength = nOut;
    if (BrotliDecoderDecompress(nSize, pData, &nLength, pOut) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        nLength != nOut) {
      Damaged(nCodec, "it does not decompress to its size");
    }
    return;
  }
  case Codec::kZstd: {
    const std::size_t nLength = ZSTD_decompress(pOut, nOut, pData, nSize);
    // ZSTD_decompress returns a size or an error code in the same size_t, so both tests are
    // needed.
    if (ZSTD_isError(nLength) || nLength != nOut) {
      Damaged(nCodec, "it does not decompress to its size");
    }
    return;
  }
  case Codec::kLz4Raw: {
    const int nLength = LZ4_decompress_safe(
        reinterpret_cast<const char *>(pData), reinterpret_cast<char *>(pOut),
        static_cast<int>(nSize), static_cast<int>(nOut));
    // A negative result is an error; it is tested before the cast, which would make it a huge
    // size.
    if (nLength < 0 || static_cast<std::size_t>(nLength) != nOut) {
      Damaged(nCodec, "it does not decompress to its size");
    }
    return;
  }
  default:
    break;
  }
  Refuse(fmt::format("compression {} is not supported", CodecName(nCodec)));
}

} // namespace parquet
} // namespace cli
} // namespace volprofile
