// Choosing the price, volume, high and low columns from a header.
#include "columns.h"

#include "failure.h"
#include "quoted_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace volprofile {
namespace cli {

namespace {

// Turns a split header line into the field position of each role. ResolveColumns clears the map,
// then has FindColumn compare the lowercased header names with a role's aliases, or with the one
// name the user gave. Side and open are searched only when `flow` asks for them. The first problem
// ends the work and comes back as text, so a failed call can leave the map partly filled. The
// check for a field with two roles runs after the searches, since it compares the positions they
// settled.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    // std::tolower is undefined for negative values other than EOF, which a byte above 127 gives
    // where char is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lower;
}

// Aliases are compared as they stand with a lowercased header name, so one holding a capital
// letter could never match.
struct Role {
  const char *m_role;
  const char *m_option;
  std::vector<std::string> m_aliases;
};

// Sets nFound to the position of the one header that plays `role`, or -1
// when none does and the column is optional; returns the reason otherwise.
std::optional<std::string> FindColumn(const std::vector<Field> &header,
                                      const Role &role,
                                      const std::string &given, bool bRequired,
                                      const std::string &file,
                                      std::int64_t nLine, int &nFound) {
  std::vector<std::string> wanted = role.m_aliases;
  // A given name replaces the aliases: for the header "price,last" the aliases alone are
  // ambiguous, while a given "Last" matches only position 1.
  if (!given.empty()) {
    wanted = {Lower(given)};
  }
  nFound = -1;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = Lower(header[i].m_text);
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
      continue;
    }
    // The loop goes on after a match to catch a second one: "close,volume,last" sets the price to
    // 0, then fails at position 2.
    if (nFound >= 0) {
      return AtLocation(file, nLine, header[i].m_nColumn,
                        fmt::format("ambiguous {} column: {} at "
                                    "column {} and {} at column "
                                    "{}; choose one with {}",
                                    role.m_role, Quoted(header[nFound].m_text),
                                    header[nFound].m_nColumn,
                                    Quoted(header[i].m_text),
                                    header[i].m_nColumn, role.m_option));
    }
    nFound = static_cast<int>(i);
  }
  // An optional column that the user named must exist, so a misspelled option is reported, not
  // ignored.
  if (nFound < 0 && (bRequired || !given.empty())) {
    std::string looked;
    for (const std::string &alias : wanted) {
      looked += (looked.empty() ? "" : ", ") + Printable(alias);
    }
    return AtLocation(file, nLine, 0,
                      fmt::format("no {} column (looked for {}); name "
                                  "it with {}",
                                  role.m_role, looked, role.m_option));
  }
  return std::nullopt;
}

} // namespace

// Roles that were not found stay at -1 and do not raise the maximum: price at 0 and volume at 3,
// with no others, need 4 fields.
int ColumnMap::NeededFields() const {
  return 1 + std::max({m_nPrice, m_nVolume, m_nHigh, m_nLow, m_nSide, m_nOpen});
}

std::optional<std::string> ResolveColumns(const std::vector<Field> &header,
                                          const ColumnNames &names,
                                          const std::string &file,
                                          std::int64_t nLine, ColumnMap &map,
                                          const OrderFlowColumns &flow) {
  static const Role kPrice{
      "price", "--price-column", {"price", "last", "close"}};
  static const Role kVolume{"volume",
                            "--volume-column",
                            {"volume", "size", "qty", "quantity", "amount"}};
  static const Role kHigh{"high", "--high-column", {"high"}};
  static const Role kLow{"low", "--low-column", {"low"}};
  static const Role kOpen{"open", "--open-column", {"open"}};
  // Built once, on the first call, with its aliases copied from the shared name table.
  static const Role kSide = [] {
    Role role{"side", "--side-column", {}};
    for (const SideColumnName &name : kSideColumnNames) {
      role.m_aliases.emplace_back(name.m_name);
    }
    return role;
  }();

  // Drops positions left from an earlier header; the roles not searched below rely on the -1 this
  // restores.
  map = ColumnMap();
  const struct {
    const Role &m_role;
    const std::string &m_given;
    bool m_bRequired;
    int &m_nFound;
  } kColumns[] = {{kPrice, names.m_price, true, map.m_nPrice},
                  {kVolume, names.m_volume, true, map.m_nVolume},
                  {kHigh, names.m_high, false, map.m_nHigh},
                  {kLow, names.m_low, false, map.m_nLow}};
  for (const auto &column : kColumns) {
    if (auto why = FindColumn(header, column.m_role, column.m_given,
                              column.m_bRequired, file, nLine,
                              column.m_nFound)) {
      return why;
    }
  }
  if ((map.m_nHigh >= 0) != (map.m_nLow >= 0)) {
    // Bars need both ends of their range; ask for the one that is missing.
    int nMissing = -1;
    // The optional search for this role has already found nothing, so repeating it as required
    // yields the message; nMissing is only a place to write to. "price,volume,high" reports the
    // missing low column and names --low-column.
    return FindColumn(header, map.m_nHigh >= 0 ? kLow : kHigh,
                      map.m_nHigh >= 0 ? names.m_low : names.m_high, true,
                      file, nLine, nMissing);
  }
  if (flow.m_bSide) {
    // Not required: without a side header the position stays -1 and the read goes on.
    if (auto why = FindColumn(header, kSide, names.m_side, false, file, nLine,
                              map.m_nSide)) {
      return why;
    }
    if (map.m_nSide >= 0) {
      map.m_sideKind =
          SideColumnKindOf(header[static_cast<std::size_t>(map.m_nSide)].m_text)
              .value_or(SideColumnKind::kSide);
    }
  }
  if (flow.m_bOpen || flow.m_bOpenIfAny) {
    // m_bOpen doubles as the required flag, so a missing open column is an error when it is set,
    // even if m_bOpenIfAny is set too.
    if (auto why = FindColumn(header, kOpen, names.m_open, flow.m_bOpen, file,
                              nLine, map.m_nOpen)) {
      return why;
    }
  }
  const int nUsed[] = {map.m_nPrice, map.m_nVolume, map.m_nHigh,
                       map.m_nLow,   map.m_nSide,   map.m_nOpen};
  constexpr int kRoles = 6;
  for (int i = 0; i < kRoles; ++i) {
    for (int j = i + 1; j < kRoles; ++j) {
      // Two roles that were not found are both -1 and must not count as a clash.
      if (nUsed[i] >= 0 && nUsed[i] == nUsed[j]) {
        return AtLocation(file, nLine, header[nUsed[i]].m_nColumn,
                          fmt::format("column {} is named for two roles",
                                      Quoted(header[nUsed[i]].m_text)));
      }
    }
  }
  for (const Field &field : header) {
    // Copies the text, because a Field only views the line or the unquoting buffer, which may be
    // reused for the next row.
    map.m_names.emplace_back(field.m_text);
  }
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
