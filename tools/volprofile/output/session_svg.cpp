// Sessions side by side: not drawn yet; the run refuses --svg with sessions.
#include "session_report.h"

#include "failure.h"

namespace volprofile {
namespace cli {

std::string RenderSessionsSvg(const SessionsReport &) {
  throw Failure(kExitUsage, "--svg of sessions is not drawn yet");
}

} // namespace cli
} // namespace volprofile
