#ifndef VOLPROFILE_TOOLS_TIME_TIME_COLUMNS_H
#define VOLPROFILE_TOOLS_TIME_TIME_COLUMNS_H

#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// Where a file's rows keep their time: one column holding date and time, or
// a date column and a time-of-day column read together. Positions from 0;
// -1 where there is none. A file with neither has no time.
struct TimeColumns {
  int m_nTime = -1; // the time, or the time of day when m_nDate is set too
  int m_nDate = -1; // the date of a date-plus-time pair
  bool HasTime() const { return m_nTime >= 0 || m_nDate >= 0; }
  bool IsPair() const { return m_nTime >= 0 && m_nDate >= 0; }
};

// Names given on the command line; empty: found by the usual header names.
struct TimeColumnNames {
  std::string m_time; // --time-column
  std::string m_date; // --date-column, read with --time-column as a pair
};

// Finds the time columns among a header's field names, without regard to
// case. Without names: a `date` and a `time` header are a pair; otherwise one
// header among time, timestamp, datetime, date_time, date or ts is the time;
// none of them is no time. With names, those headers (each must be there).
// Fills `columns` and returns nothing, or returns the reason when a named
// header is missing, a name matches more than one header, or more than one
// usual name is there (say which with --time-column).
std::optional<std::string>
FindTimeColumns(const std::vector<std::string> &names,
                const TimeColumnNames &chosen, TimeColumns &columns);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_TIME_COLUMNS_H
