#ifndef VOLPROFILE_RECORDS_SESSION_H
#define VOLPROFILE_RECORDS_SESSION_H

#include <volprofile/export.h>

// One price level: a representative price, the highest and lowest price it
// covers, and the volume traded there. No relation among the three prices is
// enforced; a tick is a level whose three prices are equal.
class VOLPROFILE_EXPORT CSession {
public:
  // All three prices 0, volume 0.0.
  CSession();
  CSession(int nPrice, int nHigh, int nLow, double dVolume);
  // A tick: the price goes into the price, the high and the low.
  CSession(int nPrice, double dVolume);
  CSession(const CSession &other);
  CSession &operator=(const CSession &other);
  virtual ~CSession();

  int m_nPrice;
  int m_nHigh;
  int m_nLow;
  double m_dVolume;
};

#endif // VOLPROFILE_RECORDS_SESSION_H
