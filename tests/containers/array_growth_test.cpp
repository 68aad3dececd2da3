// How the array's buffer grows and shrinks: the capacity sequence, SetSize,
// and sizes whose bytes cannot be represented.
#include "array_test_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <climits>
#include <cstddef>
#include <vector>

namespace arraytest {
namespace {

// Pins down the capacity the array picks whenever a request outgrows its buffer. The typed tests
// drive Add and SetSize and read Capacity and GrowBy after each step, covering the automatic step,
// a fixed increment, shrinking and release at size zero. The byte-size tests then check that a
// slot count whose bytes overflow size_t raises CMemoryException before any allocation and leaves
// the array as it was.
template <class Inst> using ArrayGrowth = ArrayTest<Inst>;
TYPED_TEST_SUITE(ArrayGrowth, AllInstantiations, InstantiationNames);

TYPED_TEST(ArrayGrowth, SingleAddsFollowTheCapacitySequence) {
  typename TestFixture::Array array;
  std::vector<int> capacities;
  int lastCapacity = 0;
  for (int i = 0; i < 102; ++i) {
    auto element = TestFixture::Make(i);
    array.Add(element);
    if (array.Capacity() != lastCapacity) {
      lastCapacity = array.Capacity();
      capacities.push_back(lastCapacity);
    }
  }
  // The first buffer holds just the one element. After that the step is size / 8 but at least 4:
  // 37 / 8 = 4 gives 41, 41 / 8 = 5 gives 46, and 91 / 8 = 11 gives 102, which the last Add fills
  // exactly.
  const std::vector<int> expected = {1,  5,  9,  13, 17, 21, 25, 29, 33, 37,
                                     41, 46, 51, 57, 64, 72, 81, 91, 102};
  EXPECT_EQ(capacities, expected);

  // 46 arrives with the 42nd element.
  typename TestFixture::Array counted;
  for (int i = 0; i < 42; ++i) {
    auto element = TestFixture::Make(i);
    counted.Add(element);
    if (i == 40) {
      EXPECT_EQ(counted.Capacity(), 41);
    }
  }
  EXPECT_EQ(counted.Capacity(), 46);

  // The contents came through every relocation.
  for (int i = 0; i < 102; ++i) {
    ASSERT_EQ(TestFixture::E::Describe(array[i]),
              TestFixture::E::Describe(TestFixture::Make(i)))
        << i;
  }
}

TEST(ArrayGrowthLarge, GrowthAddsAnEighthUpTo1024Slots) {
  TestArray<CSession, CSession &> array;
  CSession level(1, 1.0);
  int lastCapacity = 0;
  int growthsFrom8192 = 0;
  for (int i = 0; i < 16000; ++i) {
    const int sizeBefore = array.GetSize();
    array.Add(level);
    if (array.Capacity() != lastCapacity) {
      // Add grows only a full buffer, so sizeBefore is also the old capacity here. From 8192 on,
      // an eighth would be 1024 or more, and the step stays at 1024.
      if (sizeBefore >= 8192) {
        EXPECT_EQ(array.Capacity() - lastCapacity, 1024) << sizeBefore;
        ++growthsFrom8192;
      } else if (sizeBefore >= 32) {
        EXPECT_EQ(array.Capacity() - lastCapacity, sizeBefore / 8)
            << sizeBefore;
      }
      lastCapacity = array.Capacity();
    }
  }
  // The last capacity below 8192 is at most 8191, and its step at most 1023, so the first one from
  // 8192 up is at most 9214. Steps of 1024 from there reach 15358 before the 16000 adds end, which
  // makes seven growths at the least.
  EXPECT_GE(growthsFrom8192, 7);
}

TYPED_TEST(ArrayGrowth, SetSizeWithAnIncrement) {
  typename TestFixture::Array array;
  // The first buffer takes the larger of size and increment, here 10. Later growth adds the
  // increment to the capacity: 11 does not fit in 10, giving 20, and 25 does not fit in 20, giving
  // 30. An increment argument of -1 keeps the stored one.
  array.SetSize(3, 10);
  EXPECT_EQ(array.Capacity(), 10);
  EXPECT_EQ(array.GetSize(), 3);
  array.SetSize(11, -1);
  EXPECT_EQ(array.Capacity(), 20);
  array.SetSize(25, -1);
  EXPECT_EQ(array.Capacity(), 30);
  EXPECT_EQ(array.GrowBy(), 10);
  // A request beyond capacity plus increment is taken as it is.
  array.SetSize(100, -1);
  EXPECT_EQ(array.Capacity(), 100);
}

TYPED_TEST(ArrayGrowth, FirstBufferIgnoresTheAutomaticIncrement) {
  typename TestFixture::Array array;
  array.SetSize(3, 0);
  EXPECT_EQ(array.Capacity(), 3);
  // Only a later growth uses the automatic step, at its minimum of 4: 3 + 4 = 7.
  array.SetSize(4, -1);
  EXPECT_EQ(array.Capacity(), 7);
}

TYPED_TEST(ArrayGrowth, NegativeSizeIsRefusedWithTheIncrementKept) {
  typename TestFixture::Array array;
  FillExactly(array, 2);
  // The size stays 2, so this call only stores the increment 3 that the refused call must not
  // replace with 10.
  array.SetSize(2, 3);
  const Snapshot before = Snapshot::Of(array);
  EXPECT_TRUE(Raises<CInvalidArgException>([&] { array.SetSize(-1, 10); }));
  ExpectUnchanged(array, before);
  EXPECT_EQ(array.GrowBy(), 3);
}

TYPED_TEST(ArrayGrowth, SizeZeroFreesTheBufferAndKeepsTheIncrement) {
  typename TestFixture::Array array;
  array.SetSize(5, 7);
  array.SetSize(0, -1);
  EXPECT_EQ(array.GetData(), nullptr);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GrowBy(), 7);
  // On an array already empty, the new increment is stored without a buffer being made.
  array.SetSize(0, 2);
  EXPECT_EQ(array.GrowBy(), 2);
}

TYPED_TEST(ArrayGrowth, ShrinkKeepsTheCapacityAndRegrowthGivesDefaults) {
  typename TestFixture::Array array;
  FillExactly(array, 6);
  const void *data = array.GetData();
  array.SetSize(2, -1);
  EXPECT_EQ(array.Capacity(), 6);
  EXPECT_EQ(array.GetData(), data);
  // Slots 2 to 4 held Make(2) to Make(4) before the shrink. They must come back as default
  // elements although the same memory is reused.
  array.SetSize(5, -1);
  EXPECT_EQ(array.Capacity(), 6);
  EXPECT_EQ(TestFixture::E::Describe(array[1]),
            TestFixture::E::Describe(TestFixture::Make(1)));
  for (int i = 2; i < 5; ++i) {
    EXPECT_TRUE(TestFixture::E::IsDefault(array[i])) << i;
  }
}

// An element so large that INT_MAX / 2 of them need more bytes than a size_t
// holds. Only its byte size is ever used: no element is ever made.
struct Enormous {
  unsigned char bytes[std::size_t{1} << 34];
};

TEST(ArrayByteSizes, UnrepresentableByteSizeRaisesTheMemoryException) {
  TestArray<Enormous, const Enormous &> array;
  array.SetSize(0, 5);
  // Written out by hand because Snapshot::Of describes the contents, and Elements has no
  // specialization for Enormous.
  const Snapshot before{0, 0, 5, nullptr, {}};
  const long long requests = volprofile::GetAllocationCounters().requests;
  // The smallest count is 2^30. Times 2^34 bytes that is 2^64, one more than a 64-bit size_t can
  // hold, and an unchecked product would wrap to 0.
  for (int count : {INT_MAX, INT_MAX / 2 + 1, 1 << 30}) {
    SCOPED_TRACE(count);
    EXPECT_TRUE(Raises<CMemoryException>([&] { array.SetSize(count, 9); }));
    EXPECT_EQ(array.GetSize(), before.size);
    EXPECT_EQ(array.Capacity(), before.capacity);
    EXPECT_EQ(array.GrowBy(), before.growBy);
    EXPECT_EQ(array.GetData(), nullptr);
  }
  // Refused before anything was asked of the allocator.
  EXPECT_EQ(volprofile::GetAllocationCounters().requests, requests);
}

TEST(ArrayByteSizes, SlotBytesBoundary) {
  const std::size_t most = static_cast<std::size_t>(-1);
  EXPECT_EQ(volprofile::ArraySlotBytes(3, 32), 96u);
  EXPECT_EQ(volprofile::ArraySlotBytes(0, 32), 0u);
  // The largest product that fits, and one slot size more.
  const std::size_t fits = most / INT_MAX;
  EXPECT_EQ(volprofile::ArraySlotBytes(INT_MAX, fits),
            static_cast<std::size_t>(INT_MAX) * fits);
  EXPECT_TRUE(Raises<CMemoryException>(
      [&] { volprofile::ArraySlotBytes(INT_MAX, fits + 1); }));
}

} // namespace
} // namespace arraytest
