/*
 * Checks how arrays of the library's record types are stored to and loaded from an archive: the
 * exact bytes, the round trip, and what is left after a failure. Each typed test runs against case
 * structs that supply an array type, an image size, sample elements and a comparable key per
 * element. Store turns an array into a byte string, and Load feeds bytes to an array and returns
 * what was raised as a value. Failure tests take a Snapshot of the target first and compare it
 * afterwards, so a load must either succeed fully or change nothing. Plain tests at the end pin
 * literal bytes, ignored fields, unsupported element types and write failures.
 */
#include "support/raises.h"

#include <volprofile/containers/array.h>
#include <volprofile/platform/archive.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>
#include <volprofile/records/vol_index.h>
#include <volprofile/volindex/vol_index_array.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

// Takes ints so that values such as 0xFF can be written in a braced list, where a signed char
// would reject them as narrowing.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Doubles are compared by their bits because == would call a NaN different from itself and would
// call 0.0 and -0.0 equal.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Copying the bytes allows a NaN with a chosen payload, which no arithmetic expression gives
// dependably.
double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Doubles whose bits a careless conversion would change.
const std::vector<double> &AwkwardDoubles() {
  static const std::vector<double> values = {
      0.0,
      -0.0,
      1.0,
      -2.5,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(),
      std::numeric_limits<double>::denorm_min(),
      FromBits(0x7FF8000000012345ull), // quiet NaN with a payload
      FromBits(0xFFF0000000000001ull), // negative signalling NaN
      FromBits(0x7FFFFFFFFFFFFFFFull),
  };
  return values;
}

// The limits cover the sign bit, and the last two values have four different bytes each, so a
// swapped or dropped byte shows.
const std::vector<int> &AwkwardInts() {
  static const std::vector<int> values = {
      0, 1, -1, INT_MAX, INT_MIN, 0x12345678, -0x789ABCDE};
  return values;
}

// Exposes what the tests compare beyond the elements: capacity and growth.
template <class Array> class Probe : public Array {
public:
  // The base class depends on the template parameter, so without this-> the compiler would not
  // look for the member there.
  int Capacity() const { return this->m_nCapacity; }
  int GrowBy() const { return this->m_nGrowBy; }
};

// One instantiation under test: its array, its image size, sample elements
// covering the extremes of every field, and each element's fields as
// comparable bits.
struct IntCase {
  using Element = int;
  using Array = Probe<CArray<int, int &>>;
  static constexpr const char *kName = "Int";
  // Bytes one element takes in the archive, which need not be its size in memory. The round trip
  // checks the total: 7 ints give 2 + 7 * 4 = 30 bytes, the first 2 being the count.
  static constexpr std::size_t kImageBytes = 4;
  static std::vector<int> Samples() { return AwkwardInts(); }
  // Different seeds give different values: 0 gives -5 and 1 gives 7914. The largest seed used,
  // 99999, gives 791892076, still within an int.
  static int Make(int i) { return i * 7919 - 5; }
  static auto Key(const int &v) { return std::make_tuple(v); }
};

// The 12 bytes of an image are a type word and the two fields, 4 bytes each.
struct NodeCase {
  using Element = CNode;
  using Array = Probe<CArray<CNode, CNode &>>;
  static constexpr const char *kName = "Node";
  static constexpr std::size_t kImageBytes = 12;
  static std::vector<CNode> Samples() {
    std::vector<CNode> nodes;
    const std::vector<int> &ints = AwkwardInts();
    for (std::size_t i = 0; i < ints.size(); ++i) {
      CNode node;
      node.m_nLeft = ints[i];
      // Pairs each value with its mirror in the list, so the first node holds 0 and the last
      // value. Both fields thus go through every sample value.
      node.m_nRight = ints[ints.size() - 1 - i];
      nodes.push_back(node);
    }
    return nodes;
  }
  static CNode Make(int i) {
    CNode node;
    node.m_nLeft = i;
    // Never equal to m_nLeft, so swapped fields are noticed: seed 5 gives 5 and -6.
    node.m_nRight = -i - 1;
    return node;
  }
  static auto Key(const CNode &n) {
    return std::make_tuple(n.m_nLeft, n.m_nRight);
  }
};

// The 32 bytes of an image are 8 of leading words, three ints, 4 reserved bytes and the 8 of the
// volume.
struct SessionCase {
  using Element = CSession;
  using Array = Probe<CArray<CSession, CSession &>>;
  static constexpr const char *kName = "Session";
  static constexpr std::size_t kImageBytes = 32;
  static std::vector<CSession> Samples() {
    std::vector<CSession> sessions;
    const std::vector<int> &ints = AwkwardInts();
    const std::vector<double> &doubles = AwkwardDoubles();
    for (std::size_t i = 0; i < doubles.size(); ++i) {
      // There are more doubles (12) than ints (7), so the int index wraps around. The offsets 0, 1
      // and 2 give the three int fields different values within one session.
      sessions.emplace_back(ints[i % ints.size()], ints[(i + 1) % ints.size()],
                            ints[(i + 2) % ints.size()], doubles[i]);
    }
    return sessions;
  }
  // The three ints always differ from each other, and a quarter of a small int is exact in a
  // double.
  static CSession Make(int i) { return CSession(i, i + 1, i - 1, i * 0.25); }
  static auto Key(const CSession &s) {
    return std::make_tuple(s.m_nPrice, s.m_nHigh, s.m_nLow, Bits(s.m_dVolume));
  }
};

// Shared by the plain array and CVolIndexArray, whose elements have the same 24-byte image: 8 of
// leading words, 8 of volume, 4 of index and 4 reserved.
template <class ArrayType> struct VolIndexCaseOf {
  using Element = CVolIndex;
  using Array = ArrayType;
  static constexpr std::size_t kImageBytes = 24;
  static std::vector<CVolIndex> Samples() {
    std::vector<CVolIndex> entries;
    const std::vector<int> &ints = AwkwardInts();
    const std::vector<double> &doubles = AwkwardDoubles();
    for (std::size_t i = 0; i < doubles.size(); ++i) {
      entries.emplace_back(ints[i % ints.size()], doubles[i]);
    }
    return entries;
  }
  static CVolIndex Make(int i) { return CVolIndex(i, -i * 0.5); }
  static auto Key(const CVolIndex &v) {
    // The volume goes in as bits, so the NaN and negative zero samples can be compared with ==.
    return std::make_tuple(Bits(v.m_dVolume), v.m_nIndex);
  }
};
struct VolIndexCase : VolIndexCaseOf<Probe<CArray<CVolIndex, CVolIndex>>> {
  static constexpr const char *kName = "VolIndex";
};
// Runs the same tests on the derived array, so anything it adds to the base must not disturb the
// archive format or the failure guarantees.
struct VolIndexArrayCase : VolIndexCaseOf<Probe<CVolIndexArray>> {
  static constexpr const char *kName = "VolIndexArray";
};

// Key returns auto, so its tuple type is taken from a call on a sample element.
template <class Case> using KeyOf = decltype(Case::Key(Case::Make(0)));

// Reduces an array to keys. The overload below does the same for a vector, so that loaded arrays
// and expected elements can be compared directly.
template <class Case>
std::vector<KeyOf<Case>> Keys(const typename Case::Array &a) {
  std::vector<KeyOf<Case>> keys;
  for (int i = 0; i < a.GetSize(); ++i) {
    keys.push_back(Case::Key(a[i]));
  }
  return keys;
}

template <class Case>
std::vector<KeyOf<Case>> Keys(const std::vector<typename Case::Element> &v) {
  std::vector<KeyOf<Case>> keys;
  for (const auto &element : v) {
    keys.push_back(Case::Key(element));
  }
  return keys;
}

template <class Array, class Element>
void Fill(Array &a, const std::vector<Element> &elements) {
  // Each element is copied into a named variable because several of the arrays take a non-const
  // reference in Add, which would not bind to an element of the const vector.
  for (Element element : elements) {
    a.Add(element);
  }
}

template <class Case>
std::vector<typename Case::Element> MakeAll(std::initializer_list<int> seeds) {
  std::vector<typename Case::Element> elements;
  for (int seed : seeds) {
    elements.push_back(Case::Make(seed));
  }
  return elements;
}

// The array is not const because Serialize serves both directions and may modify it. Closing the
// archive before taking the string makes sure that the bytes are those of a finished archive.
template <class Array> std::string Store(Array &a) {
  std::stringbuf buffer;
  CArchive ar(buffer, CArchive::store);
  // Through the virtual slot, as a host would reach it.
  static_cast<CObject &>(a).Serialize(ar);
  ar.Close();
  return buffer.str();
}

// Each call reads from the first byte of a fresh buffer, while the array keeps its state between
// calls. Tests can therefore aim several bad inputs at one target.
template <class Array> Raised Load(Array &a, const std::string &bytes) {
  std::stringbuf buffer(bytes);
  CArchive ar(buffer, CArchive::load);
  return RaisedBy([&] { static_cast<CObject &>(a).Serialize(ar); });
}

// Everything about an array that a failed load must leave as it was.
template <class Case> struct Snapshot {
  // The keys are copies, while the buffer is recorded only by its address. A load that moved equal
  // contents to another buffer would therefore still count as a change.
  explicit Snapshot(const typename Case::Array &a)
      : data(a.GetData()), size(a.GetSize()), capacity(a.Capacity()),
        growBy(a.GrowBy()), keys(Keys<Case>(a)) {}
  bool operator==(const Snapshot &o) const {
    return data == o.data && size == o.size && capacity == o.capacity &&
           growBy == o.growBy && keys == o.keys;
  }
  // Only compared, never read through, so it does no harm if the array has since released that
  // buffer.
  const void *data;
  int size, capacity, growBy;
  std::vector<KeyOf<Case>> keys;
};

template <class Case> class ArrayArchive : public testing::Test {};
using Cases = testing::Types<IntCase, NodeCase, SessionCase, VolIndexCase,
                             VolIndexArrayCase>;
struct CaseNames {
  template <class Case> static std::string GetName(int) { return Case::kName; }
};
TYPED_TEST_SUITE(ArrayArchive, Cases, CaseNames);

TYPED_TEST(ArrayArchive, RoundTripThroughMemoryKeepsEveryBit) {
  using Case = TypeParam;
  const std::vector<typename Case::Element> samples = Case::Samples();
  typename Case::Array stored;
  Fill(stored, samples);
  const std::string bytes = Store(stored);
  // The count takes 2 bytes here, followed by the images with nothing between them: 12 sessions
  // give 2 + 12 * 32 = 386.
  EXPECT_EQ(bytes.size(), 2 + samples.size() * Case::kImageBytes);

  typename Case::Array loaded;
  EXPECT_EQ(Load(loaded, bytes), NothingRaised());
  EXPECT_EQ(Keys<Case>(loaded), Keys<Case>(samples));
  // Stored again, the loaded array gives the very same bytes.
  EXPECT_EQ(Store(loaded), bytes);
}

TYPED_TEST(ArrayArchive, RoundTripThroughAFileAcrossManyChunks) {
  using Case = TypeParam;
  // Enough elements for several transfers and several buffer growths.
  std::vector<typename Case::Element> elements = Case::Samples();
  // More than 65535 elements also push the count out of its two-byte form into the longer one.
  for (int i = 0; i < 100000; ++i) {
    elements.push_back(Case::Make(i));
  }
  typename Case::Array stored;
  Fill(stored, elements);

  // The case name keeps the files of the different instantiations apart.
  const std::string path =
      testing::TempDir() + "array_archive_test_" + Case::kName + ".bin";
  {
    // The inner scope closes the file before it is opened again for reading. The archive is
    // declared after the file and so is destroyed first, while its buffer still exists.
    std::filebuf file;
    // Binary mode keeps platforms that translate line ends from altering bytes that happen to look
    // like one.
    ASSERT_NE(file.open(path, std::ios_base::out | std::ios_base::binary |
                                  std::ios_base::trunc),
              nullptr);
    CArchive ar(file, CArchive::store);
    stored.Serialize(ar);
    ar.Close();
  }
  typename Case::Array loaded;
  // Two elements are already there, so a load that appended instead of replacing would fail the
  // comparison.
  Fill(loaded, MakeAll<Case>({-1, -2}));
  {
    std::filebuf file;
    ASSERT_NE(file.open(path, std::ios_base::in | std::ios_base::binary),
              nullptr);
    CArchive ar(file, CArchive::load);
    EXPECT_EQ(RaisedBy([&] { loaded.Serialize(ar); }), NothingRaised());
    // Peeks at the next byte: the load must take exactly what was stored, so that whatever follows
    // in an archive can be read from the right place.
    EXPECT_EQ(file.sgetc(), std::char_traits<char>::eof())
        << "the load did not read the archive to its end";
  }
  std::remove(path.c_str());
  EXPECT_EQ(Keys<Case>(loaded), Keys<Case>(elements));
}

TYPED_TEST(ArrayArchive, LoadEndsWithTheSizeAndCapacityOfSetSize) {
  using Case = TypeParam;
  struct Start {
    const char *name;
    int size;
    int growBy;
    int count;
  };
  // The array's state before loading, and the stored count.
  const Start starts[] = {
      {"new array", 0, 0, 3},
      {"no buffer, growth increment larger than the count", 0, 50, 3},
      {"count within the capacity", 10, 0, 3},
      {"count equal to the size", 6, 0, 6},
      {"growth by the automatic increment", 100, 0, 105},
      {"growth to the count", 5, 0, 30},
      {"growth by a fixed increment", 5, 7, 9},
  };
  for (const Start &start : starts) {
    SCOPED_TRACE(start.name);
    std::vector<typename Case::Element> elements;
    for (int i = 0; i < start.count; ++i) {
      // Seeds from 1000 up never meet those of the elements loaded over (0 and below), so a
      // leftover element would show.
      elements.push_back(Case::Make(1000 + i));
    }
    typename Case::Array stored;
    Fill(stored, elements);
    const std::string bytes = Store(stored);

    typename Case::Array loaded;
    typename Case::Array sized;
    // Both arrays go through the same steps and so start with the same capacity. From there one is
    // loaded and the other resized.
    for (typename Case::Array *a : {&loaded, &sized}) {
      // Sets the growth increment while the array is still empty, so that the additions below
      // already grow by it.
      a->SetSize(0, start.growBy);
      for (int i = 0; i < start.size; ++i) {
        typename Case::Element element = Case::Make(-i);
        a->Add(element);
      }
    }
    // Serves as the model: -1 leaves the growth increment alone, and a load must end with the same
    // size, capacity and increment as this call.
    sized.SetSize(start.count, -1);

    EXPECT_EQ(Load(loaded, bytes), NothingRaised());
    EXPECT_EQ(Keys<Case>(loaded), Keys<Case>(elements));
    EXPECT_EQ(loaded.GetSize(), sized.GetSize());
    EXPECT_EQ(loaded.Capacity(), sized.Capacity());
    EXPECT_EQ(loaded.GrowBy(), sized.GrowBy());
  }
}

TYPED_TEST(ArrayArchive, EmptyArrayIsTheCountAloneAndEmptiesOnLoad) {
  using Case = TypeParam;
  typename Case::Array empty;
  const std::string bytes = Store(empty);
  EXPECT_EQ(bytes, Bytes({0x00, 0x00}));

  typename Case::Array loaded;
  // Gives the array a buffer and an increment of 9. Loading no elements must release the buffer
  // but keep the increment.
  loaded.SetSize(4, 9);
  EXPECT_EQ(Load(loaded, bytes), NothingRaised());
  EXPECT_EQ(loaded.GetSize(), 0);
  EXPECT_EQ(loaded.GetData(), nullptr);
  EXPECT_EQ(loaded.Capacity(), 0);
  EXPECT_EQ(loaded.GrowBy(), 9);
}

TYPED_TEST(ArrayArchive, EveryTruncationLeavesTheArrayAsItWas) {
  using Case = TypeParam;
  typename Case::Array stored;
  Fill(stored, MakeAll<Case>({1, 2, 3}));
  const std::string bytes = Store(stored);

  typename Case::Array target;
  // An increment other than the default lets the snapshot notice a load that resets it.
  target.SetSize(0, 5);
  Fill(target, MakeAll<Case>({-7, -8}));
  const Snapshot<Case> before(target);
  // Taken once the target is filled, so any rise after a failed load is a block that the load did
  // not give back.
  const long long blocksBefore = volprofile::GetAllocationCounters().liveBlocks;

  // Covers a cut inside the count (lengths 0 and 1), right between two images and within an image.
  // For ints the archive has 2 + 3 * 4 = 14 bytes, so the lengths run from 0 to 13.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Load(target, bytes.substr(0, length)),
              ArchiveError(CArchiveException::endOfFile));
    EXPECT_TRUE(Snapshot<Case>(target) == before);
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocksBefore);
  }
}

// Delivers its data, then fails the way a broken device does.
class FailingSource : public std::streambuf {
public:
  explicit FailingSource(std::string data) : m_data(std::move(data)) {}

protected:
  // A request for more than is left gets the rest as a short count, and only the next request
  // throws: with 3 bytes left, asking for 8 returns 3.
  std::streamsize xsgetn(char *s, std::streamsize n) override {
    // m_next grows by no more than what is left, so it stops exactly at the size and this test for
    // equality is enough.
    if (m_next == m_data.size()) {
      throw std::runtime_error("device error");
    }
    const auto left = static_cast<std::streamsize>(m_data.size() - m_next);
    const std::streamsize give = n < left ? n : left;
    m_data.copy(s, static_cast<std::size_t>(give), m_next);
    m_next += static_cast<std::size_t>(give);
    return give;
  }

private:
  std::string m_data;
  std::size_t m_next = 0;
};

TYPED_TEST(ArrayArchive, AStreamFailingInsideTheImagesLeavesTheArrayAsItWas) {
  using Case = TypeParam;
  std::vector<typename Case::Element> elements;
  // For sessions this makes 20000 * 32 = 640000 bytes of images.
  for (int i = 0; i < 20000; ++i) {
    elements.push_back(Case::Make(i));
  }
  typename Case::Array stored;
  Fill(stored, elements);
  const std::string bytes = Store(stored);

  typename Case::Array target;
  Fill(target, Case::Samples());
  const Snapshot<Case> before(target);
  // Cut in the last image, after several transfers and buffer growths.
  FailingSource source(bytes.substr(0, bytes.size() - 1));
  CArchive ar(source, CArchive::load);
  // The caller must see the archive's own end-of-file exception; the stream's runtime_error must
  // not come through in its place.
  EXPECT_EQ(RaisedBy([&] { target.Serialize(ar); }),
            ArchiveError(CArchiveException::endOfFile));
  EXPECT_TRUE(Snapshot<Case>(target) == before);
}

TYPED_TEST(ArrayArchive, ExhaustedMemoryWhileLoadingLeavesTheArrayAsItWas) {
  using Case = TypeParam;
  std::vector<typename Case::Element> elements;
  for (int i = 0; i < 20000; ++i) {
    elements.push_back(Case::Make(i));
  }
  typename Case::Array stored;
  Fill(stored, elements);
  const std::string bytes = Store(stored);

  typename Case::Array target;
  Fill(target, Case::Samples());
  const Snapshot<Case> before(target);
  const long long blocksBefore = volprofile::GetAllocationCounters().liveBlocks;
  // Fail each allocation of the load in turn, until the load needs no more.
  for (long long k = 0;; ++k) {
    SCOPED_TRACE(k);
    // With k of 0 the first allocation fails, with 1 the second, and so on. The target is the same
    // in each round, so every failed load must leave it fit for the next.
    volprofile::FailAllocationAfter(k);
    const Raised raised = Load(target, bytes);
    // Cleared before anything is checked, so that the checks themselves can't run into the planned
    // failure.
    volprofile::ClearAllocationFailure();
    if (raised == NothingRaised()) {
      // Success in the first round would mean that the load allocated nothing and no failure was
      // ever tried.
      EXPECT_GT(k, 0);
      break;
    }
    // Has to be an assertion that leaves the test: with some other error in every round, the loop
    // would have no end.
    ASSERT_EQ(raised, MemoryError());
    EXPECT_TRUE(Snapshot<Case>(target) == before);
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocksBefore);
  }
  // The round that ended the loop was a complete load, so the target now holds the stored
  // elements.
  EXPECT_EQ(Keys<Case>(target), Keys<Case>(elements));
}

TYPED_TEST(ArrayArchive, AClaimedCountFarBeyondTheDataAllocatesLittle) {
  using Case = TypeParam;
  // Claims 2^31 - 1 elements (tens of gigabytes), delivers a few bytes or one
  // megabyte.
  const std::string claim = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  struct Feed {
    std::size_t dataBytes;
    std::size_t allowedBytes;
  };
  // The limit follows the bytes delivered, not the count claimed: 10 bytes may cost less than 1
  // MiB, and 1 MiB less than 8 MiB.
  for (const Feed &c : {Feed{10, 1u << 20}, Feed{1u << 20, 8u << 20}}) {
    SCOPED_TRACE(c.dataBytes);
    typename Case::Array target;
    Fill(target, Case::Samples());
    const Snapshot<Case> before(target);

    // Restarts the peak after the target is filled. Subtracting the bytes live at this point
    // leaves only what the load itself took.
    volprofile::ResetAllocationPeak();
    const std::size_t liveBefore =
        volprofile::GetAllocationCounters().liveBytes;
    EXPECT_EQ(Load(target, claim + std::string(c.dataBytes, '\x01')),
              ArchiveError(CArchiveException::endOfFile));
    const std::size_t peak = volprofile::GetAllocationCounters().peakBytes;
    EXPECT_LT(peak - liveBefore, c.allowedBytes);
    EXPECT_TRUE(Snapshot<Case>(target) == before);
  }
}

TYPED_TEST(ArrayArchive, ACountOfTwoToThe31IsRefusedBeforeAnythingChanges) {
  using Case = TypeParam;
  typename Case::Array target;
  Fill(target, Case::Samples());
  const Snapshot<Case> before(target);
  // The first count is 2^31 in the four-byte form, the second 2^32 - 1 in the eight-byte form that
  // follows a four-byte field of all ones. Converted to int they would turn negative.
  for (const std::string &count :
       {Bytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
               0x00, 0x00, 0x00})}) {
    // The 64 bytes after the count make sure that data is there to read, so the refusal must come
    // from the count and not from the end of the archive.
    EXPECT_EQ(Load(target, count + std::string(64, '\0')), InvalidArgError());
    EXPECT_TRUE(Snapshot<Case>(target) == before);
  }
}

TEST(ArrayArchiveImages, MatchTheDocumentedBytes) {
  CArray<int, int &> ints;
  // Named variables are needed because this array's Add takes a non-const reference.
  int one = 1;
  int minusOne = -1;
  ints.Add(one);
  ints.Add(minusOne);
  EXPECT_EQ(Store(ints), Bytes({0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                0xFF, 0xFF}));

  CVolIndexArray entries;
  entries.Add(CVolIndex(7, 2.5));
  EXPECT_EQ(Store(entries),
            Bytes({0x01, 0x00,                                        // count
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // words
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40,    // 2.5
                   0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})); // 7

  CArray<CSession, CSession &> sessions;
  CSession session(100, 105, 95, 1.0);
  sessions.Add(session);
  // The four zero bytes after 95 are reserved space, which puts the volume 24 bytes into the
  // image.
  EXPECT_EQ(Store(sessions),
            Bytes({0x01, 0x00,                                        // count
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // words
                   0x64, 0x00, 0x00, 0x00, 0x69, 0x00, 0x00, 0x00,    // 100 105
                   0x5F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // 95
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F})); // 1.0

  CArray<CNode, CNode &> nodes;
  CNode node;
  // Only the right link is set. The expected bytes therefore also pin the default of the left one,
  // -1, stored as four 0xFF bytes after the type word.
  node.m_nRight = 3;
  nodes.Add(node);
  EXPECT_EQ(Store(nodes), Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}));
}

TEST(ArrayArchiveImages, TypeWordAndReservedBytesAreIgnoredOnLoading) {
  // A recognisable nonzero pattern for every field that loading must skip; zeros there would prove
  // nothing.
  const std::string junk = Bytes({0xEF, 0xBE, 0xAD, 0xDE});
  // One 32-byte image: 8 bytes of junk, the ints 100, 105 and 95, 4 more of junk, then 1.0.
  const std::string session = junk + junk + Bytes({0x64, 0, 0, 0}) +
                              Bytes({0x69, 0, 0, 0}) + Bytes({0x5F, 0, 0, 0}) +
                              junk + Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  CArray<CSession, CSession &> sessions;
  ASSERT_EQ(Load(sessions, Bytes({0x01, 0x00}) + session), NothingRaised());
  ASSERT_EQ(sessions.GetSize(), 1);
  // The element is a CSession of this process, whatever the type word held.
  const CSession &loadedSession = sessions[0];
  EXPECT_EQ(typeid(loadedSession), typeid(CSession));
  EXPECT_EQ(sessions[0].m_nPrice, 100);
  EXPECT_EQ(sessions[0].m_nHigh, 105);
  EXPECT_EQ(sessions[0].m_nLow, 95);
  EXPECT_EQ(sessions[0].m_dVolume, 1.0);
  // Skips the 2 bytes of the count and looks at the leading words, which are stored as zeros
  // again: the junk was not carried into the element.
  EXPECT_EQ(Store(sessions).substr(2, 8), std::string(8, '\0'));

  // One 24-byte image, with junk in the first 8 and the last 4 bytes around 2.5 and 7.
  const std::string entry = junk + junk +
                            Bytes({0, 0, 0, 0, 0, 0, 0x04, 0x40}) +
                            Bytes({0x07, 0, 0, 0}) + junk;
  CVolIndexArray entries;
  ASSERT_EQ(Load(entries, Bytes({0x01, 0x00}) + entry), NothingRaised());
  ASSERT_EQ(entries.GetSize(), 1);
  const CVolIndex &loadedEntry = entries[0];
  EXPECT_EQ(typeid(loadedEntry), typeid(CVolIndex));
  EXPECT_EQ(entries[0].m_dVolume, 2.5);
  EXPECT_EQ(entries[0].m_nIndex, 7);

  CArray<CNode, CNode &> nodes;
  ASSERT_EQ(Load(nodes, Bytes({0x01, 0x00}) + junk +
                            Bytes({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0})),
            NothingRaised());
  ASSERT_EQ(nodes.GetSize(), 1);
  const CNode &loadedNode = nodes[0];
  EXPECT_EQ(typeid(loadedNode), typeid(CNode));
  EXPECT_EQ(nodes[0].m_nLeft, -1);
  EXPECT_EQ(nodes[0].m_nRight, 3);
}

TEST(ArrayArchiveVolumeIndex, LoadingKeepsTheSearchStartAndStoringLeavesItOut) {
  CVolIndexArray stored;
  stored.Add(CVolIndex(0, 1.0));
  stored.Add(CVolIndex(1, 2.0));
  // Set on this array only. The plain copy has no such member, so equal bytes show that the value
  // is not in the archive.
  stored.m_nDataStartIdx = 1;
  CArray<CVolIndex, CVolIndex> plain;
  plain.Copy(stored);
  EXPECT_EQ(Store(stored), Store(plain));

  CVolIndexArray loaded;
  // Larger than the 2 elements about to be loaded: loading neither resets the value nor fits it to
  // the new size.
  loaded.m_nDataStartIdx = 5;
  ASSERT_EQ(Load(loaded, Store(stored)), NothingRaised());
  EXPECT_EQ(loaded.GetSize(), 2);
  EXPECT_EQ(loaded.m_nDataStartIdx, 5);
}

// An element type of the host's own, with no archive image.
struct HostPoint {
  int x = 0;
};

TEST(ArrayArchiveHostType, IsRefusedWithoutTouchingTheArchive) {
  CArray<HostPoint, HostPoint &> points;
  HostPoint point;
  points.Add(point);

  std::stringbuf out;
  CArchive storing(out, CArchive::store);
  EXPECT_EQ(RaisedBy([&] { points.Serialize(storing); }),
            ArchiveError(CArchiveException::badClass));
  // Not even the count may be written before the element type is refused.
  EXPECT_EQ(out.str(), "");

  // A well-formed archive of one 4-byte element, so the refusal can only be due to the type.
  std::stringbuf in(Bytes({0x01, 0x00, 0x05, 0x00, 0x00, 0x00}));
  CArchive loading(in, CArchive::load);
  EXPECT_EQ(RaisedBy([&] { points.Serialize(loading); }),
            ArchiveError(CArchiveException::badClass));
  // All 6 bytes are still waiting, so the archive remains readable from where it stood.
  EXPECT_EQ(in.in_avail(), 6);
  EXPECT_EQ(points.GetSize(), 1);
}

// Takes a few bytes, then refuses more.
class FullSink : public std::streambuf {
public:
  explicit FullSink(std::size_t capacity) : m_capacity(capacity) {}
  std::size_t taken() const { return m_taken; }

protected:
  // Accepts what fits and reports a short count, which is how a stream buffer signals a full
  // device: with 100 bytes of room, a write of 320 returns 100. The data itself is dropped.
  std::streamsize xsputn(const char *, std::streamsize n) override {
    const auto room = static_cast<std::streamsize>(m_capacity - m_taken);
    const std::streamsize take = n < room ? n : room;
    m_taken += static_cast<std::size_t>(take);
    return take;
  }
  // Refuses single characters too, so no byte gets in past the count kept by xsputn.
  int_type overflow(int_type) override { return traits_type::eof(); }

private:
  std::size_t m_capacity;
  std::size_t m_taken = 0;
};

TEST(ArrayArchiveStoring, FailuresAreRaisedNotDropped) {
  CArray<CSession, CSession &> sessions;
  for (int i = 0; i < 10; ++i) {
    CSession s(i, 1.0);
    sessions.Add(s);
  }
  // Ten sessions need 2 + 10 * 32 = 322 bytes. This sink has room for the count and three whole
  // images, so the failure comes partway through.
  FullSink sink(100);
  CArchive ar(sink, CArchive::store);
  EXPECT_EQ(RaisedBy([&] { sessions.Serialize(ar); }),
            ArchiveError(CArchiveException::genericException));

  // Memory for the conversion is had before anything is written.
  FullSink roomy(1000);
  CArchive roomyArchive(roomy, CArchive::store);
  // Makes the very first allocation fail. The sink could hold all 322 bytes, so memory is the only
  // thing that can run out.
  volprofile::FailAllocationAfter(0);
  EXPECT_EQ(RaisedBy([&] { sessions.Serialize(roomyArchive); }), MemoryError());
  volprofile::ClearAllocationFailure();
  // Zero bytes taken means that not even the count went out, so no partial archive is left behind.
  EXPECT_EQ(roomy.taken(), 0u);
}

} // namespace
