// Suggestions for mistyped options.
#include "option_suggestion.h"

#include "help_text.h"

#include <algorithm>

namespace volprofile {
namespace cli {

namespace {

// Edits from `a` to `b`: insertions, deletions, substitutions and swaps of
// two neighbouring characters (the optimal string alignment distance).
std::size_t EditDistance(const std::string &a, const std::string &b) {
  // d[i][j] holds the edits from the first i characters of `a` to the first j of `b`. The whole
  // table is kept because a swap looks back two rows.
  std::vector<std::vector<std::size_t>> d(
      a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t nCost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + nCost});
      // The last two characters match crosswise: "ab" to "ba" is one swap, where substitutions
      // alone would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

} // namespace

std::vector<std::string> NearestOptions(const CLI::App &app,
                                        const std::string &typed) {
  // Without a '=' find gives npos, and substr then keeps the whole argument.
  const std::string name = typed.substr(0, typed.find('='));
  if (name.size() < 2 || name[0] != '-') {
    return {};
  }
  // Compared without the dashes, which say nothing of the name.
  const std::string word = name.substr(name.find_first_not_of('-'));
  // The division rounds down before the bounds apply: 2 letters give 1, 6 give 2, 12 or more give
  // 3.
  const std::size_t nMost =
      std::max<std::size_t>(1, std::min<std::size_t>(3, word.size() / 3));
  std::vector<std::string> nearest;
  std::size_t nBest = nMost + 1;
  for (const CLI::Option *option : app.get_options()) {
    // Long names only, so a short name such as -o is not offered.
    for (const std::string &candidate : option->get_lnames()) {
      const std::size_t nEdits = EditDistance(word, candidate);
      // A closer name drops those gathered so far; equally near ones collect in the table's order.
      if (nEdits < nBest) {
        nBest = nEdits;
        nearest.clear();
      }
      if (nEdits == nBest) {
        nearest.push_back("--" + candidate);
      }
    }
  }
  return nearest;
}

std::string ParseFailureMessage(const CLI::App *app, const CLI::Error &error) {
  std::string message = error.what();
  // Only this error means arguments were left over; the others keep CLI11's own message.
  if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
    for (const std::string &argument : app->remaining()) {
      const std::vector<std::string> nearest = NearestOptions(*app, argument);
      if (nearest.empty()) {
        continue;
      }
      message += "\n" + argument + ": did you mean ";
      for (std::size_t i = 0; i < nearest.size(); ++i) {
        // Two names read "--a or --b", three "--a, --b or --c".
        message += (i == 0                    ? ""
                    : i + 1 == nearest.size() ? " or "
                                              : ", ") +
                   nearest[i];
      }
      message += "?";
    }
  }
  return message + "\nRun with --help for more information.\n";
}

} // namespace cli
} // namespace volprofile
