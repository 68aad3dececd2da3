#ifndef VOLPROFILE_DISTRIBUTION_SESSION_ARRAY_H
#define VOLPROFILE_DISTRIBUTION_SESSION_ARRAY_H

#include <volprofile/containers/array.h>
#include <volprofile/export.h>
#include <volprofile/platform/char_string.h>
#include <volprofile/records/node.h>
#include <volprofile/records/session.h>
#include <volprofile/volindex/vol_index_array.h>

// A distribution of traded volume over price. The host adds ticks and ranges
// (each one price level, in arrival order), has them sorted and merged into
// one level per price, optionally shrinks them to a number of levels, and
// reads them back. Derived classes reach both arrays, the volume index and
// the alternative sort-and-merge procedures.
//
// Failures leave by CException*, except for the three adding operations,
// which report them as 0.
class VOLPROFILE_EXPORT CSessionArray {
public:
  // Both arrays empty; the volume index's search start unset.
  CSessionArray();
  CSessionArray(const CSessionArray &) = delete;
  CSessionArray &operator=(const CSessionArray &) = delete;
  virtual ~CSessionArray();

  // Appends the level (price, high, low, volume) as given. Returns 1, or 0
  // when the array cannot grow; the array is then as it was.
  int fnAddRange(int nPrice, int nHigh, int nLow, double dVolume);
  // fnAddRange(price, price, price, volume).
  int fnAddTick(int nPrice, double dVolume);
  // Appends copies of all of arrSession's levels. Returns 1, or 0 when the
  // array cannot grow or arrSession is this object; nothing changes then.
  int fnAppendArray(CSessionArray &arrSession);

  int fnGetSize();
  // The level at nIndex, valid until the levels change. An index outside
  // 0 to fnGetSize() - 1 raises the invalid-argument exception.
  const CSession &fnGetSession(int nIndex);
  // The largest volume, or 0.0 when no volume is positive.
  double fnGetMaxVolume();

  // The level's price, high or low as a decimal integer ("%d"). A bad index
  // raises the invalid-argument exception.
  CString fnGetPriceString(int nIndex);
  CString fnGetHignString(int nIndex);
  CString fnGetLowString(int nIndex);
  // The level's volume truncated toward zero, in full ("5000000000"), or
  // "nan", "inf", "-inf". A bad index raises the invalid-argument exception.
  CString fnGetVolumeString(int nIndex);

  // Empties both arrays (freeing their buffers) and unsets the search start.
  void fnRemoveAll();

  // Sorts and merges the levels into one per price, ascending: the level of
  // each price that was added first receives the highest high, the lowest low
  // and the sum of the volumes (added in arrival order). Returns 1. Raises the
  // memory exception when its temporaries cannot be had; the levels are then
  // as they were.
  int fnSortAndMerge();

  // Folds the interior level of smallest volume into its nearer non-empty
  // neighbour, fnGetSize() - nCount times, then removes the empty levels.
  // Returns 1. Raises the invalid-argument exception when a fold has no level
  // to fold or no neighbour (for example a count below 2); the folds made
  // before it stay and no level has been removed yet.
  int fnShrink(int nCount);

protected:
  // Fills the volume index with one (volume, position) entry per level, sorted
  // by CVolIndexArray::Compare, and unsets its search start. Returns 1. A
  // memory exception leaves the index empty.
  int DoBuildVolumeIndexArray();

  // The price tree: fills arrNode with one node per level, linked so that
  // every level is placed in arrival order; levels of a price already placed
  // are merged into the first of them. Returns 1.
  int DoBuildMergedBTree(CArray<CNode, CNode &> &arrNode);
  // Places level nIndex in the subtree rooted at nNode: linked as a new child
  // or merged into the level of its price.
  void DoMergeNode(CArray<CNode, CNode &> &arrNode, int nNode, int nIndex);
  // Walks the tree in price order into arrOut, one level per price. Returns 1.
  int DoStretchBTree(CArray<CNode, CNode &> &arrNode,
                     CArray<CSession, CSession &> &arrOut);
  // Emits the subtree rooted at nNode in price order into arrOut from slot
  // nCount on, advancing nCount.
  void DoIteration(CArray<CNode, CNode &> &arrNode, int nNode,
                   CArray<CSession, CSession &> &arrOut, int &nCount);

  // Adjacent-exchange sort of the levels by their price ranges, merging
  // nested ranges, then removes the empty levels. Returns 1.
  int DoSort();
  // Merges every level whose range lies within an earlier level's range into
  // that level, then removes the empty levels. Returns 1.
  int DoMerge();
  // DoSort through an index permutation; levels of volume 0 are kept.
  // Returns 1. Raises the memory exception, levels unchanged, when the
  // permutation cannot be had.
  int DoIndexedSort();
  // Merges each level into the next later level of its price, without
  // reordering. Returns 1. Raises the memory exception, levels unchanged, when
  // the permutation cannot be had.
  int DoIndexedMerge();

  CArray<CSession, CSession &> m_arrSession;
  CVolIndexArray m_arrVolIndex;

private:
  // Appends its merged levels straight into m_arrSession.
  friend class CLevelAccumulator;
};

#endif // VOLPROFILE_DISTRIBUTION_SESSION_ARRAY_H
