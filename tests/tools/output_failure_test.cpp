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
  int status = -1; // exit status; -1 when killed, -2 when it had to be
                   // killed for not ending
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
    // The signals the tests send end the tool, whatever the test inherited.
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      std::signal(nSignal, SIG_DFL);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 ||
        ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(121);
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(),
            static_cast<char *>(nullptr));
    ::_exit(122);
  }
  return pid;
}

// Waits for the shell, at most two minutes: a tool that does not end is
// killed and reported as status -2, so that a failing test cannot hang.
ShellResult Finish(const ToolRunner &tool, pid_t pid) {
  int raw = 0;
  ShellResult result;
  pid_t waited = 0;
  for (int i = 0; i < 12000 && waited == 0; ++i) {
    waited = ::waitpid(pid, &raw, WNOHANG);
    if (waited == 0) {
      ::usleep(10000);
    }
  }
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &raw, 0);
    result.status = -2;
    return result;
  }
  if (waited != pid) {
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

// Ticks on `nLevels` prices: the table, CSV and SVG of it are far larger
// than one stdio buffer or one pipe's capacity.
std::string ManyLevels(int nLevels) {
  std::string csv = "price,volume\n";
  for (int i = 1; i <= nLevels; ++i) {
    csv += std::to_string(i) + "," + std::to_string(i % 17 + 1) + "\n";
  }
  return csv;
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
    const ShellResult fromColumns =
        RunShell(tool, std::string("COLUMNS=") + c.columns +
                           " exec \"$VOLPROFILE\" ticks.csv");
    const ToolRunner::Result fromWidth =
        tool.Run({"ticks.csv", "--width", c.width});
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
                          "csv ") +
                  redirect);
    EXPECT_EQ(skipped.status, 0) << redirect;
    EXPECT_EQ(skipped.out, good.out) << redirect;
    const ShellResult failed =
        RunShell(tool, std::string("exec \"$VOLPROFILE\" bad.csv ") + redirect);
    EXPECT_EQ(failed.status, 4) << redirect;
    EXPECT_EQ(failed.out, "") << redirect;
  }
  EXPECT_EQ(Leftovers(tool, {"bad.csv"}), std::vector<std::string>{});
}

// Every output that cannot take all of its bytes ends the run with exit 6
// and a message: a full device, a closed descriptor, a pipe whose reader
// left (with SIGPIPE ignored, so that the write itself fails), for standard
// output and for files, small outputs and ones of many buffers.
TEST(HostOutput, EveryUnwrittenByteFailsTheRun) {
  ToolRunner tool;
  tool.Write("many.csv", ManyLevels(5000));
  tool.Write("few.csv", "price,volume\n10,1\n11,8\n");
  const struct {
    const char *script;
    const char *what; // in the message
  } cases[] = {
      {"exec \"$VOLPROFILE\" many.csv --ticks-per-row 1 >/dev/full",
       "standard output"},
      {"exec \"$VOLPROFILE\" few.csv >/dev/full", "standard output"},
      {"exec \"$VOLPROFILE\" many.csv --ticks-per-row 1 --format csv >&-",
       "standard output"},
      {"exec \"$VOLPROFILE\" many.csv --ticks-per-row 1 --format json "
       ">/dev/full",
       "standard output"},
      {"trap '' PIPE; { \"$VOLPROFILE\" many.csv --ticks-per-row 1; echo $? "
       ">.status; } | "
       "true; exit \"$(cat .status)\"",
       "standard output"},
      {"exec \"$VOLPROFILE\" --help >/dev/full", "standard output"},
      {"exec \"$VOLPROFILE\" --version >/dev/full", "standard output"},
      {"exec \"$VOLPROFILE\" many.csv --ticks-per-row 1 -o /dev/full",
       "/dev/full"},
      {"exec \"$VOLPROFILE\" many.csv --ticks-per-row 1 --svg /dev/full "
       ">/dev/null",
       "/dev/full"},
      {"exec \"$VOLPROFILE\" many.csv --ticks-per-row 1 --save /dev/full "
       ">/dev/null",
       "/dev/full"},
  };
  for (const auto &c : cases) {
    const ShellResult result = RunShell(tool, c.script);
    EXPECT_EQ(result.status, 6) << c.script << "\n" << result.err;
    EXPECT_EQ(result.err.rfind("volprofile: ", 0), 0u) << c.script;
    EXPECT_NE(result.err.find(c.what), std::string::npos) << c.script << "\n"
                                                          << result.err;
    std::remove(tool.Path(".status").c_str());
  }
  EXPECT_EQ(Leftovers(tool, {"many.csv", "few.csv"}),
            std::vector<std::string>{});
}

// A path that names a standard stream or a descriptor is written through the
// descriptor, in place: appended to a log opened with >>, never a rename
// that replaces the log with the output alone.
TEST(HostOutput, StreamPathsAreWrittenThroughTheirDescriptor) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n10,1\n11,8\n12,2\n");
  const ToolRunner::Result csv = tool.Run({"ticks.csv", "--format", "csv"});
  const ToolRunner::Result svg =
      tool.Run({"ticks.csv", "--format", "csv", "--svg", "picture.svg"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(svg.status, 0) << svg.err;
  const std::string picture = tool.Read("picture.svg");
  const struct {
    const char *arguments;
    const char *redirect;
    std::string appended;
  } cases[] = {
      {"-o /dev/stdout", ">>log.txt", csv.out},
      {"-o /dev/fd/1", ">>log.txt", csv.out},
      {"-o /proc/self/fd/1", ">>log.txt", csv.out},
      {"-o /dev/fd/3", "3>>log.txt >/dev/null", csv.out},
      {"-o /proc/self/fd/3", "3>>log.txt >/dev/null", csv.out},
      {"--svg /dev/stderr", "2>>log.txt >/dev/null", picture},
      {"--svg /dev/fd/2", "2>>log.txt >/dev/null", picture},
  };
  for (const auto &c : cases) {
    tool.Write("log.txt", "earlier lines\n");
    const ShellResult result =
        RunShell(tool, std::string("exec \"$VOLPROFILE\" ticks.csv --format "
                                   "csv ") +
                           c.arguments + " " + c.redirect);
    EXPECT_EQ(result.status, 0) << c.arguments << " " << result.err;
    EXPECT_EQ(tool.Read("log.txt"), "earlier lines\n" + c.appended)
        << c.arguments << " " << c.redirect;
  }
  // A descriptor that is not open is an output that cannot be written.
  const ShellResult closed =
      RunShell(tool, "exec \"$VOLPROFILE\" ticks.csv -o /dev/fd/7 7>&-");
  EXPECT_EQ(closed.status, 6) << closed.err;
  EXPECT_NE(closed.err.find("/dev/fd/7"), std::string::npos) << closed.err;
}

// Replacing a file keeps its permissions; a file with other hard links is
// refused (exit 6, both names untouched), since a rename would leave the
// other names holding the old content.
TEST(HostOutput, ReplacedFilesKeepTheirModeAndLinksAreRefused) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n10,1\n11,8\n12,2\n");
  const ToolRunner::Result csv = tool.Run({"ticks.csv", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    for (const char *option : {"-o", "--save", "--svg"}) {
      tool.Write("out", "old\n");
      ASSERT_EQ(::chmod(tool.Path("out").c_str(), mode), 0);
      const ToolRunner::Result result =
          tool.Run({"ticks.csv", "--format", "csv", option, "out"});
      ASSERT_EQ(result.status, 0) << result.err;
      struct stat info {};
      ASSERT_EQ(::stat(tool.Path("out").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode) << option;
      EXPECT_NE(tool.Read("out"), "old\n") << option;
    }
  }
  tool.Write("linked", "old\n");
  ASSERT_EQ(::link(tool.Path("linked").c_str(), tool.Path("other").c_str()), 0);
  for (const char *option : {"-o", "--save", "--svg"}) {
    const ToolRunner::Result result =
        tool.Run({"ticks.csv", "--format", "csv", option, "linked"});
    EXPECT_EQ(result.status, 6) << option;
    EXPECT_NE(result.err.find("linked: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("hard link"), std::string::npos) << result.err;
    EXPECT_EQ(tool.Read("linked"), "old\n");
    EXPECT_EQ(tool.Read("other"), "old\n");
  }
  EXPECT_EQ(Leftovers(tool, {"ticks.csv", "out", "linked", "other"}),
            std::vector<std::string>{});
}

// A run that fails writes no output file: the save, the picture and the
// output from an earlier good run stay as they were, whatever step failed
// (a bad row, standard output, another output file), and no temporary file
// is left.
TEST(HostOutput, FailedRunsLeaveEveryOutputFileAsItWas) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n10,1\n11,8\n12,2\n");
  tool.Write("other.csv", "price,volume\n20,1\n21,8\n");
  tool.Write("bad.csv", "price,volume\n20,1\n21,x\n");
  const ToolRunner::Result first =
      tool.Run({"ticks.csv", "--save", "day.vpf", "--svg", "picture.svg",
                "--format", "csv", "-o", "out.csv"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string save = tool.Read("day.vpf");
  const std::string picture = tool.Read("picture.svg");
  const std::string out = tool.Read("out.csv");
  const struct {
    const char *script;
    int status;
  } cases[] = {
      {"exec \"$VOLPROFILE\" bad.csv --save day.vpf --svg picture.svg "
       "--format csv -o out.csv",
       4},
      {"exec \"$VOLPROFILE\" other.csv --save day.vpf --svg picture.svg "
       ">/dev/full",
       6},
      {"exec \"$VOLPROFILE\" other.csv --save day.vpf --svg picture.svg "
       "-o no/such/folder/out.csv",
       6},
      {"exec \"$VOLPROFILE\" other.csv --save day.vpf --svg no/such/x.svg "
       "-o out.csv",
       6},
      {"exec \"$VOLPROFILE\" other.csv --save day.vpf --svg picture.svg "
       "-o /dev/full",
       6},
      {"exec \"$VOLPROFILE\" other.csv --save day.vpf --svg /dev/full "
       "-o out.csv",
       6},
  };
  for (const auto &c : cases) {
    const ShellResult result = RunShell(tool, c.script);
    EXPECT_EQ(result.status, c.status) << c.script << "\n" << result.err;
    EXPECT_TRUE(tool.Read("day.vpf") == save) << c.script;
    EXPECT_TRUE(tool.Read("picture.svg") == picture) << c.script;
    EXPECT_TRUE(tool.Read("out.csv") == out) << c.script;
    EXPECT_EQ(Leftovers(tool, {"ticks.csv", "other.csv", "bad.csv", "day.vpf",
                               "picture.svg", "out.csv"}),
              std::vector<std::string>{})
        << c.script;
  }
  // The save still holds the profile before --rows, as it always has.
  const ToolRunner::Result loaded =
      tool.Run({"--load", "day.vpf", "--format", "csv"});
  const ToolRunner::Result read = tool.Run({"ticks.csv", "--format", "csv"});
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, read.out);
}

// Names of 250 to 255 bytes (the longest a folder entry may have) can be
// written: the temporary file's name does not grow from the output's.
TEST(HostOutput, LongestFileNamesCanBeWritten) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n10,1\n11,8\n12,2\n");
  const ToolRunner::Result csv = tool.Run({"ticks.csv", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  for (const std::size_t nLength : {250, 251, 255}) {
    const std::string name(nLength, 'n');
    for (const char *option : {"-o", "--save", "--svg"}) {
      const ToolRunner::Result result =
          tool.Run({"ticks.csv", "--format", "csv", option, name});
      EXPECT_EQ(result.status, 0) << nLength << " " << option << result.err;
      EXPECT_TRUE(tool.Exists(name)) << nLength << " " << option;
      if (std::string(option) == "-o") {
        EXPECT_EQ(tool.Read(name), csv.out);
      }
      std::remove(tool.Path(name).c_str());
    }
  }
  EXPECT_EQ(Leftovers(tool, {"ticks.csv"}), std::vector<std::string>{});
}

// SIGINT, SIGTERM and SIGHUP end the tool by that signal and leave no
// temporary file: neither while it reads (from a FIFO the test holds open)
// nor while it waits to write (into a FIFO nobody reads, after the save's
// temporary file has been written beside day.vpf).
TEST(HostOutput, InterruptedRunsLeaveNoTemporaryFile) {
  ToolRunner tool;
  tool.Write("ticks.csv", "price,volume\n10,1\n11,8\n12,2\n");
  ASSERT_EQ(::mkfifo(tool.Path("in.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(tool.Path("out.fifo").c_str(), 0600), 0);
  // Read and write: holds the FIFO open without waiting for the tool. Not
  // inherited, so that only the tool's own descriptor shows it ready.
  const int held = ::open(tool.Path("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::vector<std::string> known = {"ticks.csv", "in.fifo", "out.fifo",
                                          ".out", ".err"};
  const struct {
    const char *script;
    bool bWaitsToWrite; // else it waits to read
  } stages[] = {
      {"exec \"$VOLPROFILE\" in.fifo --save day.vpf --svg day.svg", false},
      {"exec \"$VOLPROFILE\" ticks.csv --save day.vpf --svg day.svg -o "
       "out.fifo",
       true},
  };
  for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const auto &stage : stages) {
      const pid_t pid = StartShell(tool, stage.script);
      ASSERT_GT(pid, 0);
      // Until the tool is where the stage says: a temporary file exists, or
      // the tool has the input FIFO open (it then blocks reading it).
      bool bReady = false;
      for (int i = 0; i < 1000 && !bReady; ++i) {
        ::usleep(10000);
        if (stage.bWaitsToWrite) {
          bReady = !Leftovers(tool, known).empty();
        } else {
          // The tool itself, not the child before its exec (which holds the
          // test's descriptors until then), on any descriptor: the one the
          // tool gets depends on what it inherited.
          char exe[4096] = {};
          const std::string exeLink = "/proc/" + std::to_string(pid) + "/exe";
          const bool bTool =
              ::readlink(exeLink.c_str(), exe, sizeof exe - 1) > 0 &&
              std::string(exe) == VOLPROFILE_TOOL;
          for (int fd = 0; fd < 256 && bTool && !bReady; ++fd) {
            const std::string link =
                "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            char target[4096] = {};
            bReady = ::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                     std::string(target).find("in.fifo") != std::string::npos;
          }
        }
      }
      EXPECT_TRUE(bReady) << stage.script;
      ::kill(pid, nSignal);
      const ShellResult result = Finish(tool, pid);
      EXPECT_EQ(result.signal, nSignal)
          << stage.script << " status " << result.status << " " << result.err;
      EXPECT_EQ(Leftovers(tool, known), std::vector<std::string>{})
          << "signal " << nSignal << ": " << stage.script;
    }
  }
  ::close(held);
}

// A reader that leaves early kills the tool with SIGPIPE (as it kills any
// filter) while the save's temporary file waits for its rename: that file
// goes too, and the save is not made.
TEST(HostOutput, ABrokenPipeLeavesNoTemporaryFile) {
  ToolRunner tool;
  tool.Write("many.csv", ManyLevels(5000));
  const ShellResult result = RunShell(
      tool, "{ \"$VOLPROFILE\" many.csv --ticks-per-row 1 --save day.vpf; "
            "echo $? >.status; } "
            "| head -c 1 >/dev/null; exit \"$(cat .status)\"");
  EXPECT_EQ(result.status, 128 + SIGPIPE) << result.err;
  std::remove(tool.Path(".status").c_str());
  EXPECT_EQ(Leftovers(tool, {"many.csv"}), std::vector<std::string>{});
}
