#ifndef VOLPROFILE_PLATFORM_CHAR_STRING_H
#define VOLPROFILE_PLATFORM_CHAR_STRING_H

#include <volprofile/export.h>

#include <string>

// 8-bit character string, returned by value by the string getters.
class VOLPROFILE_EXPORT CString {
public:
  // The empty string.
  CString();
  CString(const char *text);
  CString(const CString &other);
  CString &operator=(const CString &other);
  CString &operator=(const char *text);
  ~CString();

  // Replaces the content with printf-style formatted text. Raises the memory
  // exception when the text cannot be stored; the content is then unchanged.
  void Format(const char *format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  const char *GetString() const;
  int GetLength() const;
  bool IsEmpty() const;
  operator const char *() const;

  friend VOLPROFILE_EXPORT bool operator==(const CString &a, const CString &b);
  friend VOLPROFILE_EXPORT bool operator==(const CString &a, const char *b);
  friend VOLPROFILE_EXPORT bool operator==(const char *a, const CString &b);
  friend VOLPROFILE_EXPORT bool operator!=(const CString &a, const CString &b);
  friend VOLPROFILE_EXPORT bool operator!=(const CString &a, const char *b);
  friend VOLPROFILE_EXPORT bool operator!=(const char *a, const CString &b);

private:
  std::string m_text;
};

#endif // VOLPROFILE_PLATFORM_CHAR_STRING_H
