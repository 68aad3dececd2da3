#ifndef VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_PRICE_TREE_REFERENCE_H
#define VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_PRICE_TREE_REFERENCE_H

#include "support/session_array_probe.h"

// The price tree as the plain procedure makes it, for comparison with the
// library's: every level placed from the root, the walk by recursion.

// SetSize(0), SetSize(n) on the nodes, then DoMergeNode(nodes, 0, i) for
// i = 1 to n - 1.
int ReferenceBuildMergedBTree(SessionArrayProbe &profile,
                              CArray<CNode, CNode &> &nodes);

// Left subtree by a call, the node, right subtree by the loop, while the node
// is below the number of levels.
void ReferenceIteration(SessionArrayProbe &profile,
                        CArray<CNode, CNode &> &nodes, int node,
                        CArray<CSession, CSession &> &out, int &count);

// Output sized to the number of levels, the walk from the root, cut to the
// count.
int ReferenceStretchBTree(SessionArrayProbe &profile,
                          CArray<CNode, CNode &> &nodes,
                          CArray<CSession, CSession &> &out);

// Build, walk, copy back.
int ReferenceSortAndMerge(SessionArrayProbe &profile);

#endif // VOLPROFILE_TESTS_DISTRIBUTION_REFERENCE_PRICE_TREE_REFERENCE_H
