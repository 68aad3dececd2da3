/*
 * Fills and copies a price level's four values as given, without checking or ordering the prices.
 */
#include <volprofile/records/session.h>

CSession::CSession() : m_nPrice(0), m_nHigh(0), m_nLow(0), m_dVolume(0.0) {}

CSession::CSession(int nPrice, int nHigh, int nLow, double dVolume)
    : m_nPrice(nPrice), m_nHigh(nHigh), m_nLow(nLow), m_dVolume(dVolume) {}

// For example, (105, 3.0) gives price, high and low 105 with volume 3.0.
CSession::CSession(int nPrice, double dVolume)
    : m_nPrice(nPrice), m_nHigh(nPrice), m_nLow(nPrice), m_dVolume(dVolume) {}

CSession::CSession(const CSession &other)
    : m_nPrice(other.m_nPrice), m_nHigh(other.m_nHigh), m_nLow(other.m_nLow),
      m_dVolume(other.m_dVolume) {}

// Self-assignment needs no test: each member is just rewritten with its own value.
CSession &CSession::operator=(const CSession &other) {
  m_nPrice = other.m_nPrice;
  m_nHigh = other.m_nHigh;
  m_nLow = other.m_nLow;
  m_dVolume = other.m_dVolume;
  return *this;
}

CSession::~CSession() = default;
