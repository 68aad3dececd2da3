// TPO rows as CSV for programs: one line per row of each session, with its
// edges, its count of periods, its letters and its marks (0 or 1).
#include "session_text.h"
#include "tpo_report.h"

#include <fmt/format.h>

namespace volprofile {
namespace cli {

// Writes the header line, then one line per row for the sessions from m_nFirstShown on, all into
// one buffer. The marks are worked out here by comparing the row's index, or its edges for the
// initial balance, with the session's analysis. Letters are looked up by the same index, so
// m_vRowLetters must hold an entry for each row.
std::string RenderTpoCsv(const TpoReport &report) {
  fmt::memory_buffer out;
  auto to = std::back_inserter(out);
  fmt::format_to(to, "symbol,session,price,high,low,tpo_count,letters,"
                     "point_of_control,value_area,initial_balance,"
                     "single_print,tail,open,close\n");
  for (std::size_t k = report.m_nFirstShown; k < report.m_sessions.size();
       ++k) {
    const TpoSessionReport &session = report.m_sessions[k];
    const CTpoSession &tpo = session.m_analysis;
    const CInitialBalance &balance = tpo.m_initialBalance;
    const std::string prefix =
        SessionCsvColumns(session.m_symbol, session.m_session);
    for (std::size_t r = 0; r < session.m_rows.size(); ++r) {
      const TpoRowReport &row = session.m_rows[r];
      const int i = static_cast<int>(r);
      // Any overlap counts, a shared edge included: a row from 100 to 103 is marked for a balance
      // from 103 to 110.
      const bool bBalance = balance.m_bPresent &&
                            row.m_nHigh >= balance.m_nLow &&
                            row.m_nLow <= balance.m_nHigh;
      // The prefix has to end in its own comma, as none is written between it and the price.
      fmt::format_to(to, "{}{},{},{},{},{},{},{},{},{},{},{},{}\n", prefix,
                     report.Price(row.m_nLow), report.Price(row.m_nHigh),
                     report.Price(row.m_nLow), row.m_nCount,
                     tpo.m_vRowLetters[r],
                     i == session.PointOfControl() ? 1 : 0,
                     session.InArea(i) ? 1 : 0, bBalance ? 1 : 0,
                     session.InSinglePrint(i) ? 1 : 0,
                     session.InTail(i) ? 1 : 0, i == tpo.m_nOpenRow ? 1 : 0,
                     i == tpo.m_nCloseRow ? 1 : 0);
    }
  }
  return fmt::to_string(out);
}

} // namespace cli
} // namespace volprofile
