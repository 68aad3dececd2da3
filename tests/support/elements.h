#ifndef VOLPROFILE_TESTS_SUPPORT_ELEMENTS_H
#define VOLPROFILE_TESTS_SUPPORT_ELEMENTS_H

#include <volprofile/volprofile.h>

namespace reliability {

// A distinct, recognisable element for each i, for every element type.
template <class TYPE> TYPE Element(int i);

template <> inline int Element<int>(int i) { return 1000 + i; }

template <> inline CSession Element<CSession>(int i) {
  return CSession(100 + i, 110 + i, 90 + i, 0.5 * i + 0.25);
}

template <> inline CNode Element<CNode>(int i) {
  CNode node;
  node.m_nLeft = i;
  node.m_nRight = -i - 2;
  return node;
}

template <> inline CVolIndex Element<CVolIndex>(int i) {
  return CVolIndex(i, 1.5 * i + 0.125);
}

// Gives the array nSize elements, Element(nFirst) onwards. A new array then
// has exactly nSize slots.
template <class TYPE, class ARG_TYPE>
void Fill(CArray<TYPE, ARG_TYPE> &array, int nSize, int nFirst = 0) {
  array.SetSize(nSize, -1);
  for (int i = 0; i < nSize; ++i) {
    TYPE element = Element<TYPE>(nFirst + i);
    array.SetAt(i, element);
  }
}

// The four instantiations, as test type parameters.
template <class TYPE, class ARG_TYPE> struct ArrayKind {
  static const char *Name();
  using Type = TYPE;
  using Arg = ARG_TYPE;
  using Array = CArray<TYPE, ARG_TYPE>;
};
using IntArrayKind = ArrayKind<int, int &>;
using SessionArrayKind = ArrayKind<CSession, CSession &>;
using NodeArrayKind = ArrayKind<CNode, CNode &>;
using VolIndexArrayKind = ArrayKind<CVolIndex, CVolIndex>;

template <> inline const char *IntArrayKind::Name() { return "CArray<int>"; }
template <> inline const char *SessionArrayKind::Name() {
  return "CArray<CSession>";
}
template <> inline const char *NodeArrayKind::Name() { return "CArray<CNode>"; }
template <> inline const char *VolIndexArrayKind::Name() {
  return "CArray<CVolIndex>";
}

} // namespace reliability

#endif // VOLPROFILE_TESTS_SUPPORT_ELEMENTS_H
