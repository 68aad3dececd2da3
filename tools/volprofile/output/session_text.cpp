// The names, headings, CSV columns and JSON members of a session that the
// volume and the TPO outputs share.
#include "session_text.h"

#include "quoted_text.h"
#include "session_report.h"
#include "text_escape.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

namespace {

// The session's name after the symbol's text, for a symbol that is not
// empty.
std::string NameAfter(const std::string &symbol, const std::string &shown,
                      const Session &session) {
  std::string name = session.m_name.empty() ? "all rows" : session.m_name;
  // The test is on the raw symbol, while the text put in front is the caller's form of it, so
  // escaping never decides whether a symbol counts as present.
  if (!symbol.empty()) {
    name = shown + " " + name;
  }
  return name;
}

std::string JsonTextOrNull(const std::string &text) {
  return text.empty() ? "null" : JsonQuoted(text);
}

} // namespace

std::string SessionName(const std::string &symbol, const Session &session) {
  return NameAfter(symbol, symbol, session);
}

std::string SessionHeading(const std::string &symbol, const Session &session) {
  // A saved profile's session names are as outside as the symbols.
  Session shown = session;
  // NameAfter reads the name from a Session, so the escaped name goes into a copy and the caller's
  // session stays as it was.
  shown.m_name = TerminalText(session.m_name);
  return NameAfter(symbol, Printable(symbol), shown);
}

std::string SessionTableHeading(const std::string &symbol,
                                const Session &session, bool bFirst) {
  std::string text = fmt::format("{}== {} ==\n", bFirst ? "" : "\n",
                                 SessionHeading(symbol, session));
  const std::string start = IsoInstant(session.m_nStart);
  // An empty start text means the session has no bounds, and the whole span line is then left out.
  if (!start.empty()) {
    text += fmt::format("from {} to {}\n", start, IsoInstant(session.m_nEnd));
  }
  return text;
}

std::string CsvField(const std::string &text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    // A quote inside a quoted field is doubled so that it doesn't end the field: a"b becomes
    // "a""b".
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

std::string SessionCsvColumns(const std::string &symbol,
                              const Session &session) {
  // An unnamed session leaves its column empty rather than reading "all rows": "ES,,".
  return CsvField(symbol) + "," + CsvField(session.m_name) + ",";
}

std::string SessionJsonStart(const std::string &symbol, const Session &session,
                             const std::string &zone) {
  // Doubled braces are fmt's escape for literal ones. The outer object stays open, so the caller
  // must add at least one more member and the closing brace.
  return fmt::format("{{\"symbol\": {},\n \"session\": {{\"name\": {}, "
                     "\"start\": {}, \"end\": {}, \"zone\": {}}},\n",
                     JsonTextOrNull(symbol), JsonQuoted(session.m_name),
                     JsonTextOrNull(IsoInstant(session.m_nStart)),
                     JsonTextOrNull(IsoInstant(session.m_nEnd)),
                     JsonQuoted(zone));
}

std::string OhlcJson(const std::string &open, const std::string &high,
                     const std::string &low, const std::string &close) {
  // The prices go in unquoted, so each must already be valid JSON. The trailing comma needs
  // another member after it.
  return fmt::format(" \"ohlc\": {{\"open\": {}, \"high\": {}, \"low\": {}, "
                     "\"close\": {}}},\n",
                     open, high, low, close);
}

} // namespace cli
} // namespace volprofile
