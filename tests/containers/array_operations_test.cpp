// The array's operations on their main paths, for every instantiation.
#include "array_test_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <climits>
#include <string>
#include <vector>

namespace arraytest {
namespace {

// Checks the result of each array operation on valid input, for every instantiation. Most tests
// follow one pattern: FillExactly builds a known array with no spare slots, one operation runs,
// and the readable Contents are compared with an expected list, often along with capacity,
// increment or buffer address. The last two tests watch the allocation counters and the count of
// live elements instead, to show that blocks and elements are released in balance.
template <class Inst> using ArrayOperations = ArrayTest<Inst>;
TYPED_TEST_SUITE(ArrayOperations, AllInstantiations, InstantiationNames);

TYPED_TEST(ArrayOperations, NewArrayIsEmptyWithoutBuffer) {
  // Declared const, so these queries must all be callable on a constant array.
  const typename TestFixture::Array array;
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetUpperBound(), -1);
  EXPECT_EQ(array.IsEmpty(), 1);
  EXPECT_EQ(array.GetData(), nullptr);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.GrowBy(), 0);
}

TYPED_TEST(ArrayOperations, AccessorsReachTheSameSlot) {
  typename TestFixture::Array array;
  FillExactly(array, 3);
  // Selects the const overloads. Addresses are compared rather than values, so an accessor that
  // returned a copy of the slot could not pass.
  const auto &constArray = array;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&array.GetAt(i), &array.GetData()[i]);
    EXPECT_EQ(&array.ElementAt(i), &array.GetData()[i]);
    EXPECT_EQ(&array[i], &array.GetData()[i]);
    EXPECT_EQ(&constArray.GetAt(i), &constArray.GetData()[i]);
    EXPECT_EQ(&constArray.ElementAt(i), &constArray.GetData()[i]);
    EXPECT_EQ(&constArray[i], &constArray.GetData()[i]);
  }
  EXPECT_EQ(array.GetSize(), 3);
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetUpperBound(), 2);
  EXPECT_EQ(array.IsEmpty(), 0);

  // A modifiable reference writes into the array.
  array.ElementAt(1) = TestFixture::Make(42);
  EXPECT_EQ(Contents(array)[1],
            TestFixture::E::Describe(TestFixture::Make(42)));
}

TYPED_TEST(ArrayOperations, NewSlotsHoldDefaultElements) {
  typename TestFixture::Array array;
  array.SetSize(4, -1);
  for (int i = 0; i < 4; ++i) {
    // Zeroed memory would not be enough for every type: a default CNode holds -1 in both links and
    // a default Counted holds -7, so the new slots must really be constructed.
    EXPECT_TRUE(TestFixture::E::IsDefault(array[i])) << i;
  }
}

TYPED_TEST(ArrayOperations, SetAtAssignsAnExistingSlot) {
  typename TestFixture::Array array;
  FillExactly(array, 3);
  auto element = TestFixture::Make(9);
  array.SetAt(1, element);
  // The neighbours at 0 and 2 are listed too, to show that only slot 1 changed.
  const std::vector<std::string> expected = {
      TestFixture::E::Describe(TestFixture::Make(0)),
      TestFixture::E::Describe(element),
      TestFixture::E::Describe(TestFixture::Make(2))};
  EXPECT_EQ(Contents(array), expected);
}

TYPED_TEST(ArrayOperations, AddReturnsTheNewIndex) {
  typename TestFixture::Array array;
  // Fifty adds outgrow the buffer several times, so the check afterwards also covers elements that
  // were moved to a new buffer.
  for (int i = 0; i < 50; ++i) {
    auto element = TestFixture::Make(i);
    EXPECT_EQ(array.Add(element), i);
  }
  ASSERT_EQ(array.GetSize(), 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(TestFixture::E::Describe(array[i]),
              TestFixture::E::Describe(TestFixture::Make(i)));
  }
}

TYPED_TEST(ArrayOperations, SetAtGrowPadsWithDefaults) {
  typename TestFixture::Array array;
  auto element = TestFixture::Make(5);
  // Index 5 on an empty array makes the size 6: slots 0 to 4 are padding and slot 5 takes the
  // element.
  array.SetAtGrow(5, element);
  ASSERT_EQ(array.GetSize(), 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(TestFixture::E::IsDefault(array[i])) << i;
  }
  EXPECT_EQ(TestFixture::E::Describe(array[5]),
            TestFixture::E::Describe(element));

  // Within the size it only assigns.
  auto other = TestFixture::Make(1);
  array.SetAtGrow(2, other);
  EXPECT_EQ(array.GetSize(), 6);
  EXPECT_EQ(TestFixture::E::Describe(array[2]),
            TestFixture::E::Describe(other));
}

TYPED_TEST(ArrayOperations, AppendAddsCopiesAndReturnsTheOldSize) {
  typename TestFixture::Array array;
  typename TestFixture::Array source;
  FillExactly(array, 2, 0);
  // Starting at 10 keeps the source's elements distinct from the array's own 0 and 1, so the tail
  // compared below can only have come from the source.
  FillExactly(source, 3, 10);
  // The old size, 2, is also the index of the first appended element.
  EXPECT_EQ(array.Append(source), 2);
  std::vector<std::string> expected = Contents(array);
  ASSERT_EQ(array.GetSize(), 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[2 + i],
              TestFixture::E::Describe(TestFixture::Make(10 + i)));
  }
  EXPECT_EQ(source.GetSize(), 3);

  // Appending an empty array returns the size and changes nothing.
  const typename TestFixture::Array empty;
  const Snapshot before = Snapshot::Of(array);
  EXPECT_EQ(array.Append(empty), 5);
  ExpectUnchanged(array, before);
}

TYPED_TEST(ArrayOperations, CopyMakesAnElementwiseCopy) {
  typename TestFixture::Array source;
  FillExactly(source, 4, 20);

  typename TestFixture::Array longer;
  FillExactly(longer, 9);
  longer.Copy(source);
  EXPECT_EQ(Contents(longer), Contents(source));
  // The size drops from 9 to 4, but the nine slots stay allocated, as with a shrinking SetSize.
  EXPECT_EQ(longer.Capacity(), 9);

  typename TestFixture::Array shorter;
  // One slot cannot hold four elements, so this copy has to go through a larger buffer.
  FillExactly(shorter, 1);
  shorter.Copy(source);
  EXPECT_EQ(Contents(shorter), Contents(source));

  // Copying onto itself changes nothing.
  const Snapshot before = Snapshot::Of(source);
  source.Copy(source);
  ExpectUnchanged(source, before);

  // Copying an empty array empties this one and frees its buffer.
  const typename TestFixture::Array empty;
  longer.Copy(empty);
  EXPECT_EQ(longer.GetSize(), 0);
  EXPECT_EQ(longer.GetData(), nullptr);
  EXPECT_EQ(longer.Capacity(), 0);
}

TYPED_TEST(ArrayOperations, InsertAtPlacesCopiesOfTheElement) {
  using E = typename TestFixture::E;
  const std::string a = E::Describe(TestFixture::Make(0));
  const std::string b = E::Describe(TestFixture::Make(1));
  auto element = TestFixture::Make(7);
  const std::string e = E::Describe(element);
  // Describes the default element, which the array puts in the gap when the insertion point lies
  // past the end.
  const std::string d = E::Describe(typename TestFixture::T());

  struct Case {
    int index;
    int count;
    std::vector<std::string> expected;
  };
  // Each case starts from {a, b}. Index 4 with count 1 leaves slots 2 and 3 as default padding and
  // puts e in slot 4, for a size of 4 + 1 = 5. Index 3 with count 2 pads only slot 2. Index 2
  // equals the size, so it appends without padding.
  const Case cases[] = {
      {0, 2, {e, e, a, b}},    {1, 1, {a, e, b}},       {2, 3, {a, b, e, e, e}},
      {4, 1, {a, b, d, d, e}}, {3, 2, {a, b, d, e, e}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("InsertAt(" + std::to_string(c.index) + ", e, " +
                 std::to_string(c.count) + ")");
    typename TestFixture::Array array;
    // There is no spare slot, so each insertion must also move a and b to a larger buffer.
    FillExactly(array, 2);
    array.InsertAt(c.index, element, c.count);
    EXPECT_EQ(Contents(array), c.expected);
  }
}

TYPED_TEST(ArrayOperations, InsertAtOfAnArrayInsertsAllItsElements) {
  using E = typename TestFixture::E;
  typename TestFixture::Array source;
  FillExactly(source, 3, 10);
  const auto s = Contents(source);
  const std::string a = E::Describe(TestFixture::Make(0));
  const std::string b = E::Describe(TestFixture::Make(1));
  const std::string d = E::Describe(typename TestFixture::T());

  struct Case {
    int index;
    std::vector<std::string> expected;
  };
  // Padding works as for single elements: index 4 on two elements adds two defaults before the
  // three from the source, seven in all.
  const Case cases[] = {
      {0, {s[0], s[1], s[2], a, b}},
      {1, {a, s[0], s[1], s[2], b}},
      {2, {a, b, s[0], s[1], s[2]}},
      {4, {a, b, d, d, s[0], s[1], s[2]}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("InsertAt(" + std::to_string(c.index) + ", &source)");
    typename TestFixture::Array array;
    FillExactly(array, 2);
    array.InsertAt(c.index, &source);
    EXPECT_EQ(Contents(array), c.expected);
  }
  EXPECT_EQ(Contents(source), s);

  // An empty source changes nothing.
  typename TestFixture::Array array;
  FillExactly(array, 2);
  typename TestFixture::Array empty;
  const Snapshot before = Snapshot::Of(array);
  array.InsertAt(0, &empty);
  // Index 7 is past the end, yet no padding appears, because there is nothing to insert. A
  // negative index is still refused with an empty source.
  array.InsertAt(7, &empty);
  ExpectUnchanged(array, before);
}

TYPED_TEST(ArrayOperations, RemoveAtClosesTheGapAndKeepsTheCapacity) {
  using E = typename TestFixture::E;
  const std::string a = E::Describe(TestFixture::Make(0));
  const std::string b = E::Describe(TestFixture::Make(1));
  const std::string c = E::Describe(TestFixture::Make(2));
  const std::string d = E::Describe(TestFixture::Make(3));

  struct Case {
    int index;
    int count;
    std::vector<std::string> expected;
  };
  // Elements after the gap move down in order: removing one at 1 turns {a, b, c, d} into {a, c,
  // d}. An index equal to the size is accepted with count 0, since 4 + 0 does not pass the end.
  const Case cases[] = {
      {1, 1, {a, c, d}}, {0, 2, {c, d}},       {2, 2, {a, b}},
      {0, 4, {}},        {4, 0, {a, b, c, d}}, {0, 0, {a, b, c, d}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE("RemoveAt(" + std::to_string(k.index) + ", " +
                 std::to_string(k.count) + ")");
    typename TestFixture::Array array;
    FillExactly(array, 4);
    const void *data = array.GetData();
    array.RemoveAt(k.index, k.count);
    EXPECT_EQ(Contents(array), k.expected);
    EXPECT_EQ(array.Capacity(), 4);
    // The same buffer stays in use even when all four elements are removed, unlike SetSize(0) and
    // RemoveAll, which free it.
    EXPECT_EQ(array.GetData(), data);
  }

  typename TestFixture::Array empty;
  // The boundary case with no buffer at all: 0 + 0 is within a size of 0, so the call is accepted
  // and allocates nothing.
  empty.RemoveAt(0, 0);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetData(), nullptr);
}

TYPED_TEST(ArrayOperations, RemoveAllFreesTheBufferAndKeepsTheIncrement) {
  typename TestFixture::Array array;
  // Gives three elements in six slots, so the release covers unused slots as well as used ones.
  array.SetSize(3, 6);
  array.RemoveAll();
  EXPECT_EQ(array.GetSize(), 0);
  EXPECT_EQ(array.GetData(), nullptr);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.GrowBy(), 6);
}

TYPED_TEST(ArrayOperations, FreeExtraShrinksTheBufferToTheSize) {
  typename TestFixture::Array array;
  // The increment makes the first buffer ten slots long, which leaves seven for FreeExtra to give
  // back.
  array.SetSize(3, 10);
  for (int i = 0; i < 3; ++i) {
    array[i] = TestFixture::Make(i);
  }
  const auto contents = Contents(array);
  array.FreeExtra();
  EXPECT_EQ(array.Capacity(), 3);
  EXPECT_EQ(Contents(array), contents);
  EXPECT_EQ(array.GrowBy(), 10);

  // Size equal to capacity: nothing happens.
  const Snapshot before = Snapshot::Of(array);
  array.FreeExtra();
  ExpectUnchanged(array, before);

  // An empty array that still has a buffer gives it up.
  array.RemoveAt(0, 3);
  ASSERT_NE(array.GetData(), nullptr);
  array.FreeExtra();
  EXPECT_EQ(array.GetData(), nullptr);
  EXPECT_EQ(array.Capacity(), 0);
}

TYPED_TEST(ArrayOperations, DestructionReleasesEverything) {
  const long long blocks = volprofile::GetAllocationCounters().liveBlocks;
  {
    typename TestFixture::Array array;
    FillExactly(array, 20);
    // Leaves 15 live elements in 20 slots. The destructor must destroy just those 15, as the other
    // five slots hold no live element.
    array.SetSize(15, -1);
    // One block serves the whole array, however many elements it holds.
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocks + 1);
  }
  EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocks);
  // The fixture checks that every counted element was destroyed once.
}

// Follows Counted::s_nLive through a chain of operations. At each step the count must be the
// starting value plus the array's size plus one for the local element.
TEST(ArrayElementLives, EveryElementIsConstructedAndDestroyedOnce) {
  const long live = Counted::s_nLive;
  {
    TestArray<Counted, Counted &> array;
    Counted element(3);
    array.SetSize(10, -1);
    EXPECT_EQ(Counted::s_nLive, live + 11);
    array.SetSize(4, -1);
    EXPECT_EQ(Counted::s_nLive, live + 5);
    // Five copies join the four elements left: 9 + 1 = 10.
    array.InsertAt(2, element, 5);
    EXPECT_EQ(Counted::s_nLive, live + 10);
    // Six of the nine go, leaving 3 + 1 = 4.
    array.RemoveAt(1, 6);
    EXPECT_EQ(Counted::s_nLive, live + 4);
    // Index 40 makes the size 41, with the padding elements counted as well: 41 + 1 = 42.
    array.SetAtGrow(40, element);
    EXPECT_EQ(Counted::s_nLive, live + 42);
    array.FreeExtra();
    EXPECT_EQ(Counted::s_nLive, live + 42);
    array.RemoveAll();
    EXPECT_EQ(Counted::s_nLive, live + 1);
    // Leaves one element in the array at the end of the scope, so the last check also covers the
    // array's destructor.
    array.Add(element);
  }
  EXPECT_EQ(Counted::s_nLive, live);
}

} // namespace
} // namespace arraytest
