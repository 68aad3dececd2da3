#ifndef VOLPROFILE_RECORDS_VOL_INDEX_H
#define VOLPROFILE_RECORDS_VOL_INDEX_H

#include <volprofile/export.h>

// One entry of the volume index: a level's volume and the level's position;
// position -1 refers to no level.
class VOLPROFILE_EXPORT CVolIndex {
public:
  // Volume 0.0, position -1.
  CVolIndex();
  // Note the order: position first, then volume.
  CVolIndex(int nIndex, double dVolume);
  CVolIndex(const CVolIndex &other);
  CVolIndex &operator=(const CVolIndex &other);
  virtual ~CVolIndex();

  // Same assignment as the two-argument constructor: position, then volume.
  void SetData(int nIndex, double dVolume);

  double m_dVolume;
  int m_nIndex;
};

#endif // VOLPROFILE_RECORDS_VOL_INDEX_H
