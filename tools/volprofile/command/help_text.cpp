// The texts around the option table and the --help layout.
#include "help_text.h"

#include "option_groups.h"

#include <sstream>

namespace volprofile {
namespace cli {

// Holds the command's summary, examples and notes, and lays out the help text from them and the
// CLI11 option table. HelpFormatter joins the description, usage line, option groups and footer;
// its overrides take an option's value name from the type-name parsers here and pass prose through
// WrapText. The parsers and wrapper depend only on their arguments, and the example and note
// tables are built once, on first use, then only read.
const char *const kCommandSummary =
    "Builds a volume profile (traded volume over price) from CSV files of "
    "ticks or bars and shows it.";

// Adjacent literals with no comma between them form one command, as in the New York example; a
// comma starts a second command, as in the example that saves days.
const std::vector<HelpExample> &HelpExamples() {
  static const std::vector<HelpExample> kExamples = {
      {"A profile per day of a tick file, with order flow by the tick rule:",
       {"volprofile ticks.csv --session day --classify tick"}},
      {"Regular hours in New York, with the levels developing every 30 "
       "minutes:",
       {"volprofile ticks.csv --tz America/New_York --session day "
        "--session-hours 09:30-16:00 --developing 30m"}},
      {"A TPO profile of each week, in 30-minute periods:",
       {"volprofile ticks.csv --profile tpo --session week --period 30m"}},
      {"Days saved one by one, then their composite:",
       {"volprofile monday.csv --save monday.vpf",
        "volprofile --load monday.vpf --load tuesday.vpf"}},
      {"A page to explore the profiles in a browser:",
       {"volprofile ticks.csv --session day --html profile.html"}},
  };
  return kExamples;
}

// The texts are wrapped again when printed, so line breaks or runs of spaces put into them would
// collapse to single spaces.
const std::vector<HelpNote> &HelpNotes() {
  static const std::vector<HelpNote> kNotes = {
      {"Output files",
       "Output files (-o, --svg, --html, --save) are written only when the "
       "whole run succeeds, each to a temporary file renamed over the old "
       "one, which keeps its permissions; a file with more than one hard "
       "link is refused. /dev/stdout, /dev/stderr and /dev/fd/N are written "
       "in place."},
      {"Exit status",
       "0 success; 1 out of memory or internal failure; 2 bad options; 3 an "
       "input cannot be opened or read; 4 bad CSV input (missing or "
       "ambiguous column, bad row, empty input); 5 damaged saved profile; 6 "
       "an output file cannot be written."},
  };
  return kNotes;
}

namespace {

// The parts of CLI11's type name: the type, then each check's description.
std::vector<std::string> TypeNameParts(const CLI::Option &option) {
  // A non-empty name yields at least one part, which OptionValueName relies on when it takes the
  // front; an empty name yields none.
  std::vector<std::string> parts;
  std::istringstream name(option.get_type_name());
  for (std::string part; std::getline(name, part, ':');) {
    parts.push_back(part);
  }
  return parts;
}

} // namespace

// "TEXT:{day,week}" splits into "TEXT" and "{day,week}", and the braced part gives "day" and
// "week". A choice that itself held a colon or comma would be cut apart.
std::vector<std::string> OptionChoices(const CLI::Option &option) {
  std::vector<std::string> choices;
  for (const std::string &part : TypeNameParts(option)) {
    if (part.size() >= 2 && part.front() == '{' && part.back() == '}') {
      std::istringstream set(part.substr(1, part.size() - 2));
      for (std::string choice; std::getline(set, choice, ',');) {
        choices.push_back(choice);
      }
    }
  }
  return choices;
}

// A set of choices takes precedence over the type: "TEXT:{day,week}" is shown as "{day,week}",
// while "FILE:check" is shown as "FILE".
std::string OptionValueName(const CLI::Option &option) {
  // A flag has no type name.
  if (option.get_type_name().empty()) {
    return std::string();
  }
  const std::vector<std::string> choices = OptionChoices(option);
  if (!choices.empty()) {
    std::string set = "{";
    for (const std::string &choice : choices) {
      // The size is 1 while only the opening brace is there, so the first choice gets no comma
      // before it.
      set += (set.size() > 1 ? "," : "") + choice;
    }
    return set + "}";
  }
  const std::vector<std::string> parts = TypeNameParts(option);
  return parts.front();
}

// Only the part before the first colon counts, so checks added to the type do not change the
// answer.
bool TakesFile(const CLI::Option &option) {
  return OptionValueName(option) == "FILE";
}

std::vector<std::string> OptionNames(const CLI::Option &option) {
  std::vector<std::string> names;
  for (const std::string &name : option.get_snames()) {
    names.push_back("-" + name);
  }
  for (const std::string &name : option.get_lnames()) {
    names.push_back("--" + name);
  }
  // An option with neither short nor long names is a positional, so its plain name stands in and
  // the list is not empty.
  if (names.empty()) {
    names.push_back(option.get_name());
  }
  return names;
}

std::string WrapText(const std::string &text, std::size_t width) {
  std::string wrapped;
  std::size_t nLine = 0;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The test for a non-empty line keeps a word longer than the width from leaving a blank line
    // before it; such a word overruns instead. At width 10, "aaaa bbbb cc" breaks before "cc",
    // since 9 + 1 + 2 is 12.
    if (nLine > 0 && nLine + 1 + word.size() > width) {
      wrapped += '\n';
      nLine = 0;
    } else if (nLine > 0) {
      wrapped += ' ';
      ++nLine;
    }
    wrapped += word;
    nLine += word.size();
  }
  return wrapped;
}

namespace {

// Both the column where descriptions start and the width left for wrapping them come from this
// value, so the two stay in step.
constexpr std::size_t kNameColumn = 30;

// A paragraph indented by `indent` spaces, wrapped to the help's width.
std::string Indented(const std::string &text, std::size_t indent) {
  // The indent must stay below kHelpWidth, because the subtraction is unsigned and would wrap
  // round to a huge width.
  const std::string margin(indent, ' ');
  std::string out = margin;
  for (const char c : WrapText(text, kHelpWidth - indent)) {
    out += c;
    if (c == '\n') {
      out += margin;
    }
  }
  return out + "\n";
}

// A command indented by 4 spaces, continued with " \\" on lines of 6 where
// it is longer than the help's width; an option stays on one line with its
// value.
std::string CommandLines(const std::string &command) {
  std::vector<std::string> units;
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    // A word starting with a dash opens a new unit, and other words join the one before. A lone
    // "-" counts as a value, and "volprofile ticks.csv" stays whole.
    if (units.empty() || (word.size() > 1 && word[0] == '-')) {
      units.push_back(word);
    } else {
      units.back() += " " + word;
    }
  }
  std::string out = "    ";
  std::size_t nLine = 4;
  for (const std::string &unit : units) {
    // The 2 reserves room for the " \\" that may follow, even after the last unit. With
    // "volprofile ticks.csv" placed, nLine is 24, so "--session day" needs 24 + 1 + 13 + 2 = 40
    // columns. The first unit is never broken off, as nLine is still 4.
    if (nLine > 4 && nLine + 1 + unit.size() + 2 > kHelpWidth) {
      out += " \\\n      ";
      nLine = 6;
    } else if (nLine > 4) {
      out += ' ';
      ++nLine;
    }
    out += unit;
    nLine += unit.size();
  }
  return out + "\n";
}

} // namespace

HelpFormatter::HelpFormatter() { column_width(kNameColumn); }

std::string HelpFormatter::make_help(const CLI::App *app, std::string name,
                                     CLI::AppFormatMode) const {
  return make_description(app) + make_usage(app, name) + Groups(app) + "\n" +
         make_footer(app);
}

// The positional files are shown in their group, with the other inputs.
std::string HelpFormatter::Groups(const CLI::App *app) const {
  // Groups appear in the order of kOptionGroups, and an option whose group is not in that list is
  // left out of the help.
  std::string out;
  for (const char *group : kOptionGroups) {
    const std::vector<const CLI::Option *> options =
        app->get_options([group](const CLI::Option *option) {
          return option->get_group() == group;
        });
    if (options.empty()) {
      continue;
    }
    out += "\n" + std::string(group) + ":\n";
    for (const CLI::Option *option : options) {
      out += make_option(option, option->get_positional());
    }
  }
  return out;
}

std::string HelpFormatter::make_option_name(const CLI::Option *option,
                                            bool bPositional) const {
  // A positional shows its value name in the name column, so make_option_opts leaves that value
  // out to avoid printing it twice.
  return bPositional ? OptionValueName(*option)
                     : CLI::Formatter::make_option_name(option, false);
}

std::string HelpFormatter::make_option_opts(const CLI::Option *option) const {
  const std::string value = OptionValueName(*option);
  // Flags stop here, so neither a default nor the repeat mark is added for them.
  if (value.empty()) {
    return std::string();
  }
  // A positional's name is its value's.
  std::string opts = option->get_positional() ? "" : " " + value;
  // A choice of day or week that defaults to day reads " {day,week}=day"; an option accepting more
  // than one value also gets " ...".
  if (!option->get_default_str().empty()) {
    opts += "=" + option->get_default_str();
  }
  if (option->get_expected_max() > 1) {
    opts += " ...";
  }
  return opts;
}

std::string HelpFormatter::make_option_desc(const CLI::Option *option) const {
  return WrapText(option->get_description(), kHelpWidth - kNameColumn);
}

std::string HelpFormatter::make_description(const CLI::App *app) const {
  return WrapText(app->get_description(), kHelpWidth) + "\n";
}

std::string HelpFormatter::make_footer(const CLI::App *) const {
  std::string out = "Examples:\n";
  for (const HelpExample &example : HelpExamples()) {
    out += Indented(example.m_what, 2);
    for (const char *command : example.m_commands) {
      out += CommandLines(command);
    }
  }
  for (const HelpNote &note : HelpNotes()) {
    out += "\n" + std::string(note.m_title) + ":\n";
    out += Indented(note.m_text, 2);
  }
  return out;
}

} // namespace cli
} // namespace volprofile
