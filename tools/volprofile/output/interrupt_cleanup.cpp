// Removing temporary files on SIGINT, SIGTERM, SIGHUP and SIGPIPE.
#include "interrupt_cleanup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace volprofile {
namespace cli {

namespace {

// SIGPIPE too: a reader that leaves early ends the tool while standard
// output is written and the files' temporaries wait for their renames.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A run has at most three outputs; the table leaves room.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;
char g_paths[kSlots][kPathBytes];
volatile std::sig_atomic_t g_bUsed[kSlots];

// Only async-signal-safe calls: unlink, sigaction, raise.
void RemoveTemporariesAndDie(int nSignal) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_bUsed[i] != 0) {
      ::unlink(g_paths[i]);
    }
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(nSignal, &action, nullptr);
  // Delivered when the handler returns and the signal is unblocked.
  ::raise(nSignal);
}

void InstallHandlersOnce() {
  static bool bInstalled = false;
  if (bInstalled) {
    return;
  }
  bInstalled = true;
  for (const int nSignal : kSignals) {
    struct sigaction old {};
    if (::sigaction(nSignal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
      continue; // ignored by whoever started us (nohup): keep it so
    }
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    for (const int nOther : kSignals) {
      sigaddset(&action.sa_mask, nOther);
    }
    ::sigaction(nSignal, &action, nullptr);
  }
}

// Blocks the three signals for its lifetime, so that the table never holds
// a file that exists unregistered or a name half written.
class SignalsBlocked {
public:
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int nSignal : kSignals) {
      sigaddset(&blocked, nSignal);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, &m_old);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &m_old, nullptr); }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
  sigset_t m_old;
};

} // namespace

int CreateRegisteredTemporary(const std::string &pattern, int &slot,
                              std::string &name) {
  InstallHandlersOnce();
  if (pattern.size() >= kPathBytes) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const SignalsBlocked blocked;
  for (slot = 0; slot < kSlots && g_bUsed[slot] != 0; ++slot) {
  }
  if (slot == kSlots) {
    errno = EMFILE;
    return -1;
  }
  std::memcpy(g_paths[slot], pattern.c_str(), pattern.size() + 1);
  const int fd = ::mkstemp(g_paths[slot]);
  if (fd < 0) {
    return -1;
  }
  g_bUsed[slot] = 1;
  name = g_paths[slot];
  return fd;
}

bool RenameRegisteredTemporary(int slot, const std::string &target) {
  const SignalsBlocked blocked;
  if (::rename(g_paths[slot], target.c_str()) != 0) {
    return false;
  }
  g_bUsed[slot] = 0;
  return true;
}

void RemoveRegisteredTemporary(int slot) {
  const SignalsBlocked blocked;
  ::unlink(g_paths[slot]);
  g_bUsed[slot] = 0;
}

} // namespace cli
} // namespace volprofile
