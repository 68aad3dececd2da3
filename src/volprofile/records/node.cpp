/*
 * Holds a node's two child indexes; copying duplicates the indexes, not the nodes they refer to.
 */
#include <volprofile/records/node.h>

CNode::CNode() : m_nLeft(-1), m_nRight(-1) {}

CNode::CNode(const CNode &other)
    : m_nLeft(other.m_nLeft), m_nRight(other.m_nRight) {}

CNode &CNode::operator=(const CNode &other) {
  m_nLeft = other.m_nLeft;
  m_nRight = other.m_nRight;
  return *this;
}

CNode::~CNode() = default;
