#ifndef VOLPROFILE_TOOLS_TIME_ROW_ROUTER_H
#define VOLPROFILE_TOOLS_TIME_ROW_ROUTER_H

#include "csv_fields.h"
#include "instant.h"
#include "sessions.h"
#include "time_columns.h"
#include "time_text.h"
#include "time_window.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace volprofile {
namespace cli {

// What a row's time and instrument columns say of it: which instrument and
// which session it belongs to, or that it lies outside what is kept (the
// window, the trading hours, the chosen symbol), or that its time cannot be
// read. It keeps no profiles, so that each thread that parses rows has one
// of its own and the run's profiles stay with the thread that merges.
// Not thread-safe (its time parser and session cutter keep state).
class RowRouter {
public:
  // The columns of the file, -1 for none; `symbol`: the one instrument kept
  // (--symbol), empty for all.
  struct Columns {
    TimeColumns m_time;
    int m_nSymbol = -1;
    std::string m_symbol;
  };

  // All a router needs to route a file's rows as another router does.
  struct Setup {
    TimeTextOptions m_text;
    SessionOptions m_sessions;
    TimeWindow m_window;
    Columns m_columns;
  };

  RowRouter() = default;

  // Sets up the router from a setup; returns the reason when it is unusable.
  std::optional<std::string> Configure(const Setup &setup);
  // The setup that sets up another router as this one.
  Setup GetSetup() const { return m_setup; }

  // Returns the reason when the zone, the format or the sessions' options
  // are unusable; the router is then unusable too.
  std::optional<std::string> Configure(const TimeTextOptions &text,
                                       const SessionOptions &sessions);
  // The rows kept by --from and --to (everything until set).
  void SetWindow(const TimeWindow &window) {
    m_window = window;
    m_setup.m_window = window;
  }
  // For each file, once its header is known.
  void SetColumns(const Columns &columns);
  const Columns &GetColumns() const { return m_columns; }
  const TimeWindow &Window() const { return m_window; }
  // The time parser, for the bounds of --from and --to.
  TimeParser &Parser() { return m_parser; }

  // The fields a row needs for these columns.
  std::size_t NeededFields() const;

  enum class Fate { kTake, kDrop, kBad };
  struct Place {
    Fate m_fate = Fate::kTake;
    std::string_view m_symbol;           // kTake: "" without a symbol column
    const Session *m_pSession = nullptr; // kTake: valid until the next row
    Instant m_nTime = 0;                 // kTake: 0 without a time column
    int m_nColumn = 0;                   // kBad: where, and why
    std::string m_why;
  };
  // Places a row of fields (at least NeededFields() of them). A row of
  // another symbol is dropped before its time is read, so that its time
  // cannot make it bad.
  void Route(const std::vector<Field> &fields, Place &place);
  // The same from the texts of the row's fields alone (date empty unless
  // the time is a date and time pair), for rows read without splitting
  // them into fields: false for a time that cannot be read, whose reason
  // and column Route gives.
  // Inline, with the parser's known hour first: the parallel reader's rows
  // take this path.
  __attribute__((always_inline)) bool RouteTexts(std::string_view symbol,
                                                 std::string_view date,
                                                 std::string_view time,
                                                 Place &place) {
    place.m_fate = Fate::kTake;
    place.m_symbol = std::string_view();
    place.m_nTime = 0;
    if (m_columns.m_nSymbol >= 0) {
      if (!m_columns.m_symbol.empty() && symbol != m_columns.m_symbol) {
        place.m_fate = Fate::kDrop;
        return true;
      }
      place.m_symbol = symbol;
    }
    const TimeColumns &columns = m_columns.m_time;
    if (!columns.HasTime()) {
      place.m_pSession = &Everything();
      return true;
    }
    Instant nTime = 0;
    if (columns.IsPair() ? !ParsePair(date, time, nTime)
                         : !m_parser.ReadInKnownHour(time, nTime) &&
                               !m_parser.ReadEpochDigits(time, nTime) &&
                               m_parser.Parse(time, nTime)) {
      return false;
    }
    PlaceTime(nTime, place);
    return true;
  }

private:
  static const Session &Everything();
  bool ParsePair(std::string_view date, std::string_view time, Instant &nTime);
  // Keeps or drops a row by its time.
  void PlaceTime(Instant nTime, Place &place) {
    if (!m_window.Contains(nTime)) {
      place.m_fate = Fate::kDrop;
      return;
    }
    place.m_pSession = m_cutter.Find(nTime);
    if (place.m_pSession == nullptr) {
      place.m_fate = Fate::kDrop; // outside the trading hours
      return;
    }
    place.m_nTime = nTime;
  }

  TimeParser m_parser;
  SessionCutter m_cutter;
  TimeWindow m_window;
  Columns m_columns;
  Setup m_setup;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_TIME_ROW_ROUTER_H
