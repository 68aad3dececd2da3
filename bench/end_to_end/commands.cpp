/*
 * Runs external commands as child processes and reports their exit status, wall time, peak memory
 * and the end of their error output. Run sends the child's output to files, waits for it and then
 * reads the error file back. That file lives in a scratch folder made on first use and removed at
 * exit. Its name is the same for every run, so commands must run one after another.
 */
#include "commands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace bench {
namespace e2e {

// Nothing but the quote itself is special inside single quotes, so a quote closes the text, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string &text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string Command::Text() const {
  std::string text;
  for (const std::string &arg : argv) {
    if (!text.empty()) {
      text += ' ';
    }
    // An empty argument is quoted as well, or it would vanish from the text.
    const bool plain =
        arg.find_first_of(" '\"\\$|&;<>(){}*?!#~`\n\t") == std::string::npos &&
        !arg.empty();
    text += plain ? arg : Quote(arg);
  }
  if (stdoutPath != "/dev/null") {
    text += " > " + stdoutPath;
  }
  return text;
}

Command Shell(const std::string &script) {
  Command command;
  command.argv = {"/bin/sh", "-c", script};
  return command;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  // An empty file inserts nothing and sets failbit on the string stream, but str() still returns
  // the empty string.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// Empty until the folder exists, which is how ScratchFolder and RemoveScratch tell.
std::string g_scratch;

void RemoveScratch() {
  if (!g_scratch.empty()) {
    // The folder holds only the files this process wrote.
    const std::string command = "rm -rf " + Quote(g_scratch);
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "bench_end_to_end: could not remove %s\n",
                   g_scratch.c_str());
    }
  }
}

bool WritableFolder(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path, W_OK) == 0;
}

} // namespace

const std::string &ScratchFolder() {
  if (g_scratch.empty()) {
    const std::string parent =
        WritableFolder("/dev/shm") ? "/dev/shm" : VOLPROFILE_E2E_BUILD_DIR;
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = parent + "/volprofile-e2e-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
      throw std::runtime_error("cannot make a scratch folder in " + parent +
                               ": " + std::strerror(errno));
    }
    // Set only after success, so that a failed attempt leaves no folder to remove and a later call
    // tries again.
    g_scratch = pattern;
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

Outcome Run(const Command &command) {
  const std::string errPath = ScratchFolder() + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, command.stdoutPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char *> argv;
  // The pointers borrow from command.argv, which must stay unchanged until the spawn; the null
  // pointer after them ends the list.
  for (const std::string &arg : command.argv) {
    argv.push_back(const_cast<char *>(arg.c_str()));
  }
  argv.push_back(nullptr);

  Outcome outcome;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  // posix_spawnp returns its error number instead of setting errno.
  const int error =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Destroyed before the check, so that the throwing path releases them too.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error("cannot start " + command.Text() + ": " +
                             std::strerror(error));
  }
  int status = 0;
  struct rusage usage;
  // wait4 also fills in the child's resource usage, and a wait interrupted by a signal is
  // repeated.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waiting for " + command.Text() + ": " +
                               std::strerror(errno));
    }
  }
  // Read before the error file, so that reading it does not count as run time.
  const auto stop = std::chrono::steady_clock::now();
  outcome.seconds = std::chrono::duration<double>(stop - start).count();
  // A child that exits with 3 gives 3; one killed by signal 9 gives 137.
  outcome.status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux reports ru_maxrss in units of 1,024 bytes.
  outcome.peakRssBytes = usage.ru_maxrss * 1024L;
  const std::string err = ReadFile(errPath);
  outcome.stderrTail = err.size() > 2000 ? err.substr(err.size() - 2000) : err;
  return outcome;
}

} // namespace e2e
} // namespace bench
