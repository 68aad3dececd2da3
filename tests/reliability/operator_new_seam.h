#ifndef VOLPROFILE_TESTS_RELIABILITY_OPERATOR_NEW_SEAM_H
#define VOLPROFILE_TESTS_RELIABILITY_OPERATOR_NEW_SEAM_H

// This test program replaces the global operator new and delete with ones
// that count and that can be made to fail, so that the library's own uses of
// the C++ free store (its strings and exception objects) can be driven
// through their failures the way the raw storage's seam drives its buffers.
namespace reliability {

struct NewCounters {
  long long requests;   // every operator new call, failed ones included
  long long liveBlocks; // blocks handed out and not yet deleted
};

NewCounters GetNewCounters() noexcept;

// Makes the operator new request k places from now fail (0: the next one):
// only that one, or with `persistent` that one and all after it. A failing
// request throws std::bad_alloc, or returns null for the nothrow forms.
void FailNewAfter(long long k, bool persistent) noexcept;
void ClearNewFailure() noexcept;

} // namespace reliability

#endif // VOLPROFILE_TESTS_RELIABILITY_OPERATOR_NEW_SEAM_H
