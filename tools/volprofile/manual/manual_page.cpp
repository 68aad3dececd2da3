// volprofile(1) from the option table.
#include "manual_page.h"

#include "help_text.h"
#include "option_groups.h"

#include <cctype>

namespace volprofile {
namespace cli {

namespace {

// Text as roff prints it: a backslash escaped, a dash that starts a word (an
// option's, a negative number's) written as the minus sign, and a line that
// would start with a control character guarded.
std::string Roff(const std::string &text) {
  std::string out;
  char cPrevious = ' ';
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' &&
               !std::isalnum(static_cast<unsigned char>(cPrevious))) {
      out += "\\-";
    } else {
      out += c;
    }
    cPrevious = c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
    out.insert(0, "\\&");
  }
  return out;
}

// An option's entry: its names in bold, its value in italics, then its help
// and default.
std::string OptionEntry(const CLI::Option &option) {
  std::string entry = ".TP\n";
  const std::string value = OptionValueName(option);
  if (option.get_positional()) {
    entry += "\\fI" + Roff(value) + "\\fR ...\n";
  } else {
    const std::vector<std::string> names = OptionNames(option);
    for (std::size_t i = 0; i < names.size(); ++i) {
      entry += (i == 0 ? "" : ", ") + ("\\fB" + Roff(names[i]) + "\\fR");
    }
    if (!value.empty()) {
      entry += " \\fI" + Roff(value) + "\\fR";
    }
    if (option.get_expected_max() > 1) {
      entry += " ...";
    }
    entry += "\n";
  }
  entry += Roff(option.get_description());
  if (!option.get_default_str().empty()) {
    entry += " (default: " + Roff(option.get_default_str()) + ")";
  }
  return entry + "\n";
}

} // namespace

std::string ManualPage(const CLI::App &app, const std::string &version) {
  std::string page = ".TH VOLPROFILE 1 \"\" \"volprofile " + Roff(version) +
                     "\" \"User Commands\"\n";
  page += ".SH NAME\nvolprofile \\- volume profiles of CSV files of ticks or "
          "bars\n";
  page += ".SH SYNOPSIS\n.B volprofile\n[\\fIOPTIONS\\fR] [\\fIFILE\\fR ...]\n";
  page += ".SH DESCRIPTION\n" + Roff(kCommandSummary) + "\n";
  page += ".SH OPTIONS\n";
  for (const char *group : kOptionGroups) {
    const std::vector<const CLI::Option *> options =
        app.get_options([group](const CLI::Option *option) {
          return option->get_group() == group;
        });
    if (options.empty()) {
      continue;
    }
    page += ".SS \"" + Roff(group) + "\"\n";
    for (const CLI::Option *option : options) {
      page += OptionEntry(*option);
    }
  }
  page += ".SH EXAMPLES\n";
  for (const HelpExample &example : HelpExamples()) {
    page += ".PP\n" + Roff(example.m_what) + "\n.PP\n.RS 4\n.nf\n";
    for (const char *command : example.m_commands) {
      page += Roff(command) + "\n";
    }
    page += ".fi\n.RE\n";
  }
  for (const HelpNote &note : HelpNotes()) {
    std::string title = note.m_title;
    for (char &c : title) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    page += ".SH \"" + Roff(title) + "\"\n" + Roff(note.m_text) + "\n";
  }
  return page;
}

} // namespace cli
} // namespace volprofile
