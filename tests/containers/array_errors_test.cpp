// Every misuse the array refuses with the invalid-argument exception, and the
// array left as it was.
#include "array_test_support.h"

#include <climits>
#include <functional>

namespace arraytest {
namespace {

// Runs a table of out-of-range, overflowing and null calls for every instantiation, each on an
// empty array and on one of three elements. An entry pairs a name for the failure trace with a
// callable that makes one bad call on the array it is given. The loop builds a fresh array per
// run, takes a snapshot, expects CInvalidArgException, then compares the array with the snapshot.
template <class Inst> using ArrayErrors = ArrayTest<Inst>;
TYPED_TEST_SUITE(ArrayErrors, AllInstantiations, InstantiationNames);

TYPED_TEST(ArrayErrors, BadIndexSizeOrArgumentIsRefused) {
  using Array = typename TestFixture::Array;
  // A named variable, since an argument type such as CSession & cannot bind to a temporary. The
  // callables capture it by reference.
  auto element = TestFixture::Make(99);
  Array empty;
  Array other;
  FillExactly(other, 2, 50);

  struct Case {
    const char *name;
    std::function<void(Array &)> misuse;
  };
  // Bounds follow the array passed in: RemoveAt(1, size) ends at 1 + 3 = 4 on three elements and
  // at 1 + 0 = 1 on none, past the end both times. In the wrapping entries the end position or the
  // needed size exceeds INT_MAX.
  const Case cases[] = {
      {"GetAt(-1)", [](Array &a) { a.GetAt(-1); }},
      {"GetAt(size)", [](Array &a) { a.GetAt(a.GetSize()); }},
      {"const GetAt(size)",
       [](Array &a) { static_cast<const Array &>(a).GetAt(a.GetSize()); }},
      {"ElementAt(-1)", [](Array &a) { a.ElementAt(-1); }},
      {"const ElementAt(size)",
       [](Array &a) { static_cast<const Array &>(a).ElementAt(a.GetSize()); }},
      {"operator[](size)", [](Array &a) { a[a.GetSize()]; }},
      {"const operator[](-1)",
       [](Array &a) { static_cast<const Array &>(a)[-1]; }},
      {"GetAt(INT_MIN)", [](Array &a) { a.GetAt(INT_MIN); }},
      {"SetAt(size)", [&](Array &a) { a.SetAt(a.GetSize(), element); }},
      {"SetAt(-1)", [&](Array &a) { a.SetAt(-1, element); }},
      {"SetSize(-1)", [](Array &a) { a.SetSize(-1, 4); }},
      {"SetAtGrow(-1)", [&](Array &a) { a.SetAtGrow(-1, element); }},
      {"SetAtGrow(INT_MAX) wraps",
       [&](Array &a) { a.SetAtGrow(INT_MAX, element); }},
      {"InsertAt(-1, e, 1)", [&](Array &a) { a.InsertAt(-1, element, 1); }},
      {"InsertAt(0, e, 0)", [&](Array &a) { a.InsertAt(0, element, 0); }},
      {"InsertAt(1, e, -3)", [&](Array &a) { a.InsertAt(1, element, -3); }},
      {"InsertAt(INT_MAX, e, 1) wraps",
       [&](Array &a) { a.InsertAt(INT_MAX, element, 1); }},
      {"InsertAt(1, e, INT_MAX) wraps",
       [&](Array &a) { a.InsertAt(1, element, INT_MAX); }},
      {"InsertAt(0, null)", [](Array &a) { a.InsertAt(0, nullptr); }},
      {"InsertAt(-1, source)", [&](Array &a) { a.InsertAt(-1, &other); }},
      {"InsertAt(-1, empty source)", [&](Array &a) { a.InsertAt(-1, &empty); }},
      {"InsertAt(INT_MAX, source) wraps",
       [&](Array &a) { a.InsertAt(INT_MAX, &other); }},
      {"Append(itself)", [](Array &a) { a.Append(a); }},
      {"RemoveAt(-1, 1)", [](Array &a) { a.RemoveAt(-1, 1); }},
      {"RemoveAt(0, -1)", [](Array &a) { a.RemoveAt(0, -1); }},
      {"RemoveAt(size, 1)", [](Array &a) { a.RemoveAt(a.GetSize(), 1); }},
      {"RemoveAt(1, size)", [](Array &a) { a.RemoveAt(1, a.GetSize()); }},
      {"RemoveAt(1, INT_MAX) wraps", [](Array &a) { a.RemoveAt(1, INT_MAX); }},
      {"RemoveAt(INT_MAX, 1) wraps", [](Array &a) { a.RemoveAt(INT_MAX, 1); }},
  };

  for (const Case &c : cases) {
    for (int size : {0, 3}) {
      SCOPED_TRACE(std::string(c.name) + " on size " + std::to_string(size));
      Array array;
      // Increment 2 differs from the 4 that the SetSize(-1) entry passes, so a refused call that
      // still stored its increment would fail the comparison.
      array.SetSize(size, 2);
      for (int i = 0; i < size; ++i) {
        array[i] = TestFixture::Make(i);
      }
      const Snapshot before = Snapshot::Of(array);
      EXPECT_TRUE(Raises<CInvalidArgException>([&] { c.misuse(array); }));
      ExpectUnchanged(array, before);
    }
  }
  // The refused InsertAt calls must leave their source alone too.
  EXPECT_EQ(Contents(other).size(), 2u);
}

} // namespace
} // namespace arraytest
