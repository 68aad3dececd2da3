#ifndef VOLPROFILE_TESTS_SUPPORT_RAISES_H
#define VOLPROFILE_TESTS_SUPPORT_RAISES_H

#include <volprofile/platform/exceptions.h>

#include <ostream>

// Whether `operation` raises a CException of type E (the exception is
// deleted). Returns false when it raises another kind or nothing.
template <class E, class Operation> bool Raises(Operation operation) {
  try {
    operation();
  } catch (CException *exception) {
    const bool expected = dynamic_cast<E *>(exception) != nullptr;
    exception->Delete();
    return expected;
  }
  return false;
}

// What an operation raised, for tests of failure paths: the kind of the
// CException* it threw and, for the archive exception, its cause and whether
// it carried a name. The exception itself is disposed of.
struct Raised {
  enum Kind { nothing, archive, memory, invalidArg, otherException };
  Kind kind = nothing;
  int cause = 0;
  bool named = false;

  friend bool operator==(const Raised &a, const Raised &b) {
    return a.kind == b.kind && a.cause == b.cause && a.named == b.named;
  }
  friend std::ostream &operator<<(std::ostream &os, const Raised &r) {
    static const char *const kNames[] = {"nothing", "archive", "memory",
                                         "invalid argument", "other"};
    os << kNames[r.kind];
    if (r.kind == archive) {
      os << " cause " << r.cause << (r.named ? " named" : "");
    }
    return os;
  }
};

inline Raised ArchiveError(int cause) {
  return Raised{Raised::archive, cause, false};
}
inline Raised MemoryError() { return Raised{Raised::memory, 0, false}; }
inline Raised InvalidArgError() { return Raised{Raised::invalidArg, 0, false}; }
inline Raised NothingRaised() { return Raised{}; }

template <class Operation> Raised RaisedBy(Operation &&operation) {
  Raised raised;
  try {
    operation();
  } catch (CArchiveException *e) {
    raised = Raised{Raised::archive, e->m_cause, !e->m_strFileName.IsEmpty()};
    e->Delete();
  } catch (CMemoryException *e) {
    raised.kind = Raised::memory;
    e->Delete();
  } catch (CInvalidArgException *e) {
    raised.kind = Raised::invalidArg;
    e->Delete();
  } catch (CException *e) {
    raised.kind = Raised::otherException;
    e->Delete();
  }
  return raised;
}

#endif // VOLPROFILE_TESTS_SUPPORT_RAISES_H
