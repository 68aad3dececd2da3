#ifndef VOLPROFILE_BENCH_END_TO_END_COMMANDS_H
#define VOLPROFILE_BENCH_END_TO_END_COMMANDS_H

#include <string>
#include <vector>

namespace bench {
namespace e2e {

// A command as a user types it: a program (found on PATH when the name has
// no slash) and its arguments, its standard output going to a file.
struct Command {
  std::vector<std::string> argv;
  std::string stdoutPath = "/dev/null";

  // The command as shell text, for messages.
  std::string Text() const;
};

// What one run of a command did.
struct Outcome {
  int status = -1;        // exit status; 128 + N for a signal N
  double seconds = 0;     // wall time from spawn to exit
  long peakRssBytes = 0;  // the child's (and its children's) peak resident set
  std::string stderrTail; // the end of its standard error, for messages
};

// Runs the command as a child process with posix_spawn and waits for it;
// standard error goes to a scratch file whose end the outcome keeps. Throws
// std::runtime_error when the command cannot be started.
Outcome Run(const Command &command);

// `/bin/sh -c script`, for pipelines.
Command Shell(const std::string &script);

// The text in single quotes for the shell.
std::string Quote(const std::string &text);

// A folder for the commands' outputs: in /dev/shm when it is there and
// writable (outputs then cost no disk writes), else in the build folder.
// Made on first use, removed with its contents at exit.
const std::string &ScratchFolder();

// The whole content of a file; throws std::runtime_error when unreadable.
std::string ReadFile(const std::string &path);

} // namespace e2e
} // namespace bench

#endif // VOLPROFILE_BENCH_END_TO_END_COMMANDS_H
