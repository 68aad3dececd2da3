// The tool's outputs when writing them fails, when its standard streams are
// closed or full, when it replaces files, and when it is interrupted: run as
// a program, through sh where the case needs a redirection.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ShellResult {
  int status = -1; // exit status, or -1 when killed
  int signal = 0;  // the signal that killed it, or 0
  std::string out;
  std::string err;
};

// Starts `script` with sh in the runner's folder, $VOLPROFILE naming the
// tool, standard input from /dev/null and the shell's standard output and
// error in .out and .err (the script may redirect the tool's further).
pid_t StartShell(const ToolRunner &tool, const std::string &script) {
  const std::string dir = tool.Path("");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) {
      ::_exit(120);
    }
    ::setenv("VOLPROFILE", VOLPROFILE_TOOL, 1);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 ||
        ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(121);
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
    ::_exit(122);
  }
  return pid;
}

ShellResult Finish(const ToolRunner &tool, pid_t pid) {
  int raw = 0;
  ShellResult result;
  if (::waitpid(pid, &raw, 0) != pid) {
    return result;
  }
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    result.signal = WTERMSIG(raw);
  }
  result.out = tool.Read(".out");
  result.err = tool.Read(".err");
  std::remove(tool.Path(".out").c_str());
  std::remove(tool.Path(".err").c_str());
  return result;
}

ShellResult RunShell(const ToolRunner &tool, const std::string &script) {
  return Finish(tool, StartShell(tool, script));
}

// Names in the folder that are neither the test's own files nor listed.
std::vector<std::string> Leftovers(const ToolRunner &tool,
                                   const std::vector<std::string> &known) {
  std::vector<std::string> left;
  for (const std::string &name : tool.List()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      left.push_back(name);
    }
  }
  return left;
}

} // namespace

// The table's width from COLUMNS is bounded as --width is: a huge value
// draws the widest table --width allows, a tiny one the narrowest.
TEST(HostOutput, ColumnsIsBoundedAsWidthIs) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n10,1\n11,8\n12,2\n");
  const struct {
    const char *columns;
    const char *width;
  } cases[] = {{"100000000", "1000"}, {"1001", "1000"}, {"1000", "1000"},
               {"3", "20"},           {"19", "20"},     {"64", "64"}};
  for (const auto &c : cases) {
    const ShellResult fromColumns = RunShell(
        tool, std::string("COLUMNS=") + c.columns +
                  " exec \"$VOLPROFILE\" ticks.csv");
    const ToolRunner::Result fromWidth = tool.Run({"ticks.csv", "--width", c.width});
    ASSERT_EQ(fromColumns.status, 0) << c.columns << fromColumns.err;
    ASSERT_EQ(fromWidth.status, 0) << fromWidth.err;
    // Not EXPECT_EQ: an unbounded table would be hundreds of megabytes.
    EXPECT_TRUE(fromColumns.out == fromWidth.out)
        << "COLUMNS=" << c.columns << ": " << fromColumns.out.size()
        << " bytes, --width " << c.width << ": " << fromWidth.out.size();
  }
}

// A standard error that is closed or full changes nothing: a good run with
// skipped rows still succeeds with the same output, a failing run keeps its
// own exit status.
TEST(HostOutput, UnusableStandardErrorDoesNotChangeTheResult) {
  ToolRunner tool;
  tool.Write("bad.csv", "price,volume\n10,1\n11,x\n12,2\n");
  const ToolRunner::Result good =
      tool.Run({"bad.csv", "--skip-bad", "--format", "csv"});
  ASSERT_EQ(good.status, 0) << good.err;
  ASSERT_FALSE(good.err.empty());
  for (const char *redirect : {"2>&-", "2>/dev/full"}) {
    const ShellResult skipped = RunShell(
        tool, std::string("exec \"$VOLPROFILE\" bad.csv --skip-bad --format "
                          "csv ") + redirect);
    EXPECT_EQ(skipped.status, 0) << redirect;
    EXPECT_EQ(skipped.out, good.out) << redirect;
    const ShellResult failed = RunShell(
        tool, std::string("exec \"$VOLPROFILE\" bad.csv ") + redirect);
    EXPECT_EQ(failed.status, 4) << redirect;
    EXPECT_EQ(failed.out, "") << redirect;
  }
  EXPECT_EQ(Leftovers(tool, {"bad.csv"}), std::vector<std::string>{});
}
