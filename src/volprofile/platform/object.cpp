/*
 * Answers class queries by walking static records linked through their base pointers, and writes
 * diagnostic dumps to a stream that may be absent.
 */
#include <volprofile/platform/object.h>

#include <ostream>

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject),
                                             nullptr};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass *pBase) const {
  // Compares record addresses, not names, and starts at this record, so a class counts as derived
  // from itself; a null pBase gives false.
  for (const CRuntimeClass *p = this; p != nullptr; p = p->m_pBaseClass) {
    if (p == pBase) {
      return true;
    }
  }
  return false;
}

CDumpContext::CDumpContext(std::ostream *pStream) : m_pStream(pStream) {}

CDumpContext &CDumpContext::operator<<(const char *text) {
  // Streaming a null character pointer is undefined, so null text is dropped too.
  if (m_pStream != nullptr && text != nullptr) {
    *m_pStream << text;
  }
  return *this;
}

CDumpContext &CDumpContext::operator<<(int value) {
  if (m_pStream != nullptr) {
    *m_pStream << value;
  }
  return *this;
}

CDumpContext &CDumpContext::operator<<(double value) {
  if (m_pStream != nullptr) {
    *m_pStream << value;
  }
  return *this;
}

const CRuntimeClass *CObject::GetRuntimeClass() const { return &classCObject; }

CObject::~CObject() = default;

void CObject::Serialize(CArchive &) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext &dc) const {
  // The virtual call picks the name, so an override of GetRuntimeClass changes this output.
  dc << "a " << GetRuntimeClass()->m_lpszClassName << "\n";
}

bool CObject::IsKindOf(const CRuntimeClass *pClass) const {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}
