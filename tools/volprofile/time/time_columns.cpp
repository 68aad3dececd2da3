// Finding the time columns of a header by their usual names.
#include "time_columns.h"

#include <array>
#include <cstddef>

namespace volprofile {
namespace cli {

namespace {

// What a usual header name can be.
enum class TimeRole {
  kWhole,           // a column of date and time
  kWholeOrDate,     // the time alone, or the date of a pair
  kWholeOrTimeOfDay // the time alone, or the time of day of a pair
};

struct UsualName {
  const char *m_name;
  TimeRole m_role;
};

constexpr std::array<UsualName, 6> kUsualNames = {{
    {"time", TimeRole::kWholeOrTimeOfDay},
    {"timestamp", TimeRole::kWhole},
    {"datetime", TimeRole::kWhole},
    {"date_time", TimeRole::kWhole},
    {"date", TimeRole::kWholeOrDate},
    {"ts", TimeRole::kWhole},
}};

bool SameIgnoringCase(const std::string &a, const char *b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

// The position of the one header called name, -1 when there is none, -2
// when there are several.
int FindHeader(const std::vector<std::string> &names, const char *name) {
  int nFound = -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameIgnoringCase(names[i], name)) {
      if (nFound >= 0) {
        return -2;
      }
      nFound = static_cast<int>(i);
    }
  }
  return nFound;
}

std::optional<std::string> FindNamed(const std::vector<std::string> &names,
                                     const std::string &name, const char *what,
                                     int &nColumn) {
  nColumn = FindHeader(names, name.c_str());
  if (nColumn == -1) {
    return std::string("no column \"") + name + "\" for " + what;
  }
  if (nColumn == -2) {
    return std::string("more than one column \"") + name + "\" for " + what;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string>
FindTimeColumns(const std::vector<std::string> &names,
                const TimeColumnNames &chosen, TimeColumns &columns) {
  TimeColumns found;
  if (!chosen.m_time.empty() || !chosen.m_date.empty()) {
    if (!chosen.m_time.empty()) {
      if (auto reason =
              FindNamed(names, chosen.m_time, "--time-column", found.m_nTime)) {
        return reason;
      }
    }
    if (!chosen.m_date.empty()) {
      if (auto reason =
              FindNamed(names, chosen.m_date, "--date-column", found.m_nDate)) {
        return reason;
      }
    }
    if (found.m_nTime == found.m_nDate) {
      return std::string("--date-column and --time-column name one column");
    }
    if (found.m_nTime < 0) {
      // A date column alone holds the whole time.
      found.m_nTime = found.m_nDate;
      found.m_nDate = -1;
    }
    columns = found;
    return std::nullopt;
  }

  int nDate = -1;
  int nTimeOfDay = -1;
  std::vector<std::string> wholes;
  int nWhole = -1;
  for (const UsualName &usual : kUsualNames) {
    const int nColumn = FindHeader(names, usual.m_name);
    if (nColumn == -2) {
      return std::string("more than one column \"") + usual.m_name +
             "\" could hold the time (say which with --time-column)";
    }
    if (nColumn < 0) {
      continue;
    }
    if (usual.m_role == TimeRole::kWholeOrDate)
      nDate = nColumn;
    if (usual.m_role == TimeRole::kWholeOrTimeOfDay)
      nTimeOfDay = nColumn;
    if (usual.m_role == TimeRole::kWhole) {
      wholes.push_back(names[static_cast<std::size_t>(nColumn)]);
      nWhole = nColumn;
    }
  }
  if (nDate >= 0 && nTimeOfDay >= 0) {
    if (!wholes.empty()) {
      return "columns \"" + names[static_cast<std::size_t>(nDate)] +
             "\" and \"" + names[static_cast<std::size_t>(nTimeOfDay)] +
             "\" and \"" + wholes.front() +
             "\" could all hold the time (say which with --time-column)";
    }
    found.m_nDate = nDate;
    found.m_nTime = nTimeOfDay;
    columns = found;
    return std::nullopt;
  }
  // A lone date or time column holds the whole time.
  if (nDate >= 0) {
    wholes.push_back(names[static_cast<std::size_t>(nDate)]);
    nWhole = nDate;
  }
  if (nTimeOfDay >= 0) {
    wholes.push_back(names[static_cast<std::size_t>(nTimeOfDay)]);
    nWhole = nTimeOfDay;
  }
  if (wholes.size() > 1) {
    return "columns \"" + wholes[0] + "\" and \"" + wholes[1] +
           "\" could both hold the time (say which with --time-column)";
  }
  found.m_nTime = nWhole;
  columns = found;
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
