#ifndef VOLPROFILE_TESTS_TOOLS_TOOL_RUNNER_H
#define VOLPROFILE_TESTS_TOOLS_TOOL_RUNNER_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the volprofile host in a scratch folder of its own and collects what
// it printed and its exit status.
class ToolRunner {
public:
  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };

  ToolRunner() {
    char pattern[] = "/tmp/volprofile-test-XXXXXX";
    m_dir = ::mkdtemp(pattern);
  }
  ~ToolRunner() {
    const std::string command = "rm -rf '" + m_dir + "'";
    if (std::system(command.c_str()) != 0) {
      // Nothing to do: the folder is in /tmp.
    }
  }
  ToolRunner(const ToolRunner &) = delete;
  ToolRunner &operator=(const ToolRunner &) = delete;

  std::string Path(const std::string &name) const { return m_dir + "/" + name; }

  void Write(const std::string &name, const std::string &content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }

  std::string Read(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool Exists(const std::string &name) const {
    return ::access(Path(name).c_str(), F_OK) == 0;
  }

  // Names in the scratch folder.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    const std::string command = "ls -A '" + m_dir + "' > '" + m_dir + ".ls'";
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(m_dir + ".ls");
      for (std::string name; std::getline(in, name);) {
        names.push_back(name);
      }
    }
    std::remove((m_dir + ".ls").c_str());
    return names;
  }

  // Runs the host with `args` (shell-quoted here) in the scratch folder,
  // with standard input from `input`.
  Result Run(const std::vector<std::string> &args,
             const std::string &input = "") const {
    Write(".stdin", input);
    std::string command = "cd '" + m_dir + "' && '" VOLPROFILE_TOOL "'";
    for (const std::string &arg : args) {
      command += " '" + arg + "'";
    }
    command += " <.stdin >.stdout 2>.stderr";
    const int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = Read(".stdout");
    result.err = Read(".stderr");
    std::remove(Path(".stdin").c_str());
    std::remove(Path(".stdout").c_str());
    std::remove(Path(".stderr").c_str());
    return result;
  }

private:
  std::string m_dir;
};

#endif // VOLPROFILE_TESTS_TOOLS_TOOL_RUNNER_H
