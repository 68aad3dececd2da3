// The letters that name a session's periods in a TPO profile.
#include <volprofile/analysis/tpo_letters.h>

#include <volprofile/platform/internal/guarded_allocation.h>
#include <volprofile/analysis/internal/tpo_token.h>
#include <volprofile/platform/exceptions.h>

namespace volprofile {

std::string TpoLetter(int nPeriod) {
  if (nPeriod < 0) {
    AfxThrowInvalidArgException();
  }
  std::string token;
  internal::GuardAllocation([&] { internal::AppendTpoLetter(token, nPeriod); });
  return token;
}

} // namespace volprofile
