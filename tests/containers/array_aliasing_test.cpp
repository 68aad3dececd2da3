// An element of the array passed back to it, and the array inserted into
// itself. Growth relocates the buffer; the sanitizer build catches a read from
// the old one, and the contents show a wrong copy in every build.
#include "array_test_support.h"

#include <string>
#include <vector>

namespace arraytest {
namespace {

// Inst names one array instantiation, and each test below is built and run once for each of them.
// The tests build elements with Make(k) and compare texts from E::Describe, so one body serves
// them all.
template <class Inst> using ArrayAliasing = ArrayTest<Inst>;
TYPED_TEST_SUITE(ArrayAliasing, AllInstantiations, InstantiationNames);

// Contents of Make(0), ..., Make(n - 1), then the given extra descriptions.
template <class Fixture>
std::vector<std::string> Sequence(int n, std::vector<std::string> tail = {}) {
  // Fixture can't be deduced from the arguments, so callers name it: Sequence<TestFixture>(2, {d})
  // gives the texts of elements 0 and 1, then d.
  std::vector<std::string> contents;
  for (int i = 0; i < n; ++i) {
    contents.push_back(Fixture::E::Describe(Fixture::Make(i)));
  }
  contents.insert(contents.end(), tail.begin(), tail.end());
  return contents;
}

TYPED_TEST(ArrayAliasing, OwnElementSurvivesGrowth) {
  using Array = typename TestFixture::Array;
  const auto describe = [](int k) {
    return TestFixture::E::Describe(TestFixture::Make(k));
  };
  // Text of a default-constructed element, which is what slots skipped by a write past the end
  // must hold.
  const std::string d = TestFixture::E::Describe(typename TestFixture::T());

  {
    SCOPED_TRACE("Add(a[last]) on a full array");
    Array a;
    FillExactly(a, 4);
    // The argument is a reference into the buffer that this very call has to replace, so the
    // element must be read before the old buffer goes.
    a.Add(a[3]);
    EXPECT_EQ(Contents(a), Sequence<TestFixture>(4, {describe(3)}));
  }
  {
    SCOPED_TRACE("Add(a[0]) on a full array");
    Array a;
    FillExactly(a, 1);
    a.Add(a[0]);
    EXPECT_EQ(Contents(a), Sequence<TestFixture>(1, {describe(0)}));
  }
  {
    SCOPED_TRACE("SetAtGrow(size + 2, a[1]) on a full array");
    Array a;
    FillExactly(a, 3);
    // Size 3 and index 5: slots 3 and 4 are filled with defaults, and the old element 1 lands in
    // slot 5.
    a.SetAtGrow(5, a[1]);
    EXPECT_EQ(Contents(a), Sequence<TestFixture>(3, {d, d, describe(1)}));
  }
  {
    SCOPED_TRACE("SetAt(0, a[2])");
    Array a;
    FillExactly(a, 3);
    a.SetAt(0, a[2]);
    EXPECT_EQ(Contents(a), (std::vector<std::string>{describe(2), describe(1),
                                                     describe(2)}));
  }
  {
    SCOPED_TRACE("InsertAt(0, a[2], 3) on a full array");
    Array a;
    FillExactly(a, 3);
    a.InsertAt(0, a[2], 3);
    EXPECT_EQ(Contents(a), (std::vector<std::string>{
                               describe(2), describe(2), describe(2),
                               describe(0), describe(1), describe(2)}));
  }
  {
    SCOPED_TRACE("InsertAt(1, a[0], 2) with spare capacity");
    Array a;
    // The growth increment of 20 is there to leave spare slots, so the insertion shifts elements
    // inside the same buffer instead of moving to a new one.
    a.SetSize(3, 20);
    for (int i = 0; i < 3; ++i) {
      a[i] = TestFixture::Make(i);
    }
    // The shift moves the slot that holds the element.
    a.InsertAt(1, a[1], 2);
    EXPECT_EQ(Contents(a),
              (std::vector<std::string>{describe(0), describe(1), describe(1),
                                        describe(1), describe(2)}));
  }
  {
    SCOPED_TRACE("InsertAt(size + 1, a[0], 1) on a full array");
    Array a;
    FillExactly(a, 2);
    // Index 3 lies one past the end of 2 elements, so slot 2 becomes a default element before the
    // copy of element 0.
    a.InsertAt(3, a[0], 1);
    EXPECT_EQ(Contents(a), Sequence<TestFixture>(2, {d, describe(0)}));
  }
}

TYPED_TEST(ArrayAliasing, InsertingTheArrayIntoItselfUsesItsOldElements) {
  using Array = typename TestFixture::Array;
  const auto describe = [](int k) {
    return TestFixture::E::Describe(TestFixture::Make(k));
  };
  const std::string a = describe(0), b = describe(1), c = describe(2);
  const std::string d = TestFixture::E::Describe(typename TestFixture::T());

  struct Case {
    int index;
    std::vector<std::string> expected;
  };
  // Index 1 splits the array: a stays in front, the whole old a b c follows, then the shifted b c.
  // Index 5 leaves slots 3 and 4 as defaults.
  const Case cases[] = {
      {0, {a, b, c, a, b, c}},       {1, {a, a, b, c, b, c}},
      {2, {a, b, a, b, c, c}},       {3, {a, b, c, a, b, c}},
      {5, {a, b, c, d, d, a, b, c}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE("InsertAt(" + std::to_string(k.index) + ", this)");
    Array array;
    FillExactly(array, 3);
    array.InsertAt(k.index, &array);
    EXPECT_EQ(Contents(array), k.expected);
  }

  Array empty;
  // With nothing to insert, the array must not even acquire a buffer.
  empty.InsertAt(0, &empty);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetData(), nullptr);
}

} // namespace
} // namespace arraytest
