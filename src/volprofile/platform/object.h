#ifndef VOLPROFILE_PLATFORM_OBJECT_H
#define VOLPROFILE_PLATFORM_OBJECT_H

#include <volprofile/export.h>

#include <iosfwd>

class CArchive;
class CDumpContext;

// Run-time class record: a class's name, its object size and its base class.
// Only CObject itself declares one; classes that declare none report
// CObject's, so IsKindOf answers only "is this a CObject".
struct VOLPROFILE_EXPORT CRuntimeClass {
  const char *m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass *m_pBaseClass;

  // True when this class is pBase or derives from it.
  bool IsDerivedFrom(const CRuntimeClass *pBase) const;
};

// Destination of the diagnostic dump: text written to a stream, or dropped
// when there is none.
class VOLPROFILE_EXPORT CDumpContext {
public:
  explicit CDumpContext(std::ostream *pStream = nullptr);

  CDumpContext &operator<<(const char *text);
  CDumpContext &operator<<(int value);
  CDumpContext &operator<<(double value);

private:
  std::ostream *m_pStream;
};

// Root class of the arrays and the exceptions. The five virtual operations
// are declared in the order that fixes their table slots: run-time class
// query, destructor, Serialize, validity check, diagnostic dump.
class VOLPROFILE_EXPORT CObject {
public:
  // The class's run-time record; CObject's unless a class declares its own.
  virtual const CRuntimeClass *GetRuntimeClass() const;
  virtual ~CObject();
  // Stores to or loads from an archive; CObject's own form is empty.
  virtual void Serialize(CArchive &ar);
  // Validity check; CObject has nothing to check.
  virtual void AssertValid() const;
  // Diagnostic dump; CObject writes its class name.
  virtual void Dump(CDumpContext &dc) const;

  bool IsKindOf(const CRuntimeClass *pClass) const;

  static const CRuntimeClass classCObject;

protected:
  CObject() = default;
  CObject(const CObject &) = default;
  CObject &operator=(const CObject &) = default;
};

#endif // VOLPROFILE_PLATFORM_OBJECT_H
