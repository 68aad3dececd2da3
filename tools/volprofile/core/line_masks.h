#ifndef VOLPROFILE_TOOLS_CORE_LINE_MASKS_H
#define VOLPROFILE_TOOLS_CORE_LINE_MASKS_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace volprofile {
namespace cli {

// Where the bytes that split rows are in a block of 64 input bytes: bit i
// stands for the block's byte i. Found for a block at once, so that a row's
// fields and its line's end come from its bits, not from a test per byte.
struct LineMasks {
  static constexpr std::size_t kBlockSize = 64;
  std::uint64_t m_delimiters = 0; // the delimiter
  std::uint64_t m_lineEnds = 0;   // '\n'
  std::uint64_t m_specials = 0;   // '\r' and '"': rows the splitter leaves
};

// A byte at a time: the masks on any machine, and what the vector one is
// tested against.
inline LineMasks LineMasksByByte(const char *p, char cDelimiter) {
  LineMasks masks;
  for (std::size_t i = 0; i < LineMasks::kBlockSize; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    masks.m_delimiters |= p[i] == cDelimiter ? bit : 0;
    masks.m_lineEnds |= p[i] == '\n' ? bit : 0;
    masks.m_specials |= p[i] == '\r' || p[i] == '"' ? bit : 0;
  }
  return masks;
}

#if defined(__SSE2__)
// Sixteen bytes at a time in vector registers (SSE2 is part of every
// x86-64 processor).
inline LineMasks LineMasksBySse2(const char *p, char cDelimiter) {
  const __m128i delimiters = _mm_set1_epi8(cDelimiter);
  const __m128i lineEnds = _mm_set1_epi8('\n');
  const __m128i returns = _mm_set1_epi8('\r');
  const __m128i quotes = _mm_set1_epi8('"');
  LineMasks masks;
  for (std::size_t i = 0; i < LineMasks::kBlockSize; i += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const auto bits = [&](__m128i match) {
      return static_cast<std::uint64_t>(
                 static_cast<std::uint32_t>(_mm_movemask_epi8(match)))
             << i;
    };
    masks.m_delimiters |= bits(_mm_cmpeq_epi8(bytes, delimiters));
    masks.m_lineEnds |= bits(_mm_cmpeq_epi8(bytes, lineEnds));
    masks.m_specials |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, returns),
                                          _mm_cmpeq_epi8(bytes, quotes)));
  }
  return masks;
}
#endif

// The masks of the 64 bytes from p (all of them readable).
inline LineMasks FindLineMasks(const char *p, char cDelimiter) {
#if defined(__SSE2__)
  return LineMasksBySse2(p, cDelimiter);
#else
  return LineMasksByByte(p, cDelimiter);
#endif
}

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_LINE_MASKS_H
