#ifndef VOLPROFILE_TOOLS_CORE_HOST_PROFILE_H
#define VOLPROFILE_TOOLS_CORE_HOST_PROFILE_H

#include <volprofile/volprofile.h>

#include <cstdint>

namespace volprofile {
namespace cli {

// The host's session array. It merges as it goes, so that a long input never
// holds more than a bounded batch of raw levels at once.
class CHostProfile : public CSessionArray {
public:
  // The fewest raw levels gathered before a merge; a batch is never smaller
  // than the levels already merged, so that the merges cost amortised linear
  // time.
  static constexpr int kDefaultBatch = 1 << 18;

  // nMinimumBatch: kDefaultBatch; tests give a small one so that small
  // inputs run the merge between batches.
  explicit CHostProfile(int nMinimumBatch = kDefaultBatch)
      : m_nMinimumBatch(nMinimumBatch) {}

  // fnAddTick and fnAddRange that throw Failure (internal) when the array
  // cannot grow, merging a full batch first.
  void AddTick(int nPrice, double dVolume);
  void AddRange(int nPrice, int nHigh, int nLow, double dVolume);

  // Brings every level into merged form: ascending, one level per price.
  void Finish();

  // Multiplies every price, high and low by nFactor (> 0). Returns false,
  // changing nothing, when a result would not fit a 32-bit price.
  bool Scale(std::int64_t nFactor);

  // Shrinks the merged levels to nCount with fnShrink. Levels of volume 0
  // are removed first: the shrink cannot fold toward an empty end level, and
  // it would remove them all the same.
  void Shrink(int nCount);

  // The raw levels added since the last merge.
  int PendingLevels() const { return m_arrSession.GetSize() - m_nMerged; }

  // The levels, for saving and loading.
  CArray<CSession, CSession &> &Levels() { return m_arrSession; }

private:
  void MergeIfFull();

  int m_nMinimumBatch;
  int m_nMerged = 0; // leading levels already merged, one per price
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_HOST_PROFILE_H
