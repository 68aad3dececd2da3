#ifndef VOLPROFILE_TOOLS_COMMAND_HELP_TEXT_H
#define VOLPROFILE_TOOLS_COMMAND_HELP_TEXT_H

// What the option table shows of itself: the texts around the options, an
// option's value as shown, and the --help layout. The manual page and the
// shell completions read the same table through these functions.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// What the command does, in one sentence.
extern const char *const kCommandSummary;

// A common task and the command lines that do it.
struct HelpExample {
  const char *m_what;
  std::vector<const char *> m_commands;
};
const std::vector<HelpExample> &HelpExamples();

// A titled paragraph after the options (output files, exit status).
struct HelpNote {
  const char *m_title;
  const char *m_text;
};
const std::vector<HelpNote> &HelpNotes();

// The values an option takes when they are a fixed set (from its
// CLI::IsMember check), in order; empty otherwise.
std::vector<std::string> OptionChoices(const CLI::Option &option);

// The option's value as shown: its choices as {a,b}, or its type name (FILE,
// INT, TEXT ...); empty for a flag.
std::string OptionValueName(const CLI::Option &option);

// Whether the option's value names a file (its type name is FILE).
bool TakesFile(const CLI::Option &option);

// The option's names as typed: -o and --output for "-o,--output", the
// positional's name for a positional.
std::vector<std::string> OptionNames(const CLI::Option &option);

// `text` broken at spaces into lines of at most `width` characters (a longer
// word stays whole), joined by newlines.
std::string WrapText(const std::string &text, std::size_t width);

// --help's width: every line fits a terminal of this many columns.
inline constexpr std::size_t kHelpWidth = 100;

// --help: the groups of kOptionGroups in their order, each option's value
// and default once, the help wrapped to kHelpWidth, then the examples and
// the notes.
class HelpFormatter : public CLI::Formatter {
public:
  HelpFormatter();
  std::string make_help(const CLI::App *app, std::string name,
                        CLI::AppFormatMode mode) const override;
  std::string make_option_name(const CLI::Option *option,
                               bool bPositional) const override;
  std::string make_option_opts(const CLI::Option *option) const override;
  std::string make_option_desc(const CLI::Option *option) const override;
  std::string make_description(const CLI::App *app) const override;
  std::string make_footer(const CLI::App *app) const override;

private:
  std::string Groups(const CLI::App *app) const;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_COMMAND_HELP_TEXT_H
