#ifndef VOLPROFILE_TOOLS_OUTPUT_SESSION_TEXT_H
#define VOLPROFILE_TOOLS_OUTPUT_SESSION_TEXT_H

#include "sessions.h"

#include <string>

namespace volprofile {
namespace cli {

// How a (symbol, session) profile names itself in every output, volume or
// TPO alike, so that the two kinds of output read the same.

// The session's name after its symbol ("ES 2026-03-09"), its name alone
// without a symbol, and "all rows" for the one profile of a run that cuts
// no sessions. The symbol is as read, for outputs that escape it themselves.
std::string SessionName(const std::string &symbol, const Session &session);
// SessionName for a terminal: the symbol, which is input, with its control
// bytes escaped.
std::string SessionHeading(const std::string &symbol, const Session &session);
// A session's heading in a table: "== heading ==" (after a blank line but
// for the first session shown) and its span "from START to END" when it has
// bounds.
std::string SessionTableHeading(const std::string &symbol,
                                const Session &session, bool bFirst);

// A field of a CSV line: quoted when it holds a delimiter, a quote or a line
// end.
std::string CsvField(const std::string &text);
// The symbol and session columns that start a session's CSV lines, with the
// delimiter after them: "ES,2026-03-09,".
std::string SessionCsvColumns(const std::string &symbol,
                              const Session &session);

// The start of a session's JSON object: "{" and its symbol (null without
// one) on a line, then its session's name, start and end (null when
// unbounded) and the zone whose clock laid the sessions on the next,
// followed by ",\n".
std::string SessionJsonStart(const std::string &symbol, const Session &session,
                             const std::string &zone);
// A session's " \"ohlc\": {...},\n" member from its four prices' JSON text.
std::string OhlcJson(const std::string &open, const std::string &high,
                     const std::string &low, const std::string &close);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_OUTPUT_SESSION_TEXT_H
