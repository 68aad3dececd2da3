#ifndef VOLPROFILE_TESTS_CONTAINERS_ARRAY_TEST_SUPPORT_H
#define VOLPROFILE_TESTS_CONTAINERS_ARRAY_TEST_SUPPORT_H

// What the array tests share: a host element type that counts its lives, an
// array that shows its capacity and increment, element makers for every
// instantiation, and a snapshot that tells whether an array has changed.
#include "support/raises.h"

#include <volprofile/volprofile.h>
#include <volprofile/testing/allocation_seam.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace arraytest {

// A host element that counts constructions and destructions and carries a
// seal, so that a leak, a double destruction, or an assignment to or from a
// slot that holds no live element fails the test. It owns nothing, so it
// survives the array's byte relocation.
class Counted {
public:
  static constexpr unsigned kAlive = 0xC0FFEEu;
  static constexpr unsigned kDead = 0xDEADu;
  static constexpr int kDefault = -7;

  Counted() : m_nValue(kDefault), m_nSeal(kAlive) {
    if (s_nThrowAfter >= 0 && s_nThrowAfter-- == 0) {
      AfxThrowInvalidArgException();
    }
    ++s_nLive;
  }
  explicit Counted(int nValue) : m_nValue(nValue), m_nSeal(kAlive) {
    ++s_nLive;
  }
  Counted(const Counted &other) : m_nValue(other.m_nValue), m_nSeal(kAlive) {
    other.CheckAlive("copied from");
    ++s_nLive;
  }
  Counted &operator=(const Counted &other) {
    CheckAlive("assigned to");
    other.CheckAlive("assigned from");
    m_nValue = other.m_nValue;
    return *this;
  }
  ~Counted() {
    CheckAlive("destroyed");
    m_nSeal = kDead;
    --s_nLive;
  }

  void CheckAlive(const char *what) const {
    if (m_nSeal != kAlive) {
      ADD_FAILURE() << "an element that is not alive was " << what;
    }
  }

  int m_nValue;
  unsigned m_nSeal;

  static inline long s_nLive = 0;
  // With k >= 0, the default constructor after the next k ones throws (once).
  static inline long s_nThrowAfter = -1;
};

// The array with its capacity and growth increment in view.
template <class TYPE, class ARG_TYPE>
class TestArray : public CArray<TYPE, ARG_TYPE> {
public:
  int Capacity() const { return this->m_nCapacity; }
  int GrowBy() const { return this->m_nGrowBy; }
};

// Distinct elements (Make), the default element (IsDefault) and a readable
// form (Describe) for each element type.
template <class T> struct Elements;

template <> struct Elements<int> {
  static constexpr const char *kName = "int";
  static int Make(int k) { return 1000 + k; }
  static bool IsDefault(const int &v) { return v == 0; }
  static std::string Describe(const int &v) { return std::to_string(v); }
};

template <> struct Elements<CSession> {
  static constexpr const char *kName = "CSession";
  static CSession Make(int k) { return CSession(k, k + 2, k - 2, k * 0.5 + 1); }
  static bool IsDefault(const CSession &s) {
    return s.m_nPrice == 0 && s.m_nHigh == 0 && s.m_nLow == 0 &&
           s.m_dVolume == 0.0;
  }
  static std::string Describe(const CSession &s) {
    return std::to_string(s.m_nPrice) + "/" + std::to_string(s.m_nHigh) + "/" +
           std::to_string(s.m_nLow) + "/" + std::to_string(s.m_dVolume);
  }
};

template <> struct Elements<CNode> {
  static constexpr const char *kName = "CNode";
  static CNode Make(int k) {
    CNode node;
    node.m_nLeft = k;
    node.m_nRight = k + 100;
    return node;
  }
  static bool IsDefault(const CNode &n) {
    return n.m_nLeft == -1 && n.m_nRight == -1;
  }
  static std::string Describe(const CNode &n) {
    return std::to_string(n.m_nLeft) + "<>" + std::to_string(n.m_nRight);
  }
};

template <> struct Elements<CVolIndex> {
  static constexpr const char *kName = "CVolIndex";
  static CVolIndex Make(int k) { return CVolIndex(k, k * 0.25 + 1); }
  static bool IsDefault(const CVolIndex &e) {
    return e.m_dVolume == 0.0 && e.m_nIndex == -1;
  }
  static std::string Describe(const CVolIndex &e) {
    return std::to_string(e.m_dVolume) + "@" + std::to_string(e.m_nIndex);
  }
};

template <> struct Elements<Counted> {
  static constexpr const char *kName = "Counted";
  static Counted Make(int k) { return Counted(k); }
  static bool IsDefault(const Counted &c) {
    return c.m_nValue == Counted::kDefault;
  }
  static std::string Describe(const Counted &c) {
    return "#" + std::to_string(c.m_nValue);
  }
};

// Readable contents of an array.
template <class Array> std::vector<std::string> Contents(const Array &array) {
  using T = std::remove_cv_t<std::remove_reference_t<decltype(array[0])>>;
  std::vector<std::string> contents;
  for (int i = 0; i < array.GetSize(); ++i) {
    contents.push_back(Elements<T>::Describe(array[i]));
  }
  return contents;
}

// Everything that must stay as it was when an operation fails.
struct Snapshot {
  int size;
  int capacity;
  int growBy;
  const void *data;
  std::vector<std::string> contents;

  template <class TYPE, class ARG_TYPE>
  static Snapshot Of(const TestArray<TYPE, ARG_TYPE> &array) {
    return Snapshot{array.GetSize(), array.Capacity(), array.GrowBy(),
                    array.GetData(), Contents(array)};
  }
};

template <class TYPE, class ARG_TYPE>
void ExpectUnchanged(const TestArray<TYPE, ARG_TYPE> &array,
                     const Snapshot &before) {
  EXPECT_EQ(array.GetSize(), before.size);
  EXPECT_EQ(array.Capacity(), before.capacity);
  EXPECT_EQ(array.GrowBy(), before.growBy);
  EXPECT_EQ(array.GetData(), before.data);
  EXPECT_EQ(Contents(array), before.contents);
}

// Fills the array with Make(first), Make(first + 1), ... in exactly `count`
// slots: the buffer then has no spare capacity.
template <class TYPE, class ARG_TYPE>
void FillExactly(TestArray<TYPE, ARG_TYPE> &array, int count, int first = 0) {
  array.SetSize(count, 0);
  for (int i = 0; i < count; ++i) {
    array[i] = Elements<TYPE>::Make(first + i);
  }
}

// The element types with the ways the library and a host instantiate them.
template <class TYPE, class ARG_TYPE> struct Instantiation {
  using Type = TYPE;
  using Arg = ARG_TYPE;
  using Array = TestArray<TYPE, ARG_TYPE>;
};

using AllInstantiations = ::testing::Types<
    Instantiation<CSession, CSession &>, Instantiation<CNode, CNode &>,
    Instantiation<int, int &>, Instantiation<CVolIndex, CVolIndex>,
    Instantiation<Counted, Counted &>, Instantiation<Counted, const Counted &>>;

// Test names after the instantiation: CSession_ref, CVolIndex_value, ...
class InstantiationNames {
public:
  template <class Inst> static std::string GetName(int) {
    using Arg = typename Inst::Arg;
    const char *passing = !std::is_reference<Arg>::value ? "_value"
                          : std::is_const<std::remove_reference_t<Arg>>::value
                              ? "_constref"
                              : "_ref";
    return std::string(Elements<typename Inst::Type>::kName) + passing;
  }
};

// Checks at the end of each test that no counted element was leaked or
// destroyed twice, and that no raw block outlived its array.
template <class Inst> class ArrayTest : public ::testing::Test {
public:
  using T = typename Inst::Type;
  using A = typename Inst::Arg;
  using Array = typename Inst::Array;
  using E = Elements<T>;

  static T Make(int k) { return E::Make(k); }

protected:
  void SetUp() override {
    m_nLiveBefore = Counted::s_nLive;
    m_nBlocksBefore = volprofile::GetAllocationCounters().liveBlocks;
  }
  void TearDown() override {
    volprofile::ClearAllocationFailure();
    EXPECT_EQ(Counted::s_nLive, m_nLiveBefore) << "counted elements leaked";
    EXPECT_EQ(volprofile::GetAllocationCounters().liveBlocks, m_nBlocksBefore)
        << "raw blocks leaked";
  }

private:
  long m_nLiveBefore = 0;
  long long m_nBlocksBefore = 0;
};

} // namespace arraytest

#endif // VOLPROFILE_TESTS_CONTAINERS_ARRAY_TEST_SUPPORT_H
