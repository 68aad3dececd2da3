/*
 * Builds and compares arrays of levels and nodes for the tests. Two volumes count as equal only
 * when their bits agree, so no rounding difference slips through. The comparisons return a gtest
 * AssertionResult that names the first differing index with both values, and the filling and
 * reading helpers convert between a plain vector and the array type.
 */
#ifndef VOLPROFILE_TESTS_SUPPORT_LEVELS_H
#define VOLPROFILE_TESTS_SUPPORT_LEVELS_H

// Filling, reading and comparing levels (bit for bit) in the tests.
#include <volprofile/volprofile.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

// A price offset from `price` by `delta`, held inside the 32-bit range.
inline int PriceNear(long long price, long long delta) {
  // The sum is taken in 64 bits and clamped before the cast: INT_MAX plus 5 gives 2147483652 and
  // comes back as INT_MAX. The sum itself must fit in a long long.
  const long long value = price + delta;
  return static_cast<int>(value < INT_MIN   ? INT_MIN
                          : value > INT_MAX ? INT_MAX
                                            : value);
}

// Compared as bits, 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits; == on
// doubles gives the opposite in both cases.
inline std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline bool SameLevel(const CSession &a, const CSession &b) {
  return a.m_nPrice == b.m_nPrice && a.m_nHigh == b.m_nHigh &&
         a.m_nLow == b.m_nLow && Bits(a.m_dVolume) == Bits(b.m_dVolume);
}

// Equal sizes and bit-identical levels.
inline ::testing::AssertionResult
SameLevels(const CArray<CSession, CSession &> &actual,
           const CArray<CSession, CSession &> &expected) {
  // Sizes go first, so that the loop below can use one index for both arrays.
  if (actual.GetSize() != expected.GetSize()) {
    return ::testing::AssertionFailure() << "size " << actual.GetSize()
                                         << ", expected " << expected.GetSize();
  }
  for (int i = 0; i < actual.GetSize(); ++i) {
    const CSession &a = actual.GetAt(i);
    const CSession &e = expected.GetAt(i);
    if (!SameLevel(a, e)) {
      return ::testing::AssertionFailure()
             << "level " << i << ": (" << a.m_nPrice << ", " << a.m_nHigh
             << ", " << a.m_nLow << ", " << a.m_dVolume << "), expected ("
             << e.m_nPrice << ", " << e.m_nHigh << ", " << e.m_nLow << ", "
             << e.m_dVolume << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Works as SameLevels does, but nodes hold integer links, for which plain comparison is already
// exact.
inline ::testing::AssertionResult
SameNodes(const CArray<CNode, CNode &> &actual,
          const CArray<CNode, CNode &> &expected) {
  if (actual.GetSize() != expected.GetSize()) {
    return ::testing::AssertionFailure() << "size " << actual.GetSize()
                                         << ", expected " << expected.GetSize();
  }
  for (int i = 0; i < actual.GetSize(); ++i) {
    const CNode &a = actual.GetAt(i);
    const CNode &e = expected.GetAt(i);
    if (a.m_nLeft != e.m_nLeft || a.m_nRight != e.m_nRight) {
      return ::testing::AssertionFailure()
             << "node " << i << ": (" << a.m_nLeft << ", " << a.m_nRight
             << "), expected (" << e.m_nLeft << ", " << e.m_nRight << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

inline void Fill(CArray<CSession, CSession &> &levels,
                 const std::vector<CSession> &content) {
  levels.SetSize(0, -1);
  for (const CSession &level : content) {
    // Add takes a non-const reference, so the const element needs a local copy to bind to.
    CSession copy(level);
    levels.Add(copy);
  }
}

inline std::vector<CSession>
Contents(const CArray<CSession, CSession &> &levels) {
  std::vector<CSession> content;
  for (int i = 0; i < levels.GetSize(); ++i) {
    content.push_back(levels.GetAt(i));
  }
  return content;
}

#endif // VOLPROFILE_TESTS_SUPPORT_LEVELS_H
