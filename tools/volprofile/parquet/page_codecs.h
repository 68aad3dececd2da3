#ifndef VOLPROFILE_TOOLS_PARQUET_PAGE_CODECS_H
#define VOLPROFILE_TOOLS_PARQUET_PAGE_CODECS_H

#include <cstddef>
#include <cstdint>

namespace volprofile {
namespace cli {
namespace parquet {

// Whether pages compressed with this codec (a number of the format) are read:
// UNCOMPRESSED, SNAPPY, GZIP, BROTLI, ZSTD and LZ4_RAW.
bool CodecSupported(std::int32_t nCodec);

// Decompresses nSize bytes of one page compressed with nCodec into exactly
// nOut bytes at pOut (the size its header gives). Throws ParquetError when
// the codec is not supported ("compression X is not supported"), the data
// is damaged, or it does not come to exactly nOut bytes.
void DecompressPage(std::int32_t nCodec, const std::uint8_t *pData,
                    std::size_t nSize, std::uint8_t *pOut, std::size_t nOut);

} // namespace parquet
} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_PARQUET_PAGE_CODECS_H
