#ifndef VOLPROFILE_RECORDS_NODE_H
#define VOLPROFILE_RECORDS_NODE_H

#include <volprofile/export.h>

// One node of the price tree. It stands at the same index in the node array
// as its price level in the level array, so a child index is also the index
// of that child's level; -1 means no child.
class VOLPROFILE_EXPORT CNode {
public:
  // A node without children (-1, -1).
  CNode();
  CNode(const CNode &other);
  CNode &operator=(const CNode &other);
  virtual ~CNode();

  int m_nLeft;
  int m_nRight;
};

#endif // VOLPROFILE_RECORDS_NODE_H
