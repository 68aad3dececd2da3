#ifndef VOLPROFILE_DISTRIBUTION_INTERNAL_MONOTONE_QUEUE_H
#define VOLPROFILE_DISTRIBUTION_INTERNAL_MONOTONE_QUEUE_H

#include <cstddef>
#include <cstdint>

namespace volprofile {
namespace internal {

// A level that may be folded: its volume when it entered the queue, and its
// position.
struct FoldCandidate {
  double volume;
  int position;
};

// A growable buffer of candidates on the raw storage.
class CandidateList {
public:
  CandidateList() = default;
  CandidateList(const CandidateList &) = delete;
  CandidateList &operator=(const CandidateList &) = delete;
  ~CandidateList();

  // Raises the memory exception, the list unchanged, when it cannot grow.
  void Add(const FoldCandidate &candidate);
  // Inserts at `index`, moving the later ones up. Fails as Add does.
  void Insert(std::size_t index, const FoldCandidate &candidate);
  // Makes room for `count` candidates. Fails as Add does.
  void Reserve(std::size_t count);
  // Empties the list; its room stays.
  void Clear() { m_nSize = 0; }
  std::size_t Size() const { return m_nSize; }
  FoldCandidate &operator[](std::size_t i) { return m_pData[i]; }

private:
  FoldCandidate *m_pData = nullptr;
  std::size_t m_nSize = 0;
  std::size_t m_nCapacity = 0;
};

// A priority queue of candidates with non-negative, non-NaN volumes whose
// smallest (volume, position) comes out first, for a sequence of removals
// that never decreases: every candidate added has a volume at least that of
// the last one removed. A radix heap over the volumes' bits (which order
// non-negative doubles as their values do): adding costs one append, and a
// candidate moves down at most 64 buckets over its life.
class MonotoneQueue {
public:
  // Raises the memory exception, the queue unchanged, when it cannot grow.
  void Add(const FoldCandidate &candidate);
  // Takes out the smallest candidate; false when the queue is empty. May
  // raise the memory exception while it sorts its buckets, with no candidate
  // lost or taken out.
  bool TakeSmallest(FoldCandidate &candidate);

private:
  static constexpr int kBuckets = 65;

  int BucketOf(std::uint64_t key) const;

  // Bucket b > 0 holds the keys whose highest bit that differs from m_nLast
  // is bit b - 1; bucket 0 the keys equal to m_nLast, by ascending position,
  // taken from m_nHead on.
  CandidateList m_buckets[kBuckets];
  std::size_t m_nHead = 0;
  std::uint64_t m_nLast = 0;
  // Bit b - 1 set: bucket b (1 to 64) holds candidates.
  std::uint64_t m_nFilled = 0;
};

} // namespace internal
} // namespace volprofile

#endif // VOLPROFILE_DISTRIBUTION_INTERNAL_MONOTONE_QUEUE_H
