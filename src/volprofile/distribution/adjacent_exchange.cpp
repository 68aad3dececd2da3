// The adjacent-exchange sort and the containment merge of CSessionArray: both
// treat a level as the closed price range from its low to its high, merge
// levels by containment of these ranges, and remove the empty levels.
#include <volprofile/distribution/internal/level_exchange.h>
#include <volprofile/distribution/internal/levels.h>
#include <volprofile/distribution/session_array.h>

using volprofile::internal::AbsorbLevel;
using volprofile::internal::AbsorbLowerLevel;
using volprofile::internal::ClassifyPair;
using volprofile::internal::CopyLevel;
using volprofile::internal::IsEmptyLevel;
using volprofile::internal::PairOrder;
using volprofile::internal::SwapLevels;

namespace {

// Drops every empty level, keeping the order of the others.
void RemoveEmptyLevels(CArray<CSession, CSession &> &levels) {
  const CSession *data = levels.GetData();
  volprofile::internal::RemoveLevelsWhere(
      levels, [data](int p) { return IsEmptyLevel(data[p]); });
}

} // namespace

int CSessionArray::DoSort() {
  const int n = m_arrSession.GetSize();
  // The size stays put until the compaction, so the buffer does too.
  CSession *data = m_arrSession.GetData();
  volprofile::internal::RunExchangePasses(n, [data](int k) {
    CSession &lower = data[k];
    CSession &upper = data[k + 1];
    if (IsEmptyLevel(lower)) {
      return false;
    }
    if (IsEmptyLevel(upper)) {
      CopyLevel(upper, lower);
      lower.m_dVolume = 0.0;
      return true;
    }
    const PairOrder order = ClassifyPair(lower, upper);
    switch (order) {
    case PairOrder::kAbove:
      SwapLevels(lower, upper);
      return true;
    case PairOrder::kWithin:
    case PairOrder::kContaining:
      AbsorbLowerLevel(upper, lower, order);
      lower.m_dVolume = 0.0;
      return true;
    case PairOrder::kBelow:
    case PairOrder::kPartialOverlap:
      break;
    }
    return false;
  });
  RemoveEmptyLevels(m_arrSession);
  return 1;
}

int CSessionArray::DoMerge() {
  const int n = m_arrSession.GetSize();
  CSession *data = m_arrSession.GetData();
  for (int j = 0; j < n; ++j) {
    CSession &survivor = data[j];
    // Emptiness counts only here: a survivor whose volume reaches 0 while it
    // absorbs (a negative volume meeting a positive one) goes on absorbing.
    if (IsEmptyLevel(survivor)) {
      continue;
    }
    const int high = survivor.m_nHigh;
    const int low = survivor.m_nLow;
    for (int k = j + 1; k < n; ++k) {
      CSession &later = data[k];
      // All three tests at once, so that the one branch is rarely taken and
      // well predicted even where the prices are in random order.
      const bool absorbs = (later.m_nHigh <= high) & (later.m_nLow >= low) &
                           !IsEmptyLevel(later);
      if (absorbs) {
        AbsorbLevel(survivor, later);
        later.m_dVolume = 0.0;
      }
    }
  }
  RemoveEmptyLevels(m_arrSession);
  return 1;
}
