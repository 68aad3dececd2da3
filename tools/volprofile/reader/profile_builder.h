#ifndef VOLPROFILE_TOOLS_READER_PROFILE_BUILDER_H
#define VOLPROFILE_TOOLS_READER_PROFILE_BUILDER_H

#include "columns.h"
#include "decimal.h"
#include "host_profile.h"
#include "pending_spread.h"
#include "session_profiles.h"
#include "side_classifier.h"
#include "side_profiles.h"
#include "time_router.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace volprofile {
namespace cli {

// The price a bar is stored at.
enum class BarPrice {
  kClose,   // the close (the price column)
  kTypical, // (high + low + close) / 3, to the nearest tick
  kMid      // (high + low) / 2, to the nearest tick, a half to the lower
};

// How trades without a side column get one.
enum class SideClassification {
  kNone, // they do not: their volume is unknown
  kTick, // the tick rule, on ticks
  kBar   // a bar's close against its open, on bars
};

// Where the sides of one file's trades come from.
enum class RowSides {
  kNone,       // nowhere: not kept, or the file gives none (its volume is
               // unknown then, once sides are kept)
  kColumn,     // its side column
  kSignedSize, // the sign of its volumes
  kTickRule,   // the tick rule, over the file's trades in order
  kBarRule     // each bar's close against its open
};

// Where the sides of the trades come from (order flow). With none of these
// set and no side column in the inputs, nothing but the plain profile is
// read.
struct SideOptions {
  // Look for a side column in each file's header (by ColumnNames::m_side or
  // the side headers); false with --fold, whose rows show no order flow.
  bool m_bFindColumn = true;
  bool m_bSignedSize = false; // the volume's sign says the side
  SideClassification m_classify = SideClassification::kNone;
  // Keep the sides from the start, not only once a file has a side column.
  bool Forced() const {
    return m_bSignedSize || m_classify != SideClassification::kNone;
  }
};

// The longest CSV line read by default, and the most it may be set to.
constexpr std::int64_t kDefaultMaxLineLength = std::int64_t{1} << 20;
constexpr std::int64_t kMaxLineLengthLimit = std::int64_t{1} << 30;

struct BuildOptions {
  // The price unit; none: the finest decimal step among the prices read
  // (and the units of loaded profiles).
  std::optional<Decimal> m_tickSize;
  bool m_bRound = false;  // round off-grid prices instead of refusing them
  bool m_bSpread = false; // spread a bar's volume over its ticks
  bool m_bSkipBad = false;
  BarPrice m_barPrice = BarPrice::kClose;
  char m_cDelimiter = 0; // 0: detected from the header
  // A longer line (without its end) is bad input that --skip-bad does not
  // skip: a stream without line ends would otherwise be held whole.
  std::int64_t m_nMaxLineLength = kDefaultMaxLineLength;
  ColumnNames m_columns;
  SideOptions m_sides;
};

// The rows of one instrument in one session of a CSV input read elsewhere
// (in parallel ranges), for ProfileBuilder::AddRoutedLevels: prices in ticks
// of the unit given there.
struct RoutedLevels {
  std::string m_symbol;
  Session m_session;
  std::unique_ptr<CHostProfile> m_pLevels; // merged: one level per price
  std::unique_ptr<SideProfiles> m_pSides;  // on the same prices, if read
  double m_dVolumeRead = 0;
  int m_nVolumeDecimals = 0;
  SessionPrices m_prices;
  std::unique_ptr<SessionPeriods> m_pPeriods; // with TPO periods
  std::unique_ptr<DevelopingSteps> m_pSteps;  // with --developing
};

// The most ticks one bar is spread over.
constexpr std::int64_t kMaxSpreadTicks = 1000000;

// Reads CSV files and saved levels into one profile. Prices become ticks of
// the unit; ticks become fnAddTick, bars fnAddRange or, spread, one
// fnAddTick per tick of their range.
class ProfileBuilder {
public:
  // With `sides`, each trade is also added to one of them once a file has
  // a side column (the volume read before then is unknown) or from the
  // start when the options say so (SideOptions::Forced). Saved levels carry
  // no sides: they are added as unknown volume.
  ProfileBuilder(const BuildOptions &options, CHostProfile &profile,
                 SideProfiles *sides = nullptr);

  // Whether the sides are kept (order flow is shown).
  bool HasSides() const { return m_bSides; }

  // Finds the columns of a file from its header (its fields, at line nLine
  // of `name`) as ReadCsv does, the side and open columns included, and
  // says where the sides of its rows come from. Throws Failure (bad input)
  // for a header ReadCsv refuses, with its message.
  RowSides FileColumns(const std::vector<Field> &header,
                       const std::string &name, std::int64_t nLine,
                       ColumnMap &columns) const;

  // Reads one CSV stream named `name` in messages. Calls progress with the
  // bytes read now and then. Throws Failure: bad input (a bad header, an
  // empty file, a bad row unless skipped) or cannot open (a read error).
  void ReadCsv(std::FILE *file, const std::string &name,
               const std::function<void(std::int64_t)> &progress);

  // Adds saved levels whose prices are ticks of `unit` (to pSession's
  // profile, when given, instead of the builder's). Without pFlow their
  // volume is of no known side and counts as read; with it (a save of
  // version 4) the builder keeps the sides from now on, as a side column
  // would make it, adds each side's levels (in ticks of `unit` too) to its
  // side, and takes the volume read and its decimals from it. While sides
  // are kept, the levels' sides go to pSession's own sides as well, as a
  // routed row's do. Throws Failure (bad archive) naming `name` when they
  // cannot be brought to this unit.
  struct SavedFlow {
    const CArray<CSession, CSession &> &m_buying;
    const CArray<CSession, CSession &> &m_selling;
    const CArray<CSession, CSession &> &m_unknown;
    double m_dVolumeRead;
    int m_nVolumeDecimals;
  };
  void AddSavedLevels(const CArray<CSession, CSession &> &levels,
                      const Decimal &unit, const std::string &name,
                      SessionProfile *pSession = nullptr,
                      const SavedFlow *pFlow = nullptr);

  // Adds the levels of one CSV input read elsewhere (in parallel ranges):
  // prices in ticks of `unit` (the tick size, or without one a power of ten
  // at least as fine as every price of the input), the sum of its rows'
  // volumes and the most decimals their text carries, and the rows it
  // skipped. With pSides, the input's sides too (on the same prices): the
  // sides are kept from then on, as a side column in ReadCsv starts them;
  // without, its volume is unknown if sides are kept. Returns false,
  // changing nothing, when that unit takes the prices read so far or these
  // levels out of range.
  bool AddReadLevels(const CArray<CSession, CSession &> &levels,
                     const Decimal &unit, double dVolumeRead,
                     int nVolumeDecimals, std::int64_t nSkipped,
                     const std::vector<std::string> &skippedMessages,
                     SideProfiles *pSides = nullptr);

  // The same for the rows of several profiles (of sessions and
  // instruments): each goes to the router's profile of its symbol and
  // session, with its volume read, its open, high, low and close, its TPO
  // periods and its developing steps, as ReadCsv's routed rows do; pBarTimes: the times of the
  // input's rows taken, in file order, for the length of its bars (bBars:
  // the input's rows are bars). Returns false, changing nothing, when the
  // unit takes the prices read so far or these out of range.
  bool AddRoutedLevels(const std::vector<RoutedLevels> &routed,
                       const Decimal &unit, double dVolumeRead,
                       int nVolumeDecimals, std::int64_t nSkipped,
                       const std::vector<std::string> &skippedMessages,
                       const BarSpacing *pBarTimes = nullptr,
                       bool bBars = false);

  // Once every input and saved profile is in: the router's Whole() profile
  // gets sides of its own when it has none although sides are kept, so
  // that shown beside other sessions, saved or merged it has its order flow
  // as they have theirs.
  void KeepWholeSides();

  // The lowest and the highest price (lows and highs included) of the
  // levels added so far, in every profile of the router when there is one,
  // in ticks of Unit(); false when there are none.
  bool PriceExtremes(int &nLowest, int &nHighest) const;

  // Spreads the bars that waited for the final tick (--spread without
  // --tick-size: PendingSpread), once every input and saved profile is in.
  // Throws Failure (bad input) for a bar that spans more ticks of the final
  // tick than --spread spreads a bar over, unless bad rows are skipped.
  void FinishSpreading();

  // Sends the rows to the router's profiles (of sessions and instruments)
  // instead of the builder's one; the router's profiles are then scaled
  // with a finer tick, and the builder's profile must be the router's
  // Whole() one.
  void SetRouter(TimeRouter *pRouter);
  const TimeRouter *Router() const { return m_pRouter; }
  // Whether the rows of a file with this header go to profiles of their own
  // (a symbol column): the parallel reader then leaves it to ReadCsv.
  // Throws Failure (bad input) for a header the router refuses.
  bool RoutesRowsOf(const std::vector<Field> &header, const std::string &name);

  // The price unit of the profile as it stands.
  Decimal Unit() const;
  // Rows skipped with --skip-bad, and the messages of the first few.
  std::int64_t SkippedRows() const { return m_nSkipped; }
  const std::vector<std::string> &SkippedMessages() const {
    return m_skippedMessages;
  }
  // The volumes of the rows and saved levels taken in: their sum, added in
  // the order they were read, and the most decimals their text carries.
  double VolumeRead() const { return m_dVolumeRead; }
  int VolumeDecimals() const { return m_nVolumeDecimals; }

private:
  // Ranges of a file read in parallel take their odd rows through AddRow.
  friend class RangeParser;

  struct RowError {
    int m_nColumn;
    std::string m_message;
  };
  // Takes in one data row; returns the error instead when it is bad.
  std::optional<RowError> AddRow(const std::vector<Field> &fields,
                                 const ColumnMap &columns);
  std::optional<RowError> PriceField(const Field &field, const char *what,
                                     Decimal &value);
  std::optional<RowError> Convert(const Field &field, const char *what,
                                  const Decimal &value, std::int32_t &nTicks);
  // Without a given tick size, makes the unit fine enough for `step` too,
  // rescaling the levels read so far. Returns false when they do not fit.
  bool Refine(const Decimal &step);
  // Starts keeping the sides: the volume read so far is unknown.
  void StartSides();
  // The sides a session keeps besides the builder's, made when new (the
  // volume it holds is unknown). The router's Whole() profile keeps its
  // sides in the builder's alone while no other session has sides (they are
  // then its own): null until another session takes sides, which first
  // gives it a copy of the builder's.
  SideProfiles *SessionSides(SessionProfile &session);
  // The own sides of the session AddRow adds to, if any; a row passing
  // through to the whole profile asks no more than that profile's pointer.
  SideProfiles *TargetSides() {
    if (!m_bSides || m_pTargetSession == nullptr) {
      return nullptr;
    }
    return m_pTargetSession == m_pWhole ? m_pWhole->m_pSides.get()
                                        : SessionSides(*m_pTargetSession);
  }
  // Sets side from the row's side column, if it has one and the size is not
  // signed (side is then left as it is).
  std::optional<RowError> ReadSide(const std::vector<Field> &fields,
                                   const ColumnMap &columns, TradeSide &side);
  void AddTick(int nPrice, double dVolume, TradeSide side);
  void AddRange(int nPrice, int nHigh, int nLow, double dVolume,
                TradeSide side);
  std::optional<RowError> RefineForPrice(const Field &field,
                                         const Decimal &price);

  BuildOptions m_options;
  CHostProfile &m_profile;
  CHostProfile *m_pTarget = &m_profile; // where AddRow adds the row
  // The session whose profile m_pTarget is, for routed rows: its sides get
  // the row's side too.
  SessionProfile *m_pTargetSession = nullptr;
  TimeRouter *m_pRouter = nullptr;
  SessionProfile *m_pWhole = nullptr; // the router's Whole(), if routed
  // The row AddRow read last in ticks: its stored price, its open and close
  // (of a tick: its price; of a bar without an open read: its close) and its
  // range.
  int m_nRowPrice = 0;
  int m_nRowOpen = 0;
  int m_nRowClose = 0;
  int m_nRowHigh = 0;
  int m_nRowLow = 0;
  // Whether a bar's open column is read as a price, for its session's open
  // (TimeRouter::ReadsBarOpens); set for each file.
  bool m_bBarOpens = false;
  // Without a given tick size: the largest unit that every price read so far
  // and every loaded unit is a multiple of.
  std::optional<Decimal> m_unit;
  std::int64_t m_nSkipped = 0;
  std::vector<std::string> m_skippedMessages;
  double m_dVolumeRead = 0;
  int m_nVolumeDecimals = 0;
  double m_dRowVolume = 0; // of the row AddRow read last
  int m_nRowDecimals = 0;
  TradeSide m_rowSide = TradeSide::kUnknown; // of the row AddRow took last
  PendingSpread m_pending;
  std::vector<std::string> m_sources; // the inputs read, for its messages
  std::int64_t m_nLine = 0;           // the line AddRow reads
  SideProfiles *m_pSides = nullptr;
  bool m_bSides = false; // whether the sides are kept
  // Whether AddRow reads and classifies the rows' sides (m_rowSide) though
  // no side profiles are kept: a range's rows read by RangeParser.
  bool m_bReadsSides = false;
  TickRule m_tickRule; // restarted at each file
  // Rows routed to sessions and instruments: each (symbol, session) has a
  // rule of its own, restarted at its first trade of each file; AddRow
  // classifies with the one m_pTickRule points to.
  std::unordered_map<const SessionProfile *, TickRule> m_sessionRules;
  TickRule *m_pTickRule = &m_tickRule;
};

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_READER_PROFILE_BUILDER_H
