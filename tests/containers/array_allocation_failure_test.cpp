// Every operation that allocates, with each of its allocations made to fail in
// turn: the memory exception arrives, the array is as it was (size, capacity,
// buffer, contents, growth increment), no block or element is leaked, and the
// source array is untouched.
#include "array_test_support.h"

#include <volprofile/testing/allocation_seam.h>

#include <functional>
#include <string>

namespace arraytest {
namespace {

template <class Inst> using ArrayAllocationFailure = ArrayTest<Inst>;
TYPED_TEST_SUITE(ArrayAllocationFailure, AllInstantiations, InstantiationNames);

TYPED_TEST(ArrayAllocationFailure, EveryAllocatingOperationLeavesTheArray) {
  using Array = typename TestFixture::Array;
  using Step = std::function<void(Array &, Array &)>;
  auto element = TestFixture::Make(77);

  // A full array of three (no spare slot) with increment 0, and a source.
  const Step full = [](Array &a, Array &src) {
    FillExactly(a, 3);
    FillExactly(src, 4, 30);
  };
  const Step none = [](Array &a, Array &src) {
    a.SetSize(0, 2);
    FillExactly(src, 4, 30);
  };
  const Step spare = [](Array &a, Array &src) {
    a.SetSize(3, 10);
    for (int i = 0; i < 3; ++i) {
      a[i] = TestFixture::Make(i);
    }
    FillExactly(src, 4, 30);
  };

  struct Case {
    const char *name;
    Step setup;
    Step operation;
  };
  const Case cases[] = {
      {"SetSize, first buffer", none,
       [](Array &a, Array &) { a.SetSize(5, 7); }},
      {"SetSize, growth", full, [](Array &a, Array &) { a.SetSize(40, 9); }},
      {"Add, growth", full, [&](Array &a, Array &) { a.Add(element); }},
      {"Add, first buffer", none, [&](Array &a, Array &) { a.Add(element); }},
      {"Add of an own element, growth", full,
       [](Array &a, Array &) { a.Add(a[0]); }},
      {"SetAtGrow, growth", full,
       [&](Array &a, Array &) { a.SetAtGrow(8, element); }},
      {"InsertAt inside, growth", full,
       [&](Array &a, Array &) { a.InsertAt(1, element, 3); }},
      {"InsertAt past the end, growth", full,
       [&](Array &a, Array &) { a.InsertAt(6, element, 2); }},
      {"InsertAt of an own element, growth", full,
       [](Array &a, Array &) { a.InsertAt(0, a[2], 2); }},
      {"InsertAt of an array, growth", full,
       [](Array &a, Array &src) { a.InsertAt(1, &src); }},
      {"InsertAt of itself", full,
       [](Array &a, Array &) { a.InsertAt(1, &a); }},
      {"InsertAt of itself with spare slots", spare,
       [](Array &a, Array &) { a.InsertAt(2, &a); }},
      {"Append, growth", full, [](Array &a, Array &src) { a.Append(src); }},
      {"Append, first buffer", none,
       [](Array &a, Array &src) { a.Append(src); }},
      {"Copy, growth", full, [](Array &a, Array &src) { a.Copy(src); }},
      {"Copy, first buffer", none, [](Array &a, Array &src) { a.Copy(src); }},
      {"FreeExtra", spare, [](Array &a, Array &) { a.FreeExtra(); }},
  };

  for (const Case &c : cases) {
    int failures = 0;
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(k) +
                   " fails");
      const long long blocksAtStart =
          volprofile::GetAllocationCounters().liveBlocks;
      const long liveAtStart = Counted::s_nLive;
      bool failed = false;
      {
        Array array;
        Array source;
        c.setup(array, source);
        const Snapshot before = Snapshot::Of(array);
        const Snapshot sourceBefore = Snapshot::Of(source);
        const long long blocks = volprofile::GetAllocationCounters().liveBlocks;
        const long live = Counted::s_nLive;

        volprofile::FailAllocationAfter(k);
        failed = Raises<CMemoryException>([&] { c.operation(array, source); });
        volprofile::ClearAllocationFailure();

        if (failed) {
          ++failures;
          ExpectUnchanged(array, before);
          ExpectUnchanged(source, sourceBefore);
          EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocks);
          EXPECT_EQ(Counted::s_nLive, live);
          // The array still works after the failure.
          auto later = TestFixture::Make(5);
          array.Add(later);
          EXPECT_EQ(array.GetSize(), before.size + 1);
        }
      }
      EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, blocksAtStart);
      EXPECT_EQ(Counted::s_nLive, liveAtStart);
      if (!failed) {
        break;
      }
    }
    EXPECT_GE(failures, 1) << c.name << " made no allocation to fail";
  }
}

} // namespace
} // namespace arraytest
