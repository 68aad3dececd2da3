/*
 * Rebuilds the levels of a profile in tree order, in three steps that must run in sequence. The
 * build links one node to each level, the walk copies the levels reached into a separate array
 * from left to right, and that array then replaces the profile's levels. Node and level share one
 * index, with the root at 0.
 */
#include "reference/price_tree_reference.h"

int ReferenceBuildMergedBTree(SessionArrayProbe &profile,
                              CArray<CNode, CNode &> &nodes) {
  const int n = profile.m_arrSession.GetSize();
  nodes.SetSize(0, -1);
  nodes.SetSize(n, -1);
  for (int i = 1; i < n; ++i) {
    profile.DoMergeNode(nodes, 0, i);
  }
  return 1;
}

void ReferenceIteration(SessionArrayProbe &profile,
                        CArray<CNode, CNode &> &nodes, int node,
                        CArray<CSession, CSession &> &out, int &count) {
  // This test also covers an empty profile, where the root 0 does not exist.
  while (node < profile.m_arrSession.GetSize()) {
    if (nodes.GetAt(node).m_nLeft >= 0) {
      ReferenceIteration(profile, nodes, nodes.GetAt(node).m_nLeft, out, count);
    }
    // The count is shared by all the recursive calls, so a root with children 1 on the left and 2
    // on the right comes out as 1, 0, 2.
    out.GetAt(count) = profile.m_arrSession.GetAt(node);
    ++count;
    if (nodes.GetAt(node).m_nRight < 0) {
      return;
    }
    node = nodes.GetAt(node).m_nRight;
  }
}

int ReferenceStretchBTree(SessionArrayProbe &profile,
                          CArray<CNode, CNode &> &nodes,
                          CArray<CSession, CSession &> &out) {
  out.SetSize(profile.m_arrSession.GetSize(), -1);
  int count = 0;
  ReferenceIteration(profile, nodes, 0, out, count);
  out.SetSize(count, -1);
  return 1;
}

int ReferenceSortAndMerge(SessionArrayProbe &profile) {
  CArray<CNode, CNode &> nodes;
  CArray<CSession, CSession &> out;
  ReferenceBuildMergedBTree(profile, nodes);
  ReferenceStretchBTree(profile, nodes, out);
  profile.m_arrSession.Copy(out);
  return 1;
}
