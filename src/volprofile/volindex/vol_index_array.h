#ifndef VOLPROFILE_VOLINDEX_VOL_INDEX_ARRAY_H
#define VOLPROFILE_VOLINDEX_VOL_INDEX_ARRAY_H

#include <volprofile/containers/array.h>
#include <volprofile/export.h>
#include <volprofile/records/vol_index.h>

// The array of volume index entries is part of the library's interface: its
// members and its table of virtual operations are exported from the library.
extern template class VOLPROFILE_EXPORT CArray<CVolIndex, CVolIndex>;

class CSessionArray;

// The volume index: price levels listed by volume, each entry a volume and the
// level's position. Sorted with Compare, the entries stand in ascending volume
// and, for equal volumes, ascending position; FindIndexArrayIndex relies on
// that order from the search start on.
class VOLPROFILE_EXPORT CVolIndexArray : public CArray<CVolIndex, CVolIndex> {
public:
  using Comparator = int (*)(const CVolIndex *, const CVolIndex *);

  // An empty index with the search start unset (-1).
  CVolIndexArray();
  ~CVolIndexArray() override;

  // Sorts all entries in place with the C library's sort and the given
  // comparator, unchanged. The search start is not changed.
  void Sort(Comparator compare);

  // Position of the entry that holds exactly this volume and level position,
  // searched from the search start on, or -1. With two or more entries, a
  // search start at or past the end raises the invalid-argument exception.
  int FindIndexArrayIndex(double dVolume, int nIndex) const;

  // Search start -1 (unset, searched from position 0).
  void InitZeroCount();
  // Search start + 1, with no check.
  void AddZeroCount();
  // The search start, or 0 while it is unset.
  int fnGetDataStartIdx() const;

  // The lowest position that FindIndexArrayIndex searches; -1 means unset.
  int m_nDataStartIdx;

protected:
  friend class CSessionArray;

  // The index's order as a sort comparator: ascending volume, equal volumes in
  // ascending position. Never returns 0: equal entries compare as 1.
  static int Compare(const CVolIndex *pLeft, const CVolIndex *pRight);
};

#endif // VOLPROFILE_VOLINDEX_VOL_INDEX_ARRAY_H
