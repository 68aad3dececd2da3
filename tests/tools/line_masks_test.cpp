// The masks of a block of input: the vector version against the byte loop
// and both against the bytes themselves, with each splitting byte at every
// position of the block.
#include "line_masks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace volprofile {
namespace cli {
namespace {

// The masks the bytes of `block` ask for, written out.
LineMasks Expected(const std::string &block, char cDelimiter) {
  LineMasks masks;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (block[i] == cDelimiter) {
      masks.m_delimiters |= bit;
    }
    if (block[i] == '\n') {
      masks.m_lineEnds |= bit;
    }
    if (block[i] == '\r' || block[i] == '"') {
      masks.m_specials |= bit;
    }
  }
  return masks;
}

::testing::AssertionResult SameMasks(const LineMasks &a, const LineMasks &b) {
  if (a.m_delimiters == b.m_delimiters && a.m_lineEnds == b.m_lineEnds &&
      a.m_specials == b.m_specials) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << a.m_delimiters << "/" << a.m_lineEnds << "/"
         << a.m_specials << " vs " << b.m_delimiters << "/" << b.m_lineEnds
         << "/" << b.m_specials;
}

TEST(LineMasks, EachSplittingByteAtEveryPositionOfTheBlock) {
  // Bytes with the high bit set too: a signed compare must not take them
  // for anything.
  const std::string filler = "0123456789.-+ \t\x80\xff\xa0";
  for (char cDelimiter : {',', ';', '\t', '|'}) {
    for (char special : {cDelimiter, '\n', '\r', '"'}) {
      for (std::size_t at = 0; at < LineMasks::kBlockSize; ++at) {
        // The byte at `at`, and the same byte again at a second place, so
        // that two bits in one 16-byte part and across parts are seen.
        std::string block(LineMasks::kBlockSize, 'x');
        for (std::size_t i = 0; i < block.size(); ++i) {
          block[i] = filler[(i * 7 + at) % filler.size()];
        }
        block[at] = special;
        block[(at * 5 + 3) % LineMasks::kBlockSize] = special;
        // One byte of the block beyond its end, never read.
        const std::string buffer = block + cDelimiter;
        SCOPED_TRACE(::testing::Message()
                     << "byte " << static_cast<int>(special) << " at " << at);
        const LineMasks expected = Expected(block, cDelimiter);
        EXPECT_TRUE(
            SameMasks(LineMasksByByte(buffer.data(), cDelimiter), expected));
#if defined(__SSE2__)
        EXPECT_TRUE(
            SameMasks(LineMasksBySse2(buffer.data(), cDelimiter), expected));
#endif
        EXPECT_TRUE(
            SameMasks(FindLineMasks(buffer.data(), cDelimiter), expected));
      }
    }
  }
}

} // namespace
} // namespace cli
} // namespace volprofile
