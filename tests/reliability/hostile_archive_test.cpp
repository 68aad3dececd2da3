// Archives that lie: claimed counts around and far beyond the data, every
// truncation of a valid archive and every single-bit flip of its count. Each
// must either load exactly what it holds or raise a clear error with the
// array left as it was, and loading may never allocate more than a small
// multiple of the bytes actually given.
#include "support/array_state.h"
#include "support/elements.h"

#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace reliability {
namespace {

// What loading one archive must end in: so many elements loaded, or an
// exception of a kind (with the archive cause for the archive exception).
struct Ending {
  enum Kind { kLoaded, kInvalidArgument, kArchive, kMemory, kOther } kind;
  int value; // elements loaded, or the archive cause

  bool operator==(const Ending &o) const {
    return kind == o.kind && value == o.value;
  }
};

std::ostream &operator<<(std::ostream &out, const Ending &ending) {
  static const char *const kNames[] = {"loaded", "invalid argument",
                                       "archive exception", "memory exception",
                                       "other exception"};
  return out << kNames[ending.kind] << " " << ending.value;
}

Ending Loaded(int count) { return {Ending::kLoaded, count}; }
Ending ArchiveError(int cause) { return {Ending::kArchive, cause}; }
const Ending kInvalid{Ending::kInvalidArgument, 0};

std::string LittleEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return out;
}

// The three forms of a count: 16 bits; the marker and 32 bits; both markers
// and 64 bits. The longer forms may carry any value, also a small one.
std::string Count16(std::uint64_t count) { return LittleEndian(count, 2); }
std::string Count32(std::uint64_t count) {
  return LittleEndian(0xFFFF, 2) + LittleEndian(count, 4);
}
std::string Count64(std::uint64_t count) {
  return LittleEndian(0xFFFF, 2) + LittleEndian(0xFFFFFFFF, 4) +
         LittleEndian(count, 8);
}

template <class Array> std::string Store(Array &array) {
  std::stringbuf buffer;
  CArchive ar(buffer, CArchive::store);
  static_cast<CObject &>(array).Serialize(ar);
  ar.Close();
  return buffer.str();
}

template <class Kind> class HostileArchive : public ::testing::Test {
protected:
  using Array = typename Kind::Array;
  using Type = typename Kind::Type;
  static constexpr int kElements = 5;

  HostileArchive() {
    Fill(m_source, kElements, 20);
    m_archive = Store(m_source);
    // The count 5 takes the two bytes of the short form.
    m_images = m_archive.substr(2);
  }

  // Loads `bytes` into an array that holds other elements, checks the
  // outcome against `expected` and returns it. (What such a load costs
  // beside an honest one is bench_archive's archive_load_claimed.)
  Ending LoadAndCheck(const std::string &bytes, const Ending &expected) {
    Array target;
    Fill(target, 3, 70);
    const ObjectState before = {StateOf("target", target)};
    const std::size_t liveBefore =
        volprofile::GetAllocationCounters().liveBytes;
    volprofile::ResetAllocationPeak();

    Ending ending{Ending::kLoaded, 0};
    {
      std::stringbuf buffer(bytes);
      CArchive ar(buffer, CArchive::load);
      try {
        static_cast<CObject &>(target).Serialize(ar);
        ending = Loaded(target.GetSize());
      } catch (CException *e) {
        if (auto *archive = dynamic_cast<CArchiveException *>(e)) {
          ending = ArchiveError(archive->m_cause);
        } else if (dynamic_cast<CInvalidArgException *>(e) != nullptr) {
          ending = kInvalid;
        } else if (dynamic_cast<CMemoryException *>(e) != nullptr) {
          ending = {Ending::kMemory, 0};
        } else {
          ending = {Ending::kOther, 0};
        }
        e->Delete();
      }
    }
    const std::size_t grown =
        volprofile::GetAllocationCounters().peakBytes - liveBefore;
    EXPECT_LE(grown, 4 * bytes.size() + 1024)
        << "loading " << bytes.size() << " bytes allocated " << grown;
    EXPECT_EQ(ending, expected);
    if (ending.kind == Ending::kLoaded) {
      EXPECT_EQ(target.GetSize(), ending.value);
      for (int i = 0; i < target.GetSize() && i < kElements; ++i) {
        const ArrayState got = StateOf("got", target);
        const ArrayState want = StateOf("want", m_source);
        EXPECT_EQ(std::string(got.bytes.begin() + i * sizeof(Type),
                              got.bytes.begin() + (i + 1) * sizeof(Type)),
                  std::string(want.bytes.begin() + i * sizeof(Type),
                              want.bytes.begin() + (i + 1) * sizeof(Type)))
            << "element " << i;
      }
    } else {
      EXPECT_EQ(ObjectState{StateOf("target", target)}, before)
          << "a refused archive changed the array";
    }
    return ending;
  }

  Array m_source;
  std::string m_archive;
  std::string m_images;
};

template <class Kind> constexpr int HostileArchive<Kind>::kElements;

using Kinds = ::testing::Types<IntArrayKind, SessionArrayKind, NodeArrayKind,
                               VolIndexArrayKind>;
struct KindNames {
  template <class Kind> static std::string GetName(int) { return Kind::Name(); }
};
TYPED_TEST_SUITE(HostileArchive, Kinds, KindNames);

TYPED_TEST(HostileArchive, ClaimedCountsLoadExactlyOrAreRefused) {
  const int n = TestFixture::kElements;
  const int eof = CArchiveException::endOfFile;
  struct Claim {
    const char *what;
    std::string count;
    Ending expected;
  };
  const Claim claims[] = {
      {"0", Count16(0), Loaded(0)},
      {"1", Count16(1), Loaded(1)},
      {"n - 1", Count16(n - 1), Loaded(n - 1)},
      {"n", Count16(n), Loaded(n)},
      {"n + 1", Count16(n + 1), ArchiveError(eof)},
      {"0xFFFE, the largest short form", Count16(0xFFFE), ArchiveError(eof)},
      {"n in the 32-bit form", Count32(n), Loaded(n)},
      {"2^31 - 1", Count32(0x7FFFFFFF), ArchiveError(eof)},
      {"2^31", Count32(0x80000000u), kInvalid},
      {"2^32 - 2, the largest 32-bit form", Count32(0xFFFFFFFEu), kInvalid},
      {"2^32 - 1", Count64(0xFFFFFFFFu), kInvalid},
      {"n in the 64-bit form", Count64(n), Loaded(n)},
      {"0 in the 64-bit form", Count64(0), Loaded(0)},
      {"2^31 - 1 in the 64-bit form", Count64(0x7FFFFFFF), ArchiveError(eof)},
      {"2^32 in the 64-bit form", Count64(0x100000000ull),
       ArchiveError(CArchiveException::badIndex)},
      {"2^64 - 1 in the 64-bit form", Count64(~0ull),
       ArchiveError(CArchiveException::badIndex)},
  };
  for (const Claim &claim : claims) {
    SCOPED_TRACE(claim.what);
    this->LoadAndCheck(claim.count + this->m_images, claim.expected);
  }
}

TYPED_TEST(HostileArchive, EveryTruncationIsAnEndOfFile) {
  const std::string &archive = this->m_archive;
  for (std::size_t length = 0; length < archive.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    this->LoadAndCheck(archive.substr(0, length),
                       ArchiveError(CArchiveException::endOfFile));
  }
  this->LoadAndCheck(archive, Loaded(TestFixture::kElements));
}

TYPED_TEST(HostileArchive, EverySingleBitFlipOfTheCount) {
  const int n = TestFixture::kElements;
  // The short form as stored, and the same count in the 32-bit form: a flip
  // either leaves a count that the images cover, or one beyond them, or
  // turns the form into another one.
  for (const std::string &count : {Count16(n), Count32(n)}) {
    for (std::size_t bit = 0; bit < 8 * count.size(); ++bit) {
      std::string flipped = count;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
      SCOPED_TRACE("count " + std::to_string(count.size()) + " bytes, bit " +
                   std::to_string(bit));
      std::uint64_t claimed = 0;
      std::size_t countBytes = 2;
      const std::uint64_t first =
          static_cast<unsigned char>(flipped[0]) |
          static_cast<std::uint64_t>(static_cast<unsigned char>(flipped[1]))
              << 8;
      if (first != 0xFFFF) {
        claimed = first;
      } else {
        countBytes = 6;
        for (int i = 0; i < 4; ++i) {
          claimed |= static_cast<std::uint64_t>(
                         static_cast<unsigned char>(flipped[2 + i]))
                     << (8 * i);
        }
      }
      // The bytes after the count: the images, as the flipped count reads
      // them, for a short-form count cut out of a 32-bit one.
      const std::string rest = flipped.substr(countBytes) + this->m_images;
      const std::size_t imageBytes =
          this->m_images.size() / static_cast<std::size_t>(n);
      Ending expected = ArchiveError(CArchiveException::endOfFile);
      if (claimed > 0x7FFFFFFFu) {
        expected = kInvalid;
      } else if (claimed * imageBytes <= rest.size()) {
        expected = Loaded(static_cast<int>(claimed));
      }
      const Ending ending =
          this->LoadAndCheck(flipped + this->m_images, expected);
      (void)ending;
    }
  }
}

} // namespace
} // namespace reliability
