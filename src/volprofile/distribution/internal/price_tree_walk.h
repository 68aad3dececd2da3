#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_WALK_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_WALK_H

#include <volprofile/containers/array.h>
#include <volprofile/platform/raw_storage.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>

#include <cstddef>

namespace volprofile {
namespace internal {

// Emits the subtree of `nodes` rooted at `node` in price order (left subtree,
// node, right subtree) into `out` from slot `count` on, advancing `count`:
// the recursive walk that follows left links by a call and right links by a
// loop, with `stack` in place of the calls. Stack holds the nodes whose left
// subtree is being emitted. A node at or beyond the number of levels ends its
// chain, as the loop's test does. Accesses are bounds-checked: a bad index
// raises the invalid-argument exception.
template <class Stack>
void WalkPriceTree(const CArray<CNode, CNode &> &nodes,
                   const CArray<CSession, CSession &> &levels, int node,
                   CArray<CSession, CSession &> &out, int &count,
                   Stack &stack) {
  const int n = levels.GetSize();
  for (;;) {
    if (node < n) {
      const int left = nodes.GetAt(node).m_nLeft;
      if (left >= 0) {
        stack.Push(node);
        node = left;
        continue;
      }
    } else if (stack.IsEmpty()) {
      return;
    } else {
      node = stack.Pop();
    }
    // Emit the node, then go right; a chain without a right link returns to
    // the node waiting for its left subtree.
    for (;;) {
      stack.LookAhead(count);
      out.GetAt(count) = levels.GetAt(node);
      ++count;
      const int right = nodes.GetAt(node).m_nRight;
      if (right >= 0) {
        node = right;
        break;
      }
      if (stack.IsEmpty()) {
        return;
      }
      node = stack.Pop();
    }
  }
}

// A walk stack in raw storage, growing by doubling. The first entries live
// inside the object. Push raises the memory exception when it cannot grow.
class GrowingNodeStack {
public:
  GrowingNodeStack() = default;
  GrowingNodeStack(const GrowingNodeStack &) = delete;
  GrowingNodeStack &operator=(const GrowingNodeStack &) = delete;
  ~GrowingNodeStack() { RawFree(m_pHeap); }

  bool IsEmpty() const { return m_nSize == 0; }
  void Push(int node) {
    if (m_nSize == m_nCapacity) {
      Grow();
    }
    m_pEntries[m_nSize++] = node;
  }
  int Pop() { return m_pEntries[--m_nSize]; }
  void LookAhead(int) {}

private:
  void Grow() {
    const std::size_t capacity = m_nCapacity * 2;
    auto *heap =
        static_cast<int *>(RawReallocate(m_pHeap, capacity * sizeof(int)));
    if (m_pHeap == nullptr) {
      for (std::size_t i = 0; i < m_nSize; ++i) {
        heap[i] = m_inline[i];
      }
    }
    m_pHeap = heap;
    m_pEntries = heap;
    m_nCapacity = capacity;
  }

  static constexpr std::size_t kInline = 64;
  int m_inline[kInline];
  int *m_pHeap = nullptr;
  int *m_pEntries = m_inline;
  std::size_t m_nSize = 0;
  std::size_t m_nCapacity = kInline;
};

// A walk stack kept in the high fields of the output's last slots, for a
// walk whose output has exactly one slot per node it emits. Then every
// entry (a node not yet emitted) lies above the next slot to be written:
// with s entries and e slots still unwritten, s < e, as the node being
// emitted is unwritten too and is not on the stack.
//
// The price fields of the unwritten slots hold the nodes in the order the
// walk emits them (the tree build leaves them there), so the walk can fetch
// the levels and nodes it will need a few steps ahead: a random tree's walk
// otherwise waits on one memory access after another.
class OutputTailStack {
public:
  OutputTailStack(CArray<CSession, CSession &> &out,
                  const CArray<CSession, CSession &> &levels,
                  const CArray<CNode, CNode &> &nodes)
      : m_pOut(out.GetData()), m_nOut(out.GetSize()),
        m_pTop(out.GetData() + out.GetSize()), m_pLevels(levels.GetData()),
        m_pNodes(nodes.GetData()), m_nLevels(levels.GetSize()),
        m_nNodes(nodes.GetSize()) {}

  bool IsEmpty() const { return m_nSize == 0; }
  void Push(int node) { m_pTop[-1 - m_nSize++].m_nHigh = node; }
  int Pop() { return m_pTop[-1 - --m_nSize].m_nHigh; }
  void LookAhead(int count) {
    const int ahead = count + kDistance;
    if (ahead >= 0 && ahead < m_nOut) {
      const int node = m_pOut[ahead].m_nPrice;
      if (node >= 0 && node < m_nLevels && node < m_nNodes) {
        __builtin_prefetch(m_pLevels + node);
        __builtin_prefetch(m_pNodes + node);
      }
    }
  }

private:
  static constexpr int kDistance = 16;
  const CSession *m_pOut;
  int m_nOut;
  CSession *m_pTop;
  const CSession *m_pLevels;
  const CNode *m_pNodes;
  int m_nLevels;
  int m_nNodes;
  std::ptrdiff_t m_nSize = 0;
};

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_WALK_H
