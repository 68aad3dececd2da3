// Every allocating operation of the array template, driven through each of
// its allocation failures (each alone, and each with all after it), for the
// four instantiations of the library and a host element type that counts its
// lives: the memory exception arrives, both arrays are as they were bit for
// bit (size, capacity, buffer, increment, contents), and no block or element
// is left behind.
#include "array_test_support.h"
#include "support/elements.h"
#include "support/failure_sweep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace reliability {

using arraytest::Counted;

template <> inline Counted Element<Counted>(int i) { return Counted(i); }

using CountedArrayKind = ArrayKind<Counted, Counted &>;
using CountedByConstRefArrayKind = ArrayKind<Counted, const Counted &>;
template <> inline const char *CountedArrayKind::Name() {
  return "CArray<Counted>";
}
template <> inline const char *CountedByConstRefArrayKind::Name() {
  return "CArray<Counted, const Counted &>";
}

namespace {

// A target array that the operation works on and a source array that some
// operations read; both must come through a failure unchanged.
template <class Kind> struct ArrayPair {
  typename Kind::Array target;
  typename Kind::Array source;

  ObjectState State() const {
    return {StateOf("target", target), StateOf("source", source)};
  }
};

// Target of nTarget elements in a buffer of nTarget + nSpare slots, with the
// growth increment nGrowBy (0: automatic); source of nSource elements.
struct Start {
  int nTarget;
  int nSpare;
  int nGrowBy;
  int nSource;
};

template <class Kind>
std::unique_ptr<ArrayPair<Kind>> Make(const Start &start) {
  auto pair = std::make_unique<ArrayPair<Kind>>();
  if (start.nTarget + start.nSpare > 0) {
    Fill(pair->target, start.nTarget + start.nSpare);
  }
  pair->target.SetSize(start.nTarget, start.nGrowBy);
  Fill(pair->source, start.nSource, 50);
  return pair;
}

template <class Kind> std::vector<SweepCase<ArrayPair<Kind>>> ArrayCases() {
  using Pair = ArrayPair<Kind>;
  using Type = typename Kind::Type;
  auto from = [](Start start) { return [start] { return Make<Kind>(start); }; };
  const Start full{5, 0, 0, 3};
  const Start empty{0, 0, 0, 3};
  const Start spare{5, 7, 0, 3};
  return {
      {"Add to a full array", from(full),
       [](Pair &p) {
         Type e = Element<Type>(9);
         return p.target.Add(e);
       }},
      {"Add to an empty array", from(empty),
       [](Pair &p) {
         Type e = Element<Type>(9);
         return p.target.Add(e);
       }},
      {"Add of an element of the array to a full array", from(full),
       [](Pair &p) { return p.target.Add(p.target.GetAt(0)); }},
      {"SetSize beyond the capacity", from(full),
       [](Pair &p) {
         p.target.SetSize(40, -1);
         return 1;
       }},
      {"SetSize with a new increment beyond the capacity", from(full),
       [](Pair &p) {
         p.target.SetSize(6, 7);
         return 1;
       }},
      {"SetSize on an array with no buffer", from(Start{0, 0, 16, 0}),
       [](Pair &p) {
         p.target.SetSize(3, -1);
         return 1;
       }},
      {"SetSize with a new increment on an array with no buffer",
       from(Start{0, 0, 2, 3}),
       [](Pair &p) {
         p.target.SetSize(5, 7);
         return 1;
       }},
      {"SetAtGrow far past the end", from(full),
       [](Pair &p) {
         Type e = Element<Type>(9);
         p.target.SetAtGrow(30, e);
         return 1;
       }},
      {"SetAtGrow with an element of the array", from(full),
       [](Pair &p) {
         p.target.SetAtGrow(5, p.target.GetAt(2));
         return 1;
       }},
      {"InsertAt inside the array", from(full),
       [](Pair &p) {
         Type e = Element<Type>(9);
         p.target.InsertAt(2, e, 3);
         return 1;
       }},
      {"InsertAt past the end", from(full),
       [](Pair &p) {
         Type e = Element<Type>(9);
         p.target.InsertAt(8, e, 2);
         return 1;
       }},
      {"InsertAt with an element of the array", from(full),
       [](Pair &p) {
         p.target.InsertAt(0, p.target.GetAt(4), 2);
         return 1;
       }},
      {"InsertAt of another array", from(full),
       [](Pair &p) {
         p.target.InsertAt(2, &p.source);
         return 1;
       }},
      {"InsertAt of the array itself", from(full),
       [](Pair &p) {
         p.target.InsertAt(1, &p.target);
         return 1;
       }},
      {"InsertAt of the array itself with spare slots", from(spare),
       [](Pair &p) {
         p.target.InsertAt(2, &p.target);
         return 1;
       }},
      {"Append to a full array", from(full),
       [](Pair &p) { return p.target.Append(p.source); }},
      {"Append to an empty array", from(empty),
       [](Pair &p) { return p.target.Append(p.source); }},
      {"Copy of a larger array", from(Start{2, 0, 0, 6}),
       [](Pair &p) {
         p.target.Copy(p.source);
         return 1;
       }},
      {"Copy into an empty array", from(empty),
       [](Pair &p) {
         p.target.Copy(p.source);
         return 1;
       }},
      {"FreeExtra with spare slots", from(spare),
       [](Pair &p) {
         p.target.FreeExtra();
         return 1;
       }},
  };
}

template <class Kind> class ArraySweep : public ::testing::Test {};

using Kinds =
    ::testing::Types<IntArrayKind, SessionArrayKind, NodeArrayKind,
                     VolIndexArrayKind, CountedArrayKind,
                     CountedByConstRefArrayKind>;
struct KindNames {
  template <class Kind> static std::string GetName(int) { return Kind::Name(); }
};
TYPED_TEST_SUITE(ArraySweep, Kinds, KindNames);

TYPED_TEST(ArraySweep, EveryAllocationFailureLeavesTheArraysAsTheyWere) {
  const long liveBefore = Counted::s_nLive;
  for (auto sweep : ArrayCases<TypeParam>()) {
    sweep.name = std::string(TypeParam::Name()) + " " + sweep.name;
    SweepBothModes(sweep);
    EXPECT_EQ(Counted::s_nLive, liveBefore)
        << sweep.name << ": counted elements leaked or destroyed twice";
  }
}

} // namespace
} // namespace reliability
