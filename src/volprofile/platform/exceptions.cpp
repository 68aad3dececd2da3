/*
 * Creates, throws and disposes of the library's exceptions. The helpers throw heap objects that
 * Delete frees, and fall back on one shared memory exception when the object cannot be allocated.
 */
#include <volprofile/platform/exceptions.h>

#include <new>

CException::CException(bool bAutoDelete) : m_bAutoDelete(bAutoDelete) {}

CException::~CException() = default;

void CException::Delete() {
  if (m_bAutoDelete) {
    delete this;
  }
}

CInvalidArgException::CInvalidArgException() = default;
CInvalidArgException::~CInvalidArgException() = default;

// Passing false makes Delete leave the static instance alone.
CMemoryException::CMemoryException() : CException(false) {}
CMemoryException::~CMemoryException() = default;

CArchiveException::CArchiveException(int cause, const char *lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}
CArchiveException::~CArchiveException() = default;

void AfxThrowMemoryException() {
  // Static storage keeps the thrown pointer valid after the function exits.
  static CMemoryException instance;
  throw &instance;
}

void AfxThrowInvalidArgException() {
  // The nothrow form returns null on failure, so no std::bad_alloc escapes in place of a
  // CException pointer.
  CInvalidArgException *exception = new (std::nothrow) CInvalidArgException();
  if (exception == nullptr) {
    AfxThrowMemoryException();
  }
  throw exception;
}

void AfxThrowArchiveException(int cause, const char *lpszArchiveName) {
  CArchiveException *exception = nullptr;
  try {
    exception = new CArchiveException(cause, lpszArchiveName);
  } catch (const std::bad_alloc &) {
    AfxThrowMemoryException();
  } catch (CException *nested) {
    // The archive name could not be copied.
    nested->Delete();
    AfxThrowMemoryException();
  }
  throw exception;
}
