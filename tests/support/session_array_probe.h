#ifndef VOLPROFILE_TESTS_SUPPORT_SESSION_ARRAY_PROBE_H
#define VOLPROFILE_TESTS_SUPPORT_SESSION_ARRAY_PROBE_H

#include <volprofile/volprofile.h>

// A host class that reaches the protected steps and arrays of CSessionArray,
// as a host's derived class would: the one such class of the tests,
// benchmarks and fuzz targets.
class SessionArrayProbe : public CSessionArray {
public:
  using CSessionArray::DoBuildMergedBTree;
  using CSessionArray::DoBuildVolumeIndexArray;
  using CSessionArray::DoIndexedMerge;
  using CSessionArray::DoIndexedSort;
  using CSessionArray::DoIteration;
  using CSessionArray::DoMerge;
  using CSessionArray::DoMergeNode;
  using CSessionArray::DoSort;
  using CSessionArray::DoStretchBTree;
  using CSessionArray::m_arrSession;
  using CSessionArray::m_arrVolIndex;
};

#endif // VOLPROFILE_TESTS_SUPPORT_SESSION_ARRAY_PROBE_H
