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

// The walk's output when its order is already listed: for each slot k of
// `out`, copies level out[k].m_nPrice of `levels` (its data fields, as the
// assignment does) into slot k. The listed indices must be valid levels.
// The levels are fetched a few slots ahead, as their addresses are known:
// a gather in price order otherwise waits on one memory access after another.
inline void EmitListedLevels(const CArray<CSession, CSession &> &levels,
                             CArray<CSession, CSession &> &out) {
  const CSession *source = levels.GetData();
  CSession *target = out.GetData();
  const int count = out.GetSize();
  constexpr int kAhead = 16;
  for (int k = 0; k < count; ++k) {
    if (k + kAhead < count) {
      __builtin_prefetch(source + target[k + kAhead].m_nPrice);
    }
    const CSession &level = source[target[k].m_nPrice];
    CSession &slot = target[k];
    slot.m_nPrice = level.m_nPrice;
    slot.m_nHigh = level.m_nHigh;
    slot.m_nLow = level.m_nLow;
    slot.m_dVolume = level.m_dVolume;
  }
}

// Makes `levels` an element-wise copy of `out`, as Copy does (SetSize, then
// the data fields of each element), without a call per element.
inline void CopyLevelsBack(CArray<CSession, CSession &> &levels,
                           const CArray<CSession, CSession &> &out) {
  const int count = out.GetSize();
  levels.SetSize(count, -1);
  const CSession *source = out.GetData();
  CSession *target = levels.GetData();
  for (int k = 0; k < count; ++k) {
    target[k].m_nPrice = source[k].m_nPrice;
    target[k].m_nHigh = source[k].m_nHigh;
    target[k].m_nLow = source[k].m_nLow;
    target[k].m_dVolume = source[k].m_dVolume;
  }
}

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_PRICE_TREE_WALK_H
