#ifndef VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_ALTERNATIVES_REFERENCE_H
#define VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_ALTERNATIVES_REFERENCE_H

#include <volprofile/volprofile.h>

// Straightforward versions of the four alternative sort-and-merge procedures,
// written step by step from their description, to compare the library's
// procedures against: every pass of the sorts runs, the merge by equal price
// scans forward for each level, and the compaction removes each run of
// dropped levels with its own RemoveAt, the runs nearer the end first. Every
// level is reached through the bounds-checked GetAt.
namespace reference {

void Sort(CArray<CSession, CSession &> &levels);
void Merge(CArray<CSession, CSession &> &levels);
void IndexedSort(CArray<CSession, CSession &> &levels);
void IndexedMerge(CArray<CSession, CSession &> &levels);

} // namespace reference

#endif // VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_ALTERNATIVES_REFERENCE_H
