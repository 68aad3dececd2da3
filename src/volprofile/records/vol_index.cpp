/*
 * Pairs a volume with a level's position and copies or replaces the two together.
 */
#include <volprofile/records/vol_index.h>

CVolIndex::CVolIndex() : m_dVolume(0.0), m_nIndex(-1) {}

CVolIndex::CVolIndex(int nIndex, double dVolume)
    : m_dVolume(dVolume), m_nIndex(nIndex) {}

CVolIndex::CVolIndex(const CVolIndex &other)
    : m_dVolume(other.m_dVolume), m_nIndex(other.m_nIndex) {}

CVolIndex &CVolIndex::operator=(const CVolIndex &other) {
  m_dVolume = other.m_dVolume;
  m_nIndex = other.m_nIndex;
  return *this;
}

CVolIndex::~CVolIndex() = default;

// No range check: passing -1 makes the entry refer to no level again.
void CVolIndex::SetData(int nIndex, double dVolume) {
  m_nIndex = nIndex;
  m_dVolume = dVolume;
}
