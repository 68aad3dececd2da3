#ifndef VOLPROFILE_PLATFORM_EXCEPTIONS_H
#define VOLPROFILE_PLATFORM_EXCEPTIONS_H

#include <volprofile/export.h>
#include <volprofile/platform/char_string.h>
#include <volprofile/platform/object.h>

// Root of every exception that reaches the host. Exceptions are thrown by
// pointer; whoever catches one disposes of it with Delete().
class VOLPROFILE_EXPORT CException : public CObject {
public:
  ~CException() override;

  // Frees the exception unless it is a shared, preallocated instance.
  void Delete();

protected:
  explicit CException(bool bAutoDelete = true);

private:
  bool m_bAutoDelete;
};

[[noreturn]] VOLPROFILE_EXPORT void AfxThrowMemoryException();

// A bad index, size or argument.
class VOLPROFILE_EXPORT CInvalidArgException : public CException {
public:
  CInvalidArgException();
  ~CInvalidArgException() override;
};

// An allocation failed. Raised as one preallocated instance, so that raising
// it never needs memory; its Delete() does nothing.
class VOLPROFILE_EXPORT CMemoryException : public CException {
public:
  ~CMemoryException() override;

private:
  friend void AfxThrowMemoryException();
  CMemoryException();
};

// An archive could not be read or written.
class VOLPROFILE_EXPORT CArchiveException : public CException {
public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7
  };

  explicit CArchiveException(int cause = none, const char *lpszArchiveName = nullptr);
  ~CArchiveException() override;

  int m_cause;
  CString m_strFileName;
};

// Raising helpers. Each throws a CException* of its kind and never returns.
[[noreturn]] VOLPROFILE_EXPORT void AfxThrowInvalidArgException();
[[noreturn]] VOLPROFILE_EXPORT void AfxThrowMemoryException();
[[noreturn]] VOLPROFILE_EXPORT void
AfxThrowArchiveException(int cause, const char *lpszArchiveName = nullptr);

#endif // VOLPROFILE_PLATFORM_EXCEPTIONS_H
