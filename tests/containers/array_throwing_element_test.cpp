// A host element whose default constructor throws: the exception reaches the
// caller, the array keeps its elements, and nothing is leaked or destroyed
// twice.
#include "array_test_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <functional>
#include <string>

namespace arraytest {
namespace {

// Each case runs one operation on a filled array while a default constructor is armed to throw,
// then compares the array and the counts with their earlier state. Every operation needs at least
// four new elements (SetSize from 3 to 9 needs six, SetAtGrow(7) on three needs five), so
// constructor 2 is reached in each.
TEST(ArrayThrowingElement, ConstructorFailureLeavesTheArrayWhole) {
  using Array = TestArray<Counted, Counted &>;
  struct Case {
    const char *name;
    int size;
    int growBy;
    std::function<void(Array &)> operation;
  };
  const Case cases[] = {
      {"SetSize, first buffer", 0, 0, [](Array &a) { a.SetSize(6, -1); }},
      {"SetSize, growth", 3, 0, [](Array &a) { a.SetSize(9, -1); }},
      {"SetSize within the capacity", 3, 20,
       [](Array &a) { a.SetSize(9, -1); }},
      {"InsertAt inside, growth", 3, 0,
       [](Array &a) {
         Counted element(5);
         a.InsertAt(1, element, 4);
       }},
      {"InsertAt inside, spare slots", 3, 20,
       [](Array &a) {
         Counted element(5);
         a.InsertAt(1, element, 4);
       }},
      {"SetAtGrow past the end", 3, 0,
       [](Array &a) {
         Counted element(5);
         a.SetAtGrow(7, element);
       }},
  };
  for (const Case &c : cases) {
    // 0 fails before any new array element exists; 2 fails with two already built, which must then
    // be destroyed again.
    for (int k : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", constructor " + std::to_string(k) +
                   " throws");
      const long live = Counted::s_nLive;
      const long long blocks = volprofile::GetAllocationCounters().liveBlocks;
      {
        Array array;
        array.SetSize(c.size, c.growBy);
        for (int i = 0; i < c.size; ++i) {
          array[i] = Counted(i);
        }
        const auto contents = Contents(array);
        // Armed only after the array is filled and its contents are recorded, and disarmed before
        // the checks, so the setup and the later insertions do not throw.
        Counted::s_nThrowAfter = k;
        EXPECT_TRUE(Raises<CInvalidArgException>([&] { c.operation(array); }));
        Counted::s_nThrowAfter = -1;
        EXPECT_EQ(Contents(array), contents);
        // Unwinding also destroys the local element of the InsertAt and SetAtGrow cases, so just
        // the array's own elements may remain.
        EXPECT_EQ(Counted::s_nLive, live + c.size);
        EXPECT_GE(array.Capacity(), array.GetSize());
        // Still a working array.
        Counted later(9);
        array.Add(later);
        array.InsertAt(0, later, 2);
        EXPECT_EQ(array.GetSize(), c.size + 3);
      }
      EXPECT_EQ(Counted::s_nLive, live);
      EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocks);
    }
  }
}

} // namespace
} // namespace arraytest
