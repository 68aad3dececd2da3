// Splitting CSV lines into fields.
#include "csv_fields.h"

namespace volprofile {
namespace cli {

// Cuts a CSV line into fields and picks the delimiter from a header. SplitFields returns views
// into the line, and copies text to `unquoted` only to collapse doubled quotes, so both must
// outlive the fields. Bare fields are trimmed, while spaces inside quotes are kept.
std::string_view Trim(std::string_view text) {
  std::size_t nBegin = 0;
  std::size_t nEnd = text.size();
  while (nBegin < nEnd && (text[nBegin] == ' ' || text[nBegin] == '\t')) {
    ++nBegin;
  }
  while (nEnd > nBegin && (text[nEnd - 1] == ' ' || text[nEnd - 1] == '\t')) {
    --nEnd;
  }
  return text.substr(nBegin, nEnd - nBegin);
}

bool IsBlank(std::string_view line) { return Trim(line).empty(); }

// Each round reads one field, so an empty line gives one empty field and "a," gives two.
bool SplitFields(std::string_view line, char delimiter,
                 std::vector<Field> &fields, std::string &unquoted,
                 int &nBadColumn) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  fields.clear();
  unquoted.clear();
  // The unquoted texts are never longer than the line: reserved at once, the
  // string never moves, and the fields' views into it stay valid.
  unquoted.reserve(n);
  for (;;) {
    Field field;
    field.m_nColumn = static_cast<int>(i) + 1;
    std::size_t nStart = i;
    // Spaces before an opening quote do not count.
    std::size_t j = i;
    while (j < n &&
           (line[j] == ' ' || (line[j] == '\t' && delimiter != '\t'))) {
      ++j;
    }
    if (j < n && line[j] == '"') {
      std::size_t k = j + 1;
      bool bDoubled = false;
      for (;;) {
        if (k >= n) {
          // Points at the opening quote, not at the line's end where the search stopped.
          nBadColumn = static_cast<int>(j) + 1;
          return false;
        }
        if (line[k] == '"') {
          if (k + 1 < n && line[k + 1] == '"') {
            bDoubled = true;
            k += 2;
            continue;
          }
          break;
        }
        ++k;
      }
      field.m_text = line.substr(j + 1, k - j - 1);
      if (bDoubled) {
        const std::size_t nFrom = unquoted.size();
        for (std::size_t q = j + 1; q < k; ++q) {
          unquoted += line[q];
          q += line[q] == '"' ? 1 : 0; // the second of a doubled quote
        }
        // Fields share the buffer, so this one's text starts at nFrom, after the earlier ones.
        field.m_text = std::string_view(unquoted).substr(nFrom);
      }
      i = k + 1;
      // After the closing quote only padding may precede the delimiter: "a" followed by x fails at
      // the x.
      while (i < n && line[i] != delimiter) {
        if (line[i] != ' ' && line[i] != '\t') {
          nBadColumn = static_cast<int>(i) + 1;
          return false;
        }
        ++i;
      }
    } else {
      while (i < n && line[i] != delimiter) {
        ++i;
      }
      field.m_text = Trim(line.substr(nStart, i - nStart));
    }
    fields.push_back(field);
    if (i >= n) {
      return true;
    }
    ++i; // past the delimiter
  }
}

char DetectDelimiter(std::string_view header) {
  const char candidates[] = {',', ';', '\t', '|'};
  int counts[4] = {0, 0, 0, 0};
  bool bQuoted = false;
  for (char c : header) {
    if (c == '"') {
      // A doubled quote flips this twice and so leaves the state unchanged.
      bQuoted = !bQuoted;
    } else if (!bQuoted) {
      for (int k = 0; k < 4; ++k) {
        counts[k] += c == candidates[k] ? 1 : 0;
      }
    }
  }
  int nBest = 0;
  for (int k = 1; k < 4; ++k) {
    // Strictly greater, so a tie keeps the earlier candidate: "a;b,c" counts one each and gives
    // ','.
    if (counts[k] > counts[nBest]) {
      nBest = k;
    }
  }
  return candidates[nBest];
}

} // namespace cli
} // namespace volprofile
