// Construction, accumulation, queries and the volume index of CSessionArray.
#include <volprofile/distribution/session_array.h>

#include <cmath>

namespace {

// Formats a volume as its value truncated toward zero: "%d" inside the 32-bit
// range, every digit of the integral value outside it.
void FormatTruncatedVolume(CString &text, double dVolume) {
  if (std::isnan(dVolume)) {
    text = "nan";
  } else if (std::isinf(dVolume)) {
    text = dVolume > 0 ? "inf" : "-inf";
  } else {
    const double truncated = std::trunc(dVolume);
    if (truncated >= -2147483648.0 && truncated <= 2147483647.0) {
      text.Format("%d", static_cast<int>(truncated));
    } else {
      // An integral double prints exactly with no fraction digits.
      text.Format("%.0f", truncated);
    }
  }
}

// One price field of the level at nIndex as a decimal integer. The result
// string exists before the level is fetched, as for every string getter.
CString FormatPriceField(const CArray<CSession, CSession &> &levels, int nIndex,
                         int CSession::*field) {
  CString text;
  text.Format("%d", levels.GetAt(nIndex).*field);
  return text;
}

} // namespace

CSessionArray::CSessionArray() = default;

CSessionArray::~CSessionArray() = default;

int CSessionArray::fnAddRange(int nPrice, int nHigh, int nLow, double dVolume) {
  try {
    CSession level(nPrice, nHigh, nLow, dVolume);
    m_arrSession.SetAtGrow(m_arrSession.GetSize(), level);
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CSessionArray::fnAddTick(int nPrice, double dVolume) {
  return fnAddRange(nPrice, nPrice, nPrice, dVolume);
}

int CSessionArray::fnAppendArray(CSessionArray &arrSession) {
  try {
    m_arrSession.Append(arrSession.m_arrSession);
  } catch (CException *exception) {
    exception->Delete();
    return 0;
  }
  return 1;
}

int CSessionArray::fnGetSize() { return m_arrSession.GetSize(); }

const CSession &CSessionArray::fnGetSession(int nIndex) {
  return m_arrSession.GetAt(nIndex);
}

double CSessionArray::fnGetMaxVolume() {
  double dMax = 0.0;
  const int n = m_arrSession.GetSize();
  for (int i = 0; i < n; ++i) {
    const double dVolume = m_arrSession.GetAt(i).m_dVolume;
    if (dVolume > dMax) {
      dMax = dVolume;
    }
  }
  return dMax;
}

CString CSessionArray::fnGetPriceString(int nIndex) {
  return FormatPriceField(m_arrSession, nIndex, &CSession::m_nPrice);
}

CString CSessionArray::fnGetHignString(int nIndex) {
  return FormatPriceField(m_arrSession, nIndex, &CSession::m_nHigh);
}

CString CSessionArray::fnGetLowString(int nIndex) {
  return FormatPriceField(m_arrSession, nIndex, &CSession::m_nLow);
}

CString CSessionArray::fnGetVolumeString(int nIndex) {
  CString text;
  FormatTruncatedVolume(text, m_arrSession.GetAt(nIndex).m_dVolume);
  return text;
}

void CSessionArray::fnRemoveAll() {
  m_arrSession.SetSize(0, -1);
  m_arrVolIndex.SetSize(0, -1);
  m_arrVolIndex.m_nDataStartIdx = -1;
}

int CSessionArray::DoBuildVolumeIndexArray() {
  const int n = m_arrSession.GetSize();
  m_arrVolIndex.SetSize(0, -1);
  m_arrVolIndex.m_nDataStartIdx = -1;
  m_arrVolIndex.SetSize(n, -1);
  for (int i = 0; i < n; ++i) {
    m_arrVolIndex.GetAt(i).SetData(i, m_arrSession.GetAt(i).m_dVolume);
  }
  m_arrVolIndex.Sort(&CVolIndexArray::Compare);
  return 1;
}
