// The manual page and the shell completions the build writes: every option
// of the option table is in each, with its choices where it has them.
#include "command_line.h"
#include "help_text.h"
#include "option_groups.h"

#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace volprofile::cli;

namespace {

// VOLPROFILE_MANUAL_DIR has to come from the build as a string: the folder that holds
// volprofile.1, volprofile.bash and _volprofile.
const std::string kFolder = VOLPROFILE_MANUAL_DIR;

// A file that cannot be opened gives an empty string, not an error, so callers first assert on how
// the text starts: that assertion then fails instead of every later search.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The option table the command parses with.
struct Table {
  // Must stay above m_app: members are initialised in the order they are declared, and the table
  // is made from a reference to these options.
  Options m_options;
  std::unique_ptr<CLI::App> m_app = MakeOptionTable(m_options);
  // Leaves out positional arguments, which have no dashed name to look up. The pointers belong to
  // m_app and end with this Table, so callers keep the Table in a local variable.
  std::vector<const CLI::Option *> Named() const {
    // A unique_ptr does not pass constness on, so the const reference is what picks the overload
    // that returns pointers to const options.
    const CLI::App &app = *m_app;
    return app.get_options(
        [](const CLI::Option *option) { return !option->get_positional(); });
  }
};

// A line of roff with its minus signs (\-) read back as dashes.
std::string Dashes(const std::string &roff) {
  std::string out;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    // "\-\-rows" becomes "--rows". Other escapes, such as \fB, are copied as they are, and the
    // searches below rely on them. A lone backslash at the very end does not match, since only one
    // character is left to compare.
    if (roff.compare(i, 2, "\\-") == 0) {
      out += '-';
      ++i;
    } else {
      out += roff[i];
    }
  }
  return out;
}

TEST(ManualFiles, TheManualPageHasAnEntryForEveryOption) {
  const std::string page = Dashes(ReadFile(kFolder + "/volprofile.1"));
  // rfind from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(page.rfind(".TH VOLPROFILE 1 ", 0), 0u) << page.substr(0, 80);
  // The entries, each the line after a .TP.
  std::vector<std::string> entries;
  std::istringstream lines(page);
  // The step of the loop copies the line after the body has run, so previous is empty for the
  // first line and the line before for each later one.
  for (std::string line, previous; std::getline(lines, line); previous = line) {
    if (previous == ".TP") {
      entries.push_back(line);
    }
  }
  const Table table;
  for (const CLI::Option *option : table.Named()) {
    const std::vector<std::string> names = OptionNames(*option);
    // An entry is found by the option's last name. The font marks on both sides make the match
    // whole: a name that merely begins a longer one is not found in it.
    const auto entry = std::find_if(
        entries.begin(), entries.end(), [&names](const std::string &line) {
          return line.find("\\fB" + names.back() + "\\fR") != std::string::npos;
        });
    // Has to stop the test here, because entry is dereferenced below.
    ASSERT_NE(entry, entries.end()) << names.back() << " has no entry";
    // All names of an option must stand on the same line, not in entries of their own.
    for (const std::string &name : names) {
      EXPECT_NE(entry->find("\\fB" + name + "\\fR"), std::string::npos)
          << *entry;
    }
    const std::string value = OptionValueName(*option);
    if (!value.empty()) {
      EXPECT_NE(entry->find("\\fI" + value + "\\fR"), std::string::npos)
          << *entry;
    }
  }
  for (const char *group : kOptionGroups) {
    EXPECT_NE(page.find(".SS \"" + std::string(group) + "\"\n"),
              std::string::npos)
        << group;
  }
  for (const HelpExample &example : HelpExamples()) {
    // With a newline on both sides the command must fill its whole line; the dashes it is compared
    // by were restored by Dashes.
    for (const char *command : example.m_commands) {
      EXPECT_NE(page.find("\n" + std::string(command) + "\n"),
                std::string::npos)
          << command;
    }
  }
}

// What the bash completion offers for the words typed so far (the last one
// being completed), in a folder holding one file, profile.csv.
std::vector<std::string> BashOffers(const std::vector<std::string> &words) {
  // The script works in a fresh folder, so the only file name it can offer is profile.csv, and the
  // trap removes the folder however the script ends. Word 0 is the command itself, so the index of
  // the last word equals words.size(): {"-"} gives COMP_WORDS=(volprofile '-') and COMP_CWORD=1.
  std::string script = "dir=$(mktemp -d) || exit 1\n"
                       "trap 'rm -rf \"$dir\"' EXIT\n"
                       "cd \"$dir\" && touch profile.csv || exit 1\n"
                       "source '" +
                       kFolder +
                       "/volprofile.bash' || exit 1\n"
                       "COMP_WORDS=(volprofile";
  for (const std::string &word : words) {
    // The quotes keep an empty word as a word of its own; without them "" would vanish and
    // COMP_CWORD would point past the end.
    script += " '" + word + "'";
  }
  script += ")\nCOMP_CWORD=" + std::to_string(words.size()) +
            "\n_volprofile\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  char path[] = "/tmp/volprofile-completion-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot make a script file";
    return {};
  }
  ::close(fd);
  // The unnamed stream closes at the end of this statement, so the script is complete on disk
  // before bash opens it.
  std::ofstream(path) << script;
  std::string out;
  FILE *const pipe = ::popen(("bash " + std::string(path)).c_str(), "r");
  if (pipe != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      out.append(buffer, n);
    }
    EXPECT_EQ(::pclose(pipe), 0) << script;
  } else {
    ADD_FAILURE() << "cannot run bash";
  }
  std::remove(path);
  std::vector<std::string> offers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // printf still prints one blank line when COMPREPLY is empty; dropping it makes "no offers" an
    // empty list.
    if (!line.empty()) {
      offers.push_back(line);
    }
  }
  std::sort(offers.begin(), offers.end());
  return offers;
}

TEST(ManualFiles, BashCompletesEveryOptionItsChoicesAndFiles) {
  const Table table;
  std::vector<std::string> every;
  for (const CLI::Option *option : table.Named()) {
    for (const std::string &name : OptionNames(*option)) {
      every.push_back(name);
    }
  }
  std::sort(every.begin(), every.end());
  // Both lists are sorted and compared whole, so an offer too many or one given twice fails as
  // well as a missing one.
  EXPECT_EQ(BashOffers({"-"}), every);

  const std::vector<std::string> file = {"profile.csv"};
  EXPECT_EQ(BashOffers({""}), file);
  for (const CLI::Option *option : table.Named()) {
    const std::string name = OptionNames(*option).back();
    std::vector<std::string> choices = OptionChoices(*option);
    std::sort(choices.begin(), choices.end());
    // Choices are looked at first, then files, then a plain value. An option with none of these
    // fits no branch and is not asked about.
    if (!choices.empty()) {
      EXPECT_EQ(BashOffers({name, ""}), choices) << name;
    } else if (TakesFile(*option)) {
      EXPECT_EQ(BashOffers({name, ""}), file) << name;
    } else if (!OptionValueName(*option).empty()) {
      // A value to type: no file name offered for it.
      EXPECT_EQ(BashOffers({name, ""}), std::vector<std::string>()) << name;
    }
  }
}

TEST(ManualFiles, ZshHasAnEntryForEveryOption) {
  const std::string script = ReadFile(kFolder + "/_volprofile");
  // zsh's completion system takes the command a file serves from this first line.
  ASSERT_EQ(script.rfind("#compdef volprofile\n", 0), 0u);
  std::vector<std::string> entries;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    entries.push_back(line);
  }
  const Table table;
  for (const CLI::Option *option : table.Named()) {
    const bool bValue = !OptionValueName(*option).empty();
    for (const std::string &name : OptionNames(*option)) {
      // A long name with a value is written "--rows=[", a short one "-j[", and a name without a
      // value has the bracket straight after it.
      const std::string form =
          name.rfind("--", 0) == 0 && bValue ? name + "=[" : name + "[";
      const auto entry = std::find_if(
          entries.begin(), entries.end(), [&form](const std::string &line) {
            const std::size_t at = line.find(form);
            // Only the opening quote, with or without the star, may come before the name, so a
            // name that is the tail of a longer one is not taken for it.
            return at != std::string::npos &&
                   (line.compare(0, at, "  '") == 0 ||
                    line.compare(0, at, "  '*") == 0);
          });
      ASSERT_NE(entry, entries.end()) << name << " has no _arguments entry";
      std::string choices;
      for (const std::string &choice : OptionChoices(*option)) {
        // Joined in the table's own order and not sorted, unlike in the bash test, so the script
        // must list the choices in that same order.
        choices += (choices.empty() ? "" : " ") + choice;
      }
      if (!choices.empty()) {
        EXPECT_NE(entry->find(":(" + choices + ")'"), std::string::npos)
            << *entry;
      } else if (TakesFile(*option)) {
        EXPECT_NE(entry->find(":_files'"), std::string::npos) << *entry;
      }
    }
  }
}

} // namespace
