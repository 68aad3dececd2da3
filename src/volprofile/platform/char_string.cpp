/*
 * Implements the string over one std::string member. Construction from text, copying and
 * assignment run inside GuardAllocation, while Format builds its result in a separate string and
 * swaps it in as the last step.
 */
#include <volprofile/platform/char_string.h>
#include <volprofile/platform/exceptions.h>
#include <volprofile/platform/internal/guarded_allocation.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

using volprofile::internal::GuardAllocation;

CString::CString() = default;

CString::CString(const char *text) {
  // A null pointer gives the empty string; std::string::assign must not receive null.
  if (text != nullptr) {
    GuardAllocation([&] { m_text.assign(text); });
  }
}

CString::CString(const CString &other) {
  GuardAllocation([&] { m_text = other.m_text; });
}

CString &CString::operator=(const CString &other) {
  if (this != &other) {
    GuardAllocation([&] { m_text = other.m_text; });
  }
  return *this;
}

CString &CString::operator=(const char *text) {
  GuardAllocation([&] { m_text.assign(text != nullptr ? text : ""); });
  return *this;
}

CString::~CString() = default;

void CString::Format(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  // Each vsnprintf pass consumes its argument list, so measuring works on a copy and args stays
  // fresh for the real pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    AfxThrowInvalidArgException();
  }
  std::string formatted;
  try {
    formatted.resize(static_cast<std::size_t>(length));
  } catch (...) {
    // Every way out after va_start has to end the list, the throwing ones included.
    va_end(args);
    AfxThrowMemoryException();
  }
  // The size counts the terminator: "%d" with 123 measures 3 and needs 4, the last falling on the
  // string's own null.
  std::vsnprintf(formatted.data(), static_cast<std::size_t>(length) + 1, format,
                 args);
  va_end(args);
  // Swapping allocates nothing, and until here the old content is intact, so arguments may point
  // into it.
  m_text.swap(formatted);
}

const char *CString::GetString() const { return m_text.c_str(); }

int CString::GetLength() const { return static_cast<int>(m_text.size()); }

bool CString::IsEmpty() const { return m_text.empty(); }

CString::operator const char *() const { return m_text.c_str(); }

bool operator==(const CString &a, const CString &b) {
  return a.m_text == b.m_text;
}
bool operator==(const CString &a, const char *b) {
  // Null equals no string, not even an empty one.
  return b != nullptr && a.m_text == b;
}
bool operator==(const char *a, const CString &b) { return b == a; }
bool operator!=(const CString &a, const CString &b) { return !(a == b); }
bool operator!=(const CString &a, const char *b) { return !(a == b); }
bool operator!=(const char *a, const CString &b) { return !(b == a); }
