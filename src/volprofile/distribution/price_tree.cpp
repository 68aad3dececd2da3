// Sort and merge through the price tree: fnSortAndMerge and its steps.
#include <volprofile/distribution/internal/price_level_merge.h>
#include <volprofile/distribution/internal/price_tree_build.h>
#include <volprofile/distribution/internal/price_tree_walk.h>
#include <volprofile/distribution/internal/sort_and_merge_run.h>
#include <volprofile/distribution/session_array.h>

namespace {

// Publishes a run for the duration of one fnSortAndMerge call, also when the
// call is left by an exception.
class RunScope {
public:
  RunScope(volprofile::internal::SortAndMergeRun *&slot,
           volprofile::internal::SortAndMergeRun &run)
      : m_slot(slot) {
    m_slot = &run;
  }
  RunScope(const RunScope &) = delete;
  RunScope &operator=(const RunScope &) = delete;
  ~RunScope() { m_slot = nullptr; }

private:
  volprofile::internal::SortAndMergeRun *&m_slot;
};

} // namespace

int CSessionArray::fnSortAndMerge() {
  // Strictly ascending levels are their own walk: the tree, the walk and the
  // copy back would leave them as they are.
  if (volprofile::internal::AreOwnWalk(m_arrSession)) {
    return 1;
  }
  CArray<CNode, CNode &> arrNode;
  CArray<CSession, CSession &> arrOut;
  volprofile::internal::SortAndMergeRun run;
  run.output = &arrOut;
  {
    RunScope scope(m_pSortAndMergeRun, run);
    if (DoBuildMergedBTree(arrNode) == 0) {
      return 0;
    }
  }
  if (run.listed) {
    // The build has listed the walk's order: the walk is a gather.
    volprofile::internal::EmitListedLevels(m_arrSession, arrOut);
  } else if (DoStretchBTree(arrNode, arrOut) == 0) {
    return 0;
  }
  // Shrinks or keeps the size: needs no memory.
  volprofile::internal::CopyLevelsBack(m_arrSession, arrOut);
  return 1;
}

int CSessionArray::DoBuildMergedBTree(CArray<CNode, CNode &> &arrNode) {
  const int n = m_arrSession.GetSize();
  arrNode.SetSize(0, -1);
  arrNode.SetSize(n, -1);
  volprofile::internal::BuildMergedPriceTree(m_arrSession, arrNode,
                                             m_pSortAndMergeRun);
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
  volprofile::internal::GrowingNodeStack stack;
  volprofile::internal::WalkPriceTree(arrNode, m_arrSession, nNode, arrOut,
                                      nCount, stack);
}
