#include <volprofile/distribution/internal/monotone_queue.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/raw_storage.h>

#include <algorithm>
#include <cstring>

namespace volprofile {
namespace internal {
namespace {

std::uint64_t KeyOf(double dVolume) {
  std::uint64_t bits;
  std::memcpy(&bits, &dVolume, sizeof bits);
  return bits;
}

bool ByPosition(const FoldCandidate &a, const FoldCandidate &b) {
  return a.position < b.position;
}

} // namespace

CandidateList::~CandidateList() { RawFree(m_pData); }

void CandidateList::Reserve(std::size_t count) {
  if (count <= m_nCapacity) {
    return;
  }
  std::size_t capacity = m_nCapacity < 16 ? 16 : m_nCapacity * 2;
  if (capacity < count) {
    capacity = count;
  }
  if (capacity > static_cast<std::size_t>(-1) / sizeof(FoldCandidate)) {
    AfxThrowMemoryException();
  }
  m_pData = static_cast<FoldCandidate *>(
      RawReallocate(m_pData, capacity * sizeof(FoldCandidate)));
  m_nCapacity = capacity;
}

void CandidateList::Add(const FoldCandidate &candidate) {
  Reserve(m_nSize + 1);
  m_pData[m_nSize++] = candidate;
}

void CandidateList::Insert(std::size_t index, const FoldCandidate &candidate) {
  Reserve(m_nSize + 1);
  std::memmove(static_cast<void *>(m_pData + index + 1), m_pData + index,
               (m_nSize - index) * sizeof(FoldCandidate));
  m_pData[index] = candidate;
  ++m_nSize;
}

int MonotoneQueue::BucketOf(std::uint64_t key) const {
  return key == m_nLast ? 0 : 64 - __builtin_clzll(key ^ m_nLast);
}

void MonotoneQueue::Add(const FoldCandidate &candidate) {
  const int bucket = BucketOf(KeyOf(candidate.volume));
  if (bucket != 0) {
    m_buckets[bucket].Add(candidate);
    m_nFilled |= std::uint64_t{1} << (bucket - 1);
    return;
  }
  // Equal to the last volume taken (only an infinite one can be): its place
  // among the others of that volume is by position.
  CandidateList &equal = m_buckets[0];
  std::size_t at = m_nHead;
  while (at < equal.Size() && equal[at].position < candidate.position) {
    ++at;
  }
  equal.Insert(at, candidate);
}

bool MonotoneQueue::TakeSmallest(FoldCandidate &candidate) {
  CandidateList &equal = m_buckets[0];
  if (m_nHead == equal.Size()) {
    if (m_nFilled == 0) {
      return false;
    }
    const int bucket = __builtin_ctzll(m_nFilled) + 1;
    CandidateList &source = m_buckets[bucket];
    std::uint64_t smallest = KeyOf(source[0].volume);
    for (std::size_t i = 1; i < source.Size(); ++i) {
      smallest = std::min(smallest, KeyOf(source[i].volume));
    }
    // Once the last key is the source's smallest, each of its keys belongs
    // to a lower bucket, all of which are empty now (bucket 0 is used up).
    const std::uint64_t last = m_nLast;
    m_nLast = smallest;
    equal.Clear();
    m_nHead = 0;
    std::uint64_t filled = m_nFilled & ~(std::uint64_t{1} << (bucket - 1));
    try {
      for (std::size_t i = 0; i < source.Size(); ++i) {
        const int to = BucketOf(KeyOf(source[i].volume));
        m_buckets[to].Add(source[i]);
        if (to != 0) {
          filled |= std::uint64_t{1} << (to - 1);
        }
      }
    } catch (CMemoryException *) {
      // The source still holds them all: drop the copies made so far.
      for (int b = 0; b < bucket; ++b) {
        m_buckets[b].Clear();
      }
      m_nLast = last;
      throw;
    }
    m_nFilled = filled;
    source.Clear();
    std::sort(&equal[0], &equal[0] + equal.Size(), ByPosition);
  }
  candidate = equal[m_nHead++];
  return true;
}

} // namespace internal
} // namespace volprofile
