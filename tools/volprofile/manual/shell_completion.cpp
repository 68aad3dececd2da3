// bash and zsh completions from the option table.
#include "shell_completion.h"

#include "help_text.h"

namespace volprofile {
namespace cli {

namespace {

// The separator depends on out already holding text: "-a" and "--all" with "|" give "-a|--all",
// and an empty list gives "".
std::string Joined(const std::vector<std::string> &words,
                   const std::string &separator) {
  std::string out;
  for (const std::string &word : words) {
    out += (out.empty() ? "" : separator) + word;
  }
  return out;
}

// The options that are not positional.
std::vector<const CLI::Option *> NamedOptions(const CLI::App &app) {
  return app.get_options(
      [](const CLI::Option *option) { return !option->get_positional(); });
}

// The first clause of an option's help, for zsh to show beside its name.
std::string ShortHelp(const std::string &help) {
  // With none of these marks in the help, find_first_of gives npos and substr keeps the whole
  // text. "Rows to show (at most)" is cut to "Rows to show ", whose trailing space the loop then
  // drops.
  std::string text = help.substr(0, help.find_first_of(";:("));
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

// Text inside an _arguments entry, itself inside single quotes:
// brackets and backslashes escaped, a quote closed, escaped and reopened.
std::string ZshQuoted(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == '\\' || c == ':') {
      // The colon is escaped as well, because _arguments splits an entry into its fields at
      // colons.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace

// Builds a script that decides in two steps: the case on the previous word answers for options
// that take a value, and what falls through completes option names after a dash, or else file
// names.
std::string BashCompletion(const CLI::App &app) {
  std::vector<std::string> all;
  std::vector<std::string> files;
  std::vector<std::string> values;
  std::string choices;
  for (const CLI::Option *option : NamedOptions(app)) {
    const std::vector<std::string> names = OptionNames(*option);
    all.insert(all.end(), names.begin(), names.end());
    const std::vector<std::string> set = OptionChoices(*option);
    // The order matters: a fixed set of choices wins over a file, and a file over a free value. A
    // flag matches none of the three, so the word after it is completed as if it stood alone.
    if (!set.empty()) {
      choices += "    " + Joined(names, "|") +
                 ")\n      COMPREPLY=($(compgen -W '" + Joined(set, " ") +
                 "' -- \"$cur\"))\n      return ;;\n";
    } else if (TakesFile(*option)) {
      files.insert(files.end(), names.begin(), names.end());
    } else if (!OptionValueName(*option).empty()) {
      values.insert(values.end(), names.begin(), names.end());
    }
  }
  std::string script =
      "# bash completion for volprofile, made from its option table\n"
      "_volprofile() {\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
      "  local prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "  case \"$prev\" in\n";
  script += choices;
  // Without names the pattern would be a bare ")", which is a syntax error in bash. The branch
  // returns with no candidates, so file names are not offered where a value must be typed.
  if (!values.empty()) {
    script += "    " + Joined(values, "|") +
              ")\n      # a value to type\n      return ;;\n";
  }
  script += "  esac\n"
            "  if [[ \"$cur\" == -* ]]; then\n"
            "    COMPREPLY=($(compgen -W '" +
            Joined(all, " ") +
            "' -- \"$cur\"))\n"
            "    return\n"
            "  fi\n"
            "  # The files to read, or the file an option names.\n"
            "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
            "}\n"
            "complete -o filenames -F _volprofile volprofile\n";
  return script;
}

// Writes a single _arguments call, one quoted entry to a line, each ending in a backslash that
// continues the command.
std::string ZshCompletion(const CLI::App &app) {
  std::string script = "#compdef volprofile\n"
                       "# zsh completion for volprofile, made from its option "
                       "table\n"
                       "_arguments -s \\\n";
  for (const CLI::Option *option : NamedOptions(app)) {
    const std::string help = ZshQuoted(ShortHelp(option->get_description()));
    const std::vector<std::string> set = OptionChoices(*option);
    const std::string value = OptionValueName(*option);
    std::string action;
    if (!set.empty()) {
      action = ":value:(" + Joined(set, " ") + ")";
    } else if (TakesFile(*option)) {
      action = ":file:_files";
    } else if (!value.empty()) {
      // An action of one space makes zsh show the value's name as a hint and offer no matches.
      action = ":" + ZshQuoted(value) + ": ";
    }
    // A leading "*" keeps an option on offer after it has been used once.
    const std::string repeat =
        option->get_expected_max() > 1 || option->get_multi_option_policy() ==
                                              CLI::MultiOptionPolicy::TakeAll
            ? "*"
            : "";
    for (const std::string &name : OptionNames(*option)) {
      // A long option's value may follow an = or come as the next word.
      const std::string form =
          name.rfind("--", 0) == 0 && !value.empty() ? "=" : "";
      script +=
          "  '" + repeat + name + form + "[" + help + "]" + action + "' \\\n";
    }
  }
  // Stays last, since it has no backslash and so ends the command; it completes the positional
  // files.
  script += "  '*:file:_files'\n";
  return script;
}

} // namespace cli
} // namespace volprofile
