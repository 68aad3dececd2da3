#ifndef VOLPROFILE_TOOLS_CORE_CSV_FIELDS_H
#define VOLPROFILE_TOOLS_CORE_CSV_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

namespace volprofile {
namespace cli {

// One field of a CSV line: its text (surrounding spaces and quotes removed)
// and the 1-based column of the line at which the field starts.
struct Field {
  std::string_view m_text;
  int m_nColumn = 1;
};

// Splits a line at `delimiter`. A field may be quoted with '"'; a doubled
// quote inside stands for one. The text of a field holding one lies in
// `unquoted` (the others' in the line), valid until `unquoted` is used
// again. Returns false with nBadColumn set when a quote is not closed on the
// line or text follows a closing quote.
bool SplitFields(std::string_view line, char delimiter,
                 std::vector<Field> &fields, std::string &unquoted,
                 int &nBadColumn);

// The delimiter of a header line: whichever of ',', ';', tab and '|' occurs
// most often outside quotes (in that order of preference on a tie), or ','
// when none does.
char DetectDelimiter(std::string_view header);

// True when the line holds nothing but spaces and tabs.
bool IsBlank(std::string_view line);

// `text` without leading and trailing spaces and tabs.
std::string_view Trim(std::string_view text);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_CSV_FIELDS_H
