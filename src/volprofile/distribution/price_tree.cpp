// Sort and merge through the price tree: fnSortAndMerge and its steps.
#include <volprofile/distribution/internal/price_tree.h>
#include <volprofile/distribution/session_array.h>

int CSessionArray::fnSortAndMerge() {
  // Strictly ascending levels are their own walk: the tree, the walk and the
  // copy back would leave them as they are.
  if (volprofile::internal::AreOwnWalk(m_arrSession)) {
    return 1;
  }
  CArray<CNode, CNode &> arrNode;
  CArray<CSession, CSession &> arrOut;
  arrNode.SetSize(m_arrSession.GetSize(), -1);
  // The build lists the walk's order in arrOut: the walk is a gather.
  volprofile::internal::BuildMergedPriceTree(m_arrSession, arrNode, &arrOut);
  volprofile::internal::EmitListedLevels(m_arrSession, arrOut);
  // Shrinks or keeps the size: needs no memory. No level (no price) leaves
  // the buffer freed.
  volprofile::internal::CopyLevelsBack(m_arrSession, arrOut);
  return 1;
}

int CSessionArray::DoBuildMergedBTree(CArray<CNode, CNode &> &arrNode) {
  const int n = m_arrSession.GetSize();
  arrNode.SetSize(0, -1);
  arrNode.SetSize(n, -1);
  volprofile::internal::BuildMergedPriceTree(m_arrSession, arrNode, nullptr);
  return 1;
}

void CSessionArray::DoMergeNode(CArray<CNode, CNode &> &arrNode, int nNode,
                                int nIndex) {
  const int nPrice = m_arrSession.GetAt(nIndex).m_nPrice;
  for (;;) {
    CSession &level = m_arrSession.GetAt(nNode);
    if (nPrice < level.m_nPrice) {
      CNode &node = arrNode.GetAt(nNode);
      if (node.m_nLeft == -1) {
        node.m_nLeft = nIndex;
        return;
      }
      nNode = node.m_nLeft;
    } else if (nPrice > level.m_nPrice) {
      CNode &node = arrNode.GetAt(nNode);
      if (node.m_nRight == -1) {
        node.m_nRight = nIndex;
        return;
      }
      nNode = node.m_nRight;
    } else {
      volprofile::internal::MergeLevelInto(level, m_arrSession.GetAt(nIndex));
      return;
    }
  }
}

int CSessionArray::DoStretchBTree(CArray<CNode, CNode &> &arrNode,
                                  CArray<CSession, CSession &> &arrOut) {
  arrOut.SetSize(m_arrSession.GetSize(), -1);
  int nCount = 0;
  DoIteration(arrNode, 0, arrOut, nCount);
  arrOut.SetSize(nCount, -1);
  return 1;
}

void CSessionArray::DoIteration(CArray<CNode, CNode &> &arrNode, int nNode,
                                CArray<CSession, CSession &> &arrOut,
                                int &nCount) {
  volprofile::internal::WalkPriceTree(arrNode, m_arrSession, nNode, arrOut,
                                      nCount);
}
