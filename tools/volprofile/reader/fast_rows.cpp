// Rows of one byte range into one accumulator: a fast path for plain tick
// rows, ProfileBuilder's row code for the others.
#include "fast_rows.h"

#include "cpu_clones.h"
#include "csv_fields.h"
#include "decimal.h"
#include "failure.h"
#include "host_profile.h"
#include "line_masks.h"
#include "side_classifier.h"
#include "volume.h"
#include "volume_decimals.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

namespace volprofile {
namespace cli {

namespace {

constexpr std::size_t kKeptErrors = 10;
constexpr int kMostDigits = 18;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight bytes at a time, the first in the lowest byte of a word.
constexpr bool kWordsOfBytes = true;
#else
constexpr bool kWordsOfBytes = false;
#endif
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t LoadWord(const char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is 0 (and maybe of bytes above
// the first one that is: the lowest one set is exact).
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  return (word - kEachByte) & ~word & kHighBits;
}

// The digits '0' to '9' from p on, up to `end`, appended to m (m * 10^n +
// their value, wrapping past 2^64); p is left past them. Returns n. (Eight
// at a time in a word was slower here: these runs are short, and the
// multiplications that join a word's digits wait on each other.)
__attribute__((always_inline)) inline int
ReadDigits(const char *&p, const char *end, std::uint64_t &m) {
  const char *const pFirst = p;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    m = m * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  return static_cast<int>(p - pFirst);
}

// The one-letter spellings of a side column, the commonest by far, by byte:
// the side (as an int), or -1 for a letter not in the table. A lookup,
// because buys and sells follow no pattern a branch could learn.
struct OneLetterSides {
  signed char m_side[256];
  constexpr OneLetterSides() : m_side() {
    for (signed char &side : m_side) {
      side = -1;
    }
    for (unsigned char c : {'B', 'b', '1'}) {
      m_side[c] = static_cast<signed char>(TradeSide::kBuy);
    }
    for (unsigned char c : {'S', 's'}) {
      m_side[c] = static_cast<signed char>(TradeSide::kSell);
    }
    for (unsigned char c : {'N', 'n'}) {
      m_side[c] = static_cast<signed char>(TradeSide::kUnknown);
    }
  }
};
constexpr OneLetterSides kOneLetterSides;

// The prices a thread's PlainTicks read, their text (up to 8 bytes, in a
// word, first byte lowest) and ticks: a price read again needs neither its
// digits nor the grid. One slot per hash of the text, which a new text
// takes over. The table serves one RangeParser's ranges at a time, and
// without --tick-size one price scale at a time (ticks are of the unit
// found so far); it starts small, in the first-level cache as a few
// hundred prices need, and is made anew with 2^15 slots once as many texts
// as half its slots have missed (tens of thousands of prices).
struct PriceText {
  std::uint64_t m_nText = 0;
  std::int32_t m_nTick = 0;
  int m_nLength = 0; // 0: empty
};

struct PriceTexts {
  static constexpr int kFirstBits = 10;
  static constexpr int kMostBits = 15;
  std::uint64_t m_nOwner = 0; // the parser's id; 0: none
  int m_nScale = -1;          // with a tick size -1
  int m_nBits = 0;
  int m_nMisses = 0;
  std::unique_ptr<PriceText[]> m_slots;

  // Ready for the parser nOwner's prices of scale nScale.
  void Serve(std::uint64_t nOwner, int nScale) {
    if (nOwner != m_nOwner || nScale != m_nScale || !m_slots) {
      Size(nOwner == m_nOwner && m_slots ? m_nBits : kFirstBits);
      m_nOwner = nOwner;
      m_nScale = nScale;
    }
  }
  // A text not found was put in; true when the table was made anew.
  bool Missed() {
    if (++m_nMisses > (1 << (m_nBits - 1)) && m_nBits < kMostBits) {
      Size(kMostBits);
      return true;
    }
    return false;
  }
  void Size(int nBits) {
    m_nBits = nBits;
    m_slots = std::make_unique<PriceText[]>(std::size_t{1} << nBits);
    m_nMisses = 0;
  }
};
thread_local PriceTexts t_priceTexts;

// A thread's volume of each tick near the first one PlainTicks took, per
// side, summed before it reaches the accumulators: scaled sums are exact in
// any order, so a tick's rows may join it as one, once per PlainTicks call,
// where each row was an add of its own. The rows' units are never below 0,
// so a sum below 0 marks a tick not touched; a tick touched holds its sum
// and is listed (a tick whose rows sum to 0 is a level too). The mark is
// in the sum itself, so that a row reads one slot, not a sum and a flag.
struct PendingTicks {
  static constexpr std::uint32_t kSlots = std::uint32_t{1} << 14;
  static constexpr std::int64_t kUntouched = -1;
  std::unique_ptr<std::int64_t[]> m_sums;    // [side * kSlots + offset]
  std::vector<std::uint32_t> m_touchedSlots; // in the order touched

  // Empty: what a call ended by an exception left is dropped.
  void Ready() {
    if (!m_sums) {
      m_sums.reset(new std::int64_t[3 * kSlots]);
      std::fill(m_sums.get(), m_sums.get() + 3 * kSlots, kUntouched);
    }
    for (std::uint32_t k : m_touchedSlots) {
      m_sums[k] = kUntouched;
    }
    m_touchedSlots.clear();
  }
};
thread_local PendingTicks t_pendingTicks;

// A different number for every RangeParser the process makes.
std::atomic<std::uint64_t> g_nParsers{0};

// Plain decimal text, [-]digits[.digits] with at most 18 digits, from p to
// the first byte that is not part of it; p is left there. The value is
// mantissa * 10^-decimals with the fewest decimals, or with up to nKeep
// where the text has them (trailing zeros the caller needs not take off).
__attribute__((always_inline)) inline bool
ReadNumber(const char *&p, const char *end, bool bSigned,
           std::int64_t &nMantissa, int &nDecimals, int &nTextDecimals,
           int nKeep = 0) {
  bool bNegative = false;
  if (bSigned && p < end && *p == '-') {
    bNegative = true;
    ++p;
  }
  // Unsigned, so that too many digits wrap harmlessly before they are
  // refused.
  std::uint64_t m = 0;
  int nDigits = ReadDigits(p, end, m);
  if (nDigits == 0) {
    return false;
  }
  int nScale = 0;
  nTextDecimals = 0;
  if (p < end && *p == '.') {
    ++p;
    nTextDecimals = ReadDigits(p, end, m);
    if (nTextDecimals == 0) {
      return false;
    }
    nDigits += nTextDecimals;
    if (nDigits > kMostDigits) {
      return false;
    }
    // Trailing zeros do not change the value.
    nScale = nTextDecimals;
    while (nScale > nKeep && m % 10 == 0) {
      m /= 10;
      --nScale;
    }
  }
  if (nDigits > kMostDigits) {
    return false;
  }
  nMantissa =
      bNegative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  nDecimals = nScale;
  return true;
}

// mantissa * 10^nUp as a 32-bit tick count; false when it does not fit.
bool ScaledTicks(std::int64_t nMantissa, int nUp, std::int32_t &nTicks) {
  if (nMantissa < INT32_MIN || nMantissa > INT32_MAX || nUp < 0) {
    return false;
  }
  if (nMantissa == 0) {
    nTicks = 0;
    return true;
  }
  if (nUp > 9) {
    return false;
  }
  const std::int64_t n = nMantissa * kPowersOfTen[nUp];
  if (n < INT32_MIN || n > INT32_MAX) {
    return false;
  }
  nTicks = static_cast<std::int32_t>(n);
  return true;
}

// Whether two texts are the same: byte by byte, which for the short texts
// of symbols costs less than a call to memcmp.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

} // namespace

bool ReadPlainDecimal(const char *&p, const char *end, char cDelimiter,
                      bool bSigned, std::int64_t &nMantissa, int &nDecimals) {
  int nTextDecimals = 0;
  return ReadNumber(p, end, bSigned, nMantissa, nDecimals, nTextDecimals) &&
         (p == end || *p == cDelimiter);
}

RangeParser::RangeParser(const BuildOptions &options, const ColumnMap &columns,
                         char cDelimiter, char cLineEnd, RowSides sides,
                         const std::optional<RowRouter::Setup> &route,
                         Instant nTpoPeriod,
                         const std::optional<DevelopingStep> &developing)
    : m_options(options), m_columns(columns), m_cDelimiter(cDelimiter),
      m_cLineEnd(cLineEnd), m_sides(sides), m_route(route),
      m_nTpoPeriod(route ? nTpoPeriod : 0),
      m_developing(route ? developing : std::nullopt), m_nId(++g_nParsers),
      m_bBarOpens(route && route->m_sessions.m_kind != SessionKind::kNone &&
                  columns.IsBars() && columns.m_nOpen >= 0),
      m_nNeeded(static_cast<std::size_t>(columns.NeededFields())),
      m_bFastRows(
          (!columns.IsBars() || !options.m_bSpread || options.m_tickSize) &&
          std::strchr("0123456789.-+\" \t\r\n", cDelimiter) == nullptr) {
  if (m_route) {
    const RowRouter::Columns &routed = m_route->m_columns;
    m_nNeeded = std::max<std::size_t>(
        m_nNeeded, static_cast<std::size_t>(
                       std::max({routed.m_time.m_nTime, routed.m_time.m_nDate,
                                 routed.m_nSymbol}) +
                       1));
  }
  m_roles.assign(m_nNeeded, kUnusedField);
  m_roles[static_cast<std::size_t>(columns.m_nPrice)] = kPriceField;
  m_roles[static_cast<std::size_t>(columns.m_nVolume)] = kVolumeField;
  if (columns.IsBars()) {
    m_roles[static_cast<std::size_t>(columns.m_nHigh)] = kHighField;
    m_roles[static_cast<std::size_t>(columns.m_nLow)] = kLowField;
  }
  if (sides == RowSides::kColumn && columns.m_nSide >= 0) {
    m_roles[static_cast<std::size_t>(columns.m_nSide)] = kSideField;
  }
  if ((sides == RowSides::kBarRule || m_bBarOpens) && columns.m_nOpen >= 0) {
    m_roles[static_cast<std::size_t>(columns.m_nOpen)] = kOpenField;
  }
  for (char c : {cDelimiter, cLineEnd, '\r', '"'}) {
    m_stops[static_cast<unsigned char>(c)] = 1;
  }
  if (m_route) {
    // A field of two roles (a time column that is also the price) is left
    // to the plain row code.
    const auto claim = [&](int nField, unsigned char role) {
      if (nField < 0) {
        return;
      }
      unsigned char &slot = m_roles[static_cast<std::size_t>(nField)];
      if (slot != kUnusedField) {
        m_bFastRows = false;
        return;
      }
      slot = role;
    };
    const TimeColumns &time = m_route->m_columns.m_time;
    if (time.IsPair()) {
      claim(time.m_nTime, kTimeField);
      claim(time.m_nDate, kDateField);
    } else {
      claim(time.m_nTime >= 0 ? time.m_nTime : time.m_nDate, kTimeField);
    }
    claim(m_route->m_columns.m_nSymbol, kSymbolField);
  }
  if (options.m_tickSize && options.m_tickSize->m_nMantissa > 0) {
    const Decimal &tick = *options.m_tickSize;
    for (int nScale = 0; nScale <= kMaxDecimalDigits; ++nScale) {
      const int nUp = tick.m_nScale - nScale;
      if (nUp >= 0 && nUp <= kMostDigits) {
        m_nGridFactor[nScale] = kPowersOfTen[nUp];
        m_nGridLimit[nScale] = INT64_MAX / kPowersOfTen[nUp];
      }
    }
    auto nOdd = static_cast<std::uint64_t>(tick.m_nMantissa);
    while ((nOdd & 1) == 0) {
      nOdd >>= 1;
      ++m_nTickShift;
    }
    // Newton's steps, each doubling the bits that are right: nOdd * nOdd is
    // 1 modulo 8 for any odd number, and five steps reach 96 bits.
    std::uint64_t nInverse = nOdd;
    for (int k = 0; k < 5; ++k) {
      nInverse *= 2 - nOdd * nInverse;
    }
    m_nTickInverse = nInverse;
    m_nMostTickMultiple =
        UINT64_MAX / static_cast<std::uint64_t>(tick.m_nMantissa);
  }
}

// The state of one range's parse.
class RangeParser::Run {
public:
  Run(const RangeParser &parser, RangeResult &result,
      const PricesBefore *pBefore = nullptr)
      : m_parser(parser), m_options(parser.m_options),
        m_columns(parser.m_columns), m_result(result),
        m_bSides(parser.m_sides != RowSides::kNone), m_pBefore(pBefore) {
    if (parser.m_route) {
      m_router.emplace();
      if (auto why = m_router->Configure(*parser.m_route)) {
        throw Failure(kExitInternal, *why);
      }
    }
  }

  void Parse(std::string_view bytes) {
    // Volumes go into a scaled accumulator until one is not plain decimal
    // text that fits; then the range starts again, plain.
    m_bScaled = !m_options.m_bSpread;
    while (!ParseAs(bytes)) {
      m_bScaled = false;
    }
    Finish();
  }

private:
  enum class Outcome {
    kTaken,    // the row is in the levels
    kFallback, // the fast path does not take it
    kBad,      // a bad row, in m_error
    kTrouble,  // unit trouble: the range is read again after the prices before
               // it
    kPlain,    // its volume needs the plain accumulator
    kDropped   // outside the window, the trading hours or the symbol kept
  };

  std::unique_ptr<CLevelAccumulator> NewAccumulator() const {
    return m_bScaled ? std::make_unique<CLevelAccumulator>(m_nVolumeDecimals)
                     : std::make_unique<CLevelAccumulator>();
  }

  // Calls f on every accumulator of the range while it returns true;
  // whether they all did.
  template <typename F> bool EachAccumulator(F f) {
    for (const std::unique_ptr<RangeBundle> &bundle : m_result.m_bundles) {
      if (!bundle->m_levels.Each(
              [&](std::unique_ptr<CLevelAccumulator> &a) { return f(*a); })) {
        return false;
      }
    }
    return true;
  }

  // Scaled sums are exact in any order: while the range is scaled, its rows
  // go to their sides only, and the total is their merge. Plain sums add in
  // input order, so plain rows go to the total too.
  void Finish() {
    for (const std::unique_ptr<RangeBundle> &bundle : m_result.m_bundles) {
      RangeLevels &levels = bundle->m_levels;
      if (m_bSides && m_bScaled) {
        for (std::unique_ptr<CLevelAccumulator> &side : levels.m_sides) {
          if (levels.m_total->fnMerge(*side) == 0) {
            throw Failure(kExitInternal, "out of memory while merging levels");
          }
        }
      }
      if (m_parser.m_sides == RowSides::kTickRule) {
        const TickRule &rule = bundle->m_tickRule;
        levels.m_tickRun.m_bAny = rule.HasPrevious();
        levels.m_tickRun.m_first = rule.First();
        levels.m_tickRun.m_last = rule.Previous();
        levels.m_tickRun.m_lastSide = rule.Side();
      }
    }
  }

  // Adds a row's level to its bundle's accumulators: nUnits on a scaled
  // one, dVolume on a plain one. Returns 0 when memory cannot be had.
  int AddToLevels(TradeSide side, std::int32_t nPrice, std::int32_t nHigh,
                  std::int32_t nLow, std::int64_t nUnits, double dVolume) {
    RangeLevels &levels = m_pBundle->m_levels;
    if (m_bScaled) {
      CLevelAccumulator &into = m_bSides ? levels.Side(side) : *levels.m_total;
      return into.fnAddScaledRange(nPrice, nHigh, nLow, nUnits);
    }
    return levels.m_total->fnAddRange(nPrice, nHigh, nLow, dVolume) != 0 &&
                   (!m_bSides || levels.Side(side).fnAddRange(
                                     nPrice, nHigh, nLow, dVolume) != 0)
               ? 1
               : 0;
  }

  // The bundle of the row's symbol and session, made when new.
  void Select(std::string_view symbol, const Session &session) {
    if (m_pBundle != nullptr &&
        m_pBundle->m_session.m_nStart == session.m_nStart &&
        SameText(m_pBundle->m_symbol, symbol)) {
      return;
    }
    std::vector<std::unique_ptr<RangeBundle>> &bundles = m_result.m_bundles;
    if (m_index.empty()) {
      for (const std::unique_ptr<RangeBundle> &bundle : bundles) {
        if (bundle->m_session.m_nStart == session.m_nStart &&
            SameText(bundle->m_symbol, symbol)) {
          m_pBundle = bundle.get();
          return;
        }
      }
    } else {
      m_key.first = session.m_nStart;
      m_key.second.assign(symbol);
      const auto found = m_index.find(m_key);
      if (found != m_index.end()) {
        m_pBundle = found->second;
        return;
      }
    }
    auto bundle = std::make_unique<RangeBundle>();
    bundle->m_symbol.assign(symbol);
    bundle->m_session = session;
    bundle->m_levels.m_total = NewAccumulator();
    if (m_bSides) {
      for (std::unique_ptr<CLevelAccumulator> &side :
           bundle->m_levels.m_sides) {
        side = NewAccumulator();
      }
    }
    m_pBundle = bundle.get();
    bundles.push_back(std::move(bundle));
    // Many sessions in one range (rows far out of time order): find them
    // by key rather than one by one.
    constexpr std::size_t kSearchedOneByOne = 16;
    if (bundles.size() > kSearchedOneByOne) {
      if (m_index.empty()) {
        for (const std::unique_ptr<RangeBundle> &one : bundles) {
          m_index.emplace(
              std::make_pair(one->m_session.m_nStart, one->m_symbol),
              one.get());
        }
      } else {
        m_index.emplace(std::make_pair(session.m_nStart, m_pBundle->m_symbol),
                        m_pBundle);
      }
    }
  }

  // The row's open, close, high and low into its bundle's prices, at the
  // time its routing found.
  void NotePrices(std::int32_t nOpen, std::int32_t nClose, std::int32_t nHigh,
                  std::int32_t nLow) {
    const Instant nTime = m_place.m_nTime;
    m_pBundle->m_prices.Note(nTime, nOpen, nTime, nClose, nHigh, nLow);
  }

  // With TPO periods, the row (stored at nPrice, from nLow to nHigh) into
  // its bundle's periods and its time into the range's bar spacing, as
  // TimeRouter::Took does on the plain reader.
  void NotePeriods(std::int32_t nPrice, std::int32_t nHigh, std::int32_t nLow) {
    if (m_parser.m_nTpoPeriod <= 0) {
      return;
    }
    RangeBundle &bundle = *m_pBundle;
    if (!bundle.m_periods) {
      bundle.m_periods = std::make_unique<SessionPeriods>(
          bundle.m_session.m_nStart, m_parser.m_nTpoPeriod);
    }
    bundle.m_periods->Add(m_place.m_nTime, nPrice, nHigh, nLow);
    m_result.m_barSpacing.Add(m_place.m_nTime);
  }

  // With --developing, the row's volume (the plain path's double) at its
  // stored price, or with --spread over its range, into its bundle's step.
  // The step of the row before is kept: most rows lie in it too.
  void NoteStep(std::int32_t nPrice, std::int32_t nHigh, std::int32_t nLow,
                double dVolume) {
    if (!m_parser.m_developing) {
      return;
    }
    const Instant nTime = m_place.m_nTime;
    const Instant nSessionStart = m_pBundle->m_session.m_nStart;
    if (!m_bStepKnown || nSessionStart != m_nStepSessionStart ||
        nTime < m_nStepBegin || nTime >= m_nStepEnd) {
      const Instant nLength = m_parser.m_developing->m_nLength;
      m_nStepEnd = DevelopingStepEnd(m_pBundle->m_session,
                                     *m_parser.m_developing, nTime);
      m_nStepSessionStart = nSessionStart;
      // A step cut short at the end of time is not kept.
      m_bStepKnown = m_nStepEnd != kLatestInstant;
      m_nStepBegin = m_bStepKnown ? m_nStepEnd - nLength : m_nStepEnd;
    }
    if (m_options.m_bSpread) {
      m_pBundle->m_steps.AddSpread(m_nStepEnd, nLow, nHigh, dVolume);
    } else {
      m_pBundle->m_steps.Add(m_nStepEnd, nPrice, dVolume);
    }
  }

  // One pass over the range; false when it must be read again plain.
  bool ParseAs(std::string_view bytes) {
    RangeResult &r = m_result;
    r.m_bundles.clear();
    m_index.clear();
    m_pBundle = nullptr;
    m_pBlock = nullptr;
    m_nVolumeDecimals = 0;
    if (!m_router) {
      // Every row goes to the one bundle of everything.
      Select(std::string_view(), Session{});
    }
    r.m_nPriceScale = 0;
    r.m_nLines = 0;
    r.m_nRows = 0;
    r.m_nSkipped = 0;
    r.m_errors.clear();
    r.m_bUnitTrouble = false;
    r.m_nFirstDerivedScale = -1;
    r.m_nWidestBar = 0;
    r.m_bExactVolumes = m_bScaled;
    r.m_nVolumeUnits = 0;
    r.m_nVolumeDecimals = 0;
    r.m_dVolume = 0;
    r.m_nVolumeTextDecimals = 0;
    r.m_barSpacing = BarSpacing();
    r.m_barSpacing.BeginFile(std::string(), m_columns.IsBars());
    m_sink = std::make_unique<CHostProfile>();
    m_builder = std::make_unique<ProfileBuilder>(m_options, *m_sink);
    m_nKept = 0;
    if (m_pBefore != nullptr && !m_options.m_tickSize &&
        (m_pBefore->m_bAny || m_pBefore->m_nScale > 0)) {
      // The builder starts where the plain reader is: at the step of the
      // prices before, holding their lowest and highest, so that its unit
      // checks are the plain reader's.
      CHostProfile extremes;
      if (m_pBefore->m_bAny) {
        extremes.AddTick(m_pBefore->m_nLowest, 0.0);
        extremes.AddTick(m_pBefore->m_nHighest, 0.0);
      }
      if (!m_builder->AddReadLevels(extremes.Levels(),
                                    PowerOfTenUnit(m_pBefore->m_nScale), 0, 0,
                                    0, {})) {
        throw Failure(kExitInternal, "the prices read so far do not fit");
      }
      m_nKept = m_sink->Levels().GetSize();
    }
    // The builder reads each row's side as the plain reader does; the slow
    // rows classify with their bundle's tick rule, lent to the builder, so
    // that both kinds of row make one run of trades.
    m_builder->m_bReadsSides = m_bSides;
    m_builder->m_bBarOpens = m_parser.m_bBarOpens;

    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    const bool bFast = m_parser.m_bFastRows && m_pBefore == nullptr;
    const bool bBars = m_columns.IsBars();
    const char cLineEnd = m_parser.m_cLineEnd;
    const auto nMaxLength =
        static_cast<std::size_t>(m_options.m_nMaxLineLength);
    const bool bPlainTicks = bFast && PlainTicksApply();
    // Rows left before PlainTicks is tried again, after it took none: a
    // file of rows it never takes then costs it a try per few rows only.
    int nPlainPause = 0;
    while (p < end) {
      if (bPlainTicks && nPlainPause-- <= 0) {
        const char *const pFrom = p;
        p = PlainTicks(p, end);
        if (p == end) {
          break;
        }
        nPlainPause = p == pFrom ? kPlainTicksPause : 0;
      }
      const std::int64_t nLine = r.m_nLines++;
      Outcome outcome = Outcome::kFallback;
      if (bFast) {
        const char *next = nullptr;
        outcome =
            bBars ? FastRow<true>(p, end, next) : FastRow<false>(p, end, next);
        if (outcome == Outcome::kTaken || outcome == Outcome::kDropped) {
          ++r.m_nRows;
          p = next;
          continue;
        }
      }
      const char *eol = static_cast<const char *>(
          std::memchr(p, cLineEnd, static_cast<std::size_t>(end - p)));
      const char *next = eol ? eol + 1 : end;
      if (!eol) {
        eol = end;
      }
      if (eol > p && eol[-1] == '\r') {
        --eol;
      }
      const std::string_view line(p, static_cast<std::size_t>(eol - p));
      p = next;
      if (line.size() > nMaxLength) {
        // As the plain reader: the input ends here, skipped or not.
        r.m_errors.push_back(RangeRowError{
            nLine, 0,
            fmt::format("line longer than {} bytes; raise the limit with "
                        "--max-line-length",
                        m_options.m_nMaxLineLength),
            true});
        return true;
      }
      if (outcome == Outcome::kFallback) {
        if (IsBlank(line)) {
          continue;
        }
        outcome = SlowRow(line);
      }
      switch (outcome) {
      case Outcome::kTaken:
      case Outcome::kDropped:
        ++r.m_nRows;
        continue;
      case Outcome::kPlain:
        return false;
      case Outcome::kTrouble:
        r.m_bUnitTrouble = true;
        return true;
      case Outcome::kBad:
        m_error.m_nLine = nLine;
        if (!m_options.m_bSkipBad) {
          r.m_errors.push_back(std::move(m_error));
          return true;
        }
        ++r.m_nSkipped;
        if (r.m_errors.size() < kKeptErrors) {
          r.m_errors.push_back(std::move(m_error));
        }
        continue;
      case Outcome::kFallback:
        break;
      }
    }
    return true;
  }

  static constexpr int kPlainTicksPause = 16;

  // Whether this pass's rows may go through PlainTicks: ticks into scaled
  // accumulators, routed or not, without periods or steps, in lines that
  // end in "\n"; their sides, if kept, from a side column of one-letter
  // sides, from signed sizes or by the tick rule.
  bool PlainTicksApply() const {
    const RowSides sides = m_parser.m_sides;
    return m_bScaled && !m_columns.IsBars() && m_parser.m_cLineEnd == '\n' &&
           m_parser.m_nTpoPeriod <= 0 && !m_parser.m_developing &&
           (m_router || m_pBundle != nullptr) &&
           (sides == RowSides::kNone || sides == RowSides::kSignedSize ||
            sides == RowSides::kTickRule ||
            (sides == RowSides::kColumn && m_columns.m_nSide >= 0 &&
             m_columns.m_sideKind == SideColumnKind::kSide));
  }

  // Adds the ticks as AddLevel adds each: a tick that cannot be added ends
  // the range's read as it ends AddLevel's.
  static void AddTicks(CLevelAccumulator &levels, const int *pnTicks,
                       const std::int64_t *pnUnits, int nCount) {
    if (nCount > 0 &&
        levels.fnAddScaledTicks(pnTicks, pnUnits, nCount) != nCount) {
      throw Failure(kExitInternal, "out of memory while adding a row");
    }
  }

  // The tick rows from p on, taken as FastRow would take them, a 64-byte
  // block's lines at a time: the price, the volume and, when used, the
  // side and the routed fields, between the delimiters the block's masks
  // find; each row routed to its bundle, its side's units summed per tick
  // (PendingTicks) and handed to the accumulators once, with the counts,
  // sums and prices that FastRow keeps held here and written back once.
  // Stops before the first row that needs anything more (a finer unit, a
  // rescaled volume, a line not in one block, a field or time that does
  // not read, too few bytes left); FastRow or the row code then reads that
  // row and says what it says of it. Returns where it stopped.
  // Each shape of row has its own loop: the tests a row needs are the
  // shape's alone (measured: one loop for every shape cost plain ticks
  // 15%).
  const char *PlainTicks(const char *p, const char *end) {
    const bool bRouted = m_router.has_value();
    std::exception_ptr failure;
    const char *pStop = nullptr;
    switch (m_parser.m_sides) {
    case RowSides::kColumn:
      pStop = bRouted ? PlainTicksOf<true, RowSides::kColumn>(p, end, failure)
                      : PlainTicksOf<false, RowSides::kColumn>(p, end, failure);
      break;
    case RowSides::kSignedSize:
      pStop = bRouted
                  ? PlainTicksOf<true, RowSides::kSignedSize>(p, end, failure)
                  : PlainTicksOf<false, RowSides::kSignedSize>(p, end, failure);
      break;
    case RowSides::kTickRule:
      pStop = bRouted
                  ? PlainTicksOf<true, RowSides::kTickRule>(p, end, failure)
                  : PlainTicksOf<false, RowSides::kTickRule>(p, end, failure);
      break;
    default:
      pStop = bRouted ? PlainTicksOf<true, RowSides::kNone>(p, end, failure)
                      : PlainTicksOf<false, RowSides::kNone>(p, end, failure);
      break;
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
    return pStop;
  }

  // The cloned loop: what PlainTicksLoop throws comes back in `failure`
  // (see VOLPROFILE_CPU_CLONES).
  template <bool bRouted, RowSides sides>
  VOLPROFILE_CPU_CLONES const char *
  PlainTicksOf(const char *p, const char *const end,
               std::exception_ptr &failure) {
    try {
      return PlainTicksLoop<bRouted, sides>(p, end);
    } catch (...) {
      failure = std::current_exception();
      return p;
    }
  }

  template <bool bRouted, RowSides sides>
  VOLPROFILE_CLONED_BODY const char *PlainTicksLoop(const char *p,
                                                    const char *const end) {
    RangeResult &r = m_result;
    // The bundle of the rows now, which routed rows change: scaled rows
    // with sides go to its side's levels only (the total is their merge);
    // without sides, to its total.
    constexpr bool bSides = sides != RowSides::kNone;
    RangeBundle *pBundle = m_pBundle;
    CLevelAccumulator *pInto[3] = {nullptr, nullptr, nullptr};
    const auto aim = [&] {
      RangeLevels &levels = pBundle->m_levels;
      pInto[0] =
          bSides ? &levels.Side(TradeSide::kUnknown) : levels.m_total.get();
      pInto[1] = bSides ? &levels.Side(TradeSide::kBuy) : nullptr;
      pInto[2] = bSides ? &levels.Side(TradeSide::kSell) : nullptr;
    };
    if (pBundle != nullptr) {
      aim();
    }
    const unsigned char *const pRoles = m_parser.m_roles.data();
    const int nSideField = sides == RowSides::kColumn ? m_columns.m_nSide : -1;
    const char cDelimiter = m_parser.m_cDelimiter;
    const int nPriceField = m_columns.m_nPrice;
    const int nVolumeField = m_columns.m_nVolume;
    const int nLast = static_cast<int>(m_parser.m_roles.size()) - 1;
    const bool bTickSize = m_options.m_tickSize.has_value();
    const int nKeepScale = bTickSize ? m_options.m_tickSize->m_nScale : 0;
    const int nPriceScale = r.m_nPriceScale;
    const int nVolumeDecimals = m_nVolumeDecimals;
    const auto nMaxLength =
        static_cast<std::int64_t>(m_options.m_nMaxLineLength);

    std::int64_t nRows = 0;
    VolumeUnits nUnitsTaken = 0;
    int nMostText = 0;
    // The bundle's rows since it became the rows' bundle: their prices,
    // volume and most decimals, noted into it when another bundle takes
    // over and at the end (the merge of their prices is that of noting
    // each row in turn).
    SessionPrices runPrices;
    VolumeUnits nRunUnits = 0;
    int nRunText = 0;
    // The tick rule within the call: the bundle's rule classifies a
    // bundle's first row here (after the rows of earlier calls, perhaps of
    // another grid); the rows after it compare their ticks, which all lie
    // on one grid, held in registers (kept in the bundle, each row's side
    // waited on the one before through memory). The rule goes on from the
    // last of them, its price read again from its text, when the bundle
    // changes and at the end.
    bool bRuleHeld = false;
    std::int32_t nRuleTick = 0;
    int nRuleSide = 0;
    const char *pRuleText = nullptr;
    const char *pRuleTextEnd = nullptr;
    const auto handRuleOver = [&] {
      if (sides == RowSides::kTickRule && bRuleHeld) {
        std::int64_t nLastMantissa = 0;
        int nLastScale = 0;
        int nLastText = 0;
        const char *t = pRuleText;
        ReadNumber(t, pRuleTextEnd, true, nLastMantissa, nLastScale, nLastText,
                   nKeepScale);
        pBundle->m_tickRule.Continue(Decimal{nLastMantissa, nLastScale},
                                     static_cast<TradeSide>(nRuleSide));
        bRuleHeld = false;
      }
    };
    const auto noteRun = [&] {
      pBundle->m_prices.Note(runPrices);
      pBundle->m_nVolumeUnits += nRunUnits;
      pBundle->m_nVolumeTextDecimals =
          std::max(pBundle->m_nVolumeTextDecimals,
                   std::min(nRunText, kMaxVolumeDecimals));
      runPrices = SessionPrices();
      nRunUnits = 0;
      nRunText = 0;
    };
    // The rows' ticks, added a batch at a time, a batch per side.
    constexpr int kBatch = 64;
    int nTicks[3][kBatch];
    std::int64_t nTickUnits[3][kBatch];
    int nPending[3] = {0, 0, 0};
    const auto queue = [&](int nSide, std::int32_t nTick, std::int64_t n) {
      int &nQueued = nPending[nSide];
      nTicks[nSide][nQueued] = nTick;
      nTickUnits[nSide][nQueued] = n;
      if (++nQueued == kBatch) {
        AddTicks(*pInto[nSide], nTicks[nSide], nTickUnits[nSide], nQueued);
        nQueued = 0;
      }
    };
    // Ticks within PendingTicks's slots of the first one are summed there;
    // the others are queued row by row.
    PendingTicks &sums = t_pendingTicks;
    sums.Ready();
    std::int64_t *const pSums = sums.m_sums.get();
    std::int64_t nSumsBase = 0;
    bool bSumsBased = false;
    // The offsets of the ticks touched, lowest and highest, of any side.
    std::uint32_t nLowestTouched = PendingTicks::kSlots;
    std::uint32_t nHighestTouched = 0;
    const auto addPending = [&] {
      const std::size_t nTouched = sums.m_touchedSlots.size();
      const std::size_t nSpan =
          nTouched == 0 ? 0 : nHighestTouched - nLowestTouched + 1;
      constexpr std::size_t nSides = bSides ? 3 : 1;
      if (nTouched != 0 && 4 * nTouched >= nSides * nSpan) {
        // A quarter or more of their span touched (a file of many
        // prices): in ascending ticks, so that the accumulators' windows
        // take them in order rather than at random places.
        for (std::uint32_t nSide = 0; nSide < nSides; ++nSide) {
          std::int64_t *const pSide = pSums + nSide * PendingTicks::kSlots;
          for (std::uint32_t k = nLowestTouched; k <= nHighestTouched; ++k) {
            if (pSide[k] >= 0) {
              queue(static_cast<int>(nSide),
                    static_cast<std::int32_t>(nSumsBase + k), pSide[k]);
              pSide[k] = PendingTicks::kUntouched;
            }
          }
        }
      } else {
        for (std::uint32_t k : sums.m_touchedSlots) {
          const int nSide = static_cast<int>(k / PendingTicks::kSlots);
          queue(nSide,
                static_cast<std::int32_t>(nSumsBase + k % PendingTicks::kSlots),
                pSums[k]);
          pSums[k] = PendingTicks::kUntouched;
        }
      }
      sums.m_touchedSlots.clear();
      nLowestTouched = PendingTicks::kSlots;
      nHighestTouched = 0;
      for (int k = 0; k < 3; ++k) {
        if (nPending[k] > 0) {
          AddTicks(*pInto[k], nTicks[k], nTickUnits[k], nPending[k]);
          nPending[k] = 0;
        }
      }
    };
    PriceTexts &texts = t_priceTexts;
    texts.Serve(m_parser.m_nId, bTickSize ? -1 : nPriceScale);
    int nTextShift = 64 - texts.m_nBits;
    // Held here: the stores of the loop could otherwise be taken to change
    // them, and they would be loaded again for every row.
    PriceText *pTextSlots = texts.m_slots.get();
    const char *pStop = p;
    // A price's first 8 bytes are read as a word, from where its field
    // starts in the block.
    constexpr std::ptrdiff_t kReadable = LineMasks::kBlockSize + 8;
    while (end - p >= kReadable) {
      const LineMasks masks = FindLineMasks(p, cDelimiter);
      const char *const pBlock = p;
      std::uint64_t nEnds = masks.m_lineEnds;
      int nStart = 0;
      bool bStopped = false;
      while (nEnds != 0) {
        const int nEnd = __builtin_ctzll(nEnds);
        nEnds &= nEnds - 1;
        const std::uint64_t nInLine = ((std::uint64_t{1} << nEnd) - 1) &
                                      ~((std::uint64_t{1} << nStart) - 1);
        std::uint64_t nDelimiters = masks.m_delimiters & nInLine;
        std::uint64_t nSpecials = masks.m_specials & nInLine;
        int nContentEnd = nEnd;
        if (nEnd > nStart && pBlock[nEnd - 1] == '\r') {
          --nContentEnd; // "\r\n"
          nSpecials &= ~(std::uint64_t{1} << nContentEnd);
        }
        if (nSpecials != 0 || nEnd + 1 - nStart > nMaxLength) {
          bStopped = true;
          break;
        }
        // The price's and the volume's fields, from the delimiters.
        int nPriceBegin = 0;
        int nPriceEnd = 0;
        int nVolumeBegin = 0;
        int nVolumeEnd = 0;
        int nSideBegin = 0;
        int nSideEnd = 0;
        // The time, the date and the symbol, by role: empty when unused.
        int nRoutedBegin[3] = {0, 0, 0};
        int nRoutedEnd[3] = {0, 0, 0};
        int nBegin = nStart;
        bool bFields = true;
        for (int nField = 0; nField <= nLast; ++nField) {
          int nStop = nContentEnd;
          if (nDelimiters != 0) {
            nStop = __builtin_ctzll(nDelimiters);
            nDelimiters &= nDelimiters - 1;
          } else if (nField < nLast) {
            bFields = false; // too few fields
            break;
          }
          if (nField == nPriceField) {
            nPriceBegin = nBegin;
            nPriceEnd = nStop;
          } else if (nField == nVolumeField) {
            nVolumeBegin = nBegin;
            nVolumeEnd = nStop;
          } else if (nField == nSideField) {
            nSideBegin = nBegin;
            nSideEnd = nStop;
          } else if (bRouted && pRoles[nField] >= kTimeField) {
            nRoutedBegin[pRoles[nField] - kTimeField] = nBegin;
            nRoutedEnd[pRoles[nField] - kTimeField] = nStop;
          }
          nBegin = nStop + 1;
        }
        if (!bFields) {
          bStopped = true;
          break;
        }
        // A price's text read before gives the same ticks again.
        const int nPriceLength = nPriceEnd - nPriceBegin;
        PriceText *pKnown = nullptr;
        std::uint64_t nText = 0;
        std::size_t nSlot = 0;
        if (kWordsOfBytes && nPriceLength > 0 && nPriceLength <= 8) {
          nText = LoadWord(pBlock + nPriceBegin) &
                  (~std::uint64_t{0} >> (64 - 8 * nPriceLength));
          nSlot = static_cast<std::size_t>((nText * 0x9E3779B97F4A7C15ULL) >>
                                           nTextShift);
          pKnown = &pTextSlots[nSlot];
        }
        const bool bKnown = pKnown != nullptr &&
                            pKnown->m_nLength == nPriceLength &&
                            pKnown->m_nText == nText;
        const char *q = pBlock + nPriceBegin;
        const char *const qEnd = pBlock + nPriceEnd;
        std::int64_t nMantissa = 0;
        int nScale = 0;
        int nIgnored = 0;
        const char *v = pBlock + nVolumeBegin;
        const char *const vEnd = pBlock + nVolumeEnd;
        // A signed size's sign, without a branch: buys and sells come in no
        // pattern.
        bool bNegative = false;
        if (sides == RowSides::kSignedSize && v < vEnd) {
          bNegative = *v == '-';
          v += bNegative ? 1 : 0;
        }
        std::int64_t nUnits = 0;
        int nDecimals = 0;
        int nVolumeText = 0;
        if ((!bKnown && (!ReadNumber(q, qEnd, true, nMantissa, nScale, nIgnored,
                                     nKeepScale) ||
                         q != qEnd)) ||
            !ReadNumber(v, vEnd, false, nUnits, nDecimals, nVolumeText) ||
            v != vEnd) {
          bStopped = true;
          break;
        }
        // The side of a side column: one letter of the table, else the
        // row code reads it.
        int nSide = 0;
        if (sides == RowSides::kColumn) {
          nSide =
              nSideEnd - nSideBegin == 1
                  ? kOneLetterSides
                        .m_side[static_cast<unsigned char>(pBlock[nSideBegin])]
                  : -1;
          if (nSide < 0) {
            bStopped = true;
            break;
          }
        }
        if (bRouted) {
          // As FastRow: a row whose fields read is routed, and dropped or
          // placed in its bundle, before its price is placed on the grid.
          std::string_view routed[3];
          bool bSpaced = false;
          for (int k = 0; k < 3; ++k) {
            const char *const pText = pBlock + nRoutedBegin[k];
            const char *const pTextEnd = pBlock + nRoutedEnd[k];
            bSpaced |= pTextEnd > pText &&
                       (*pText == ' ' || *pText == '\t' ||
                        pTextEnd[-1] == ' ' || pTextEnd[-1] == '\t');
            routed[k] = std::string_view(
                pText, static_cast<std::size_t>(pTextEnd - pText));
          }
          // A spaced field or a time that does not read goes the plain
          // way, which says why.
          if (bSpaced ||
              !m_router->RouteTexts(routed[2], routed[1], routed[0], m_place)) {
            bStopped = true;
            break;
          }
          if (m_place.m_fate == RowRouter::Fate::kDrop) {
            ++nRows;
            nStart = nEnd + 1;
            continue;
          }
          if (pBundle == nullptr ||
              pBundle->m_session.m_nStart != m_place.m_pSession->m_nStart ||
              !SameText(pBundle->m_symbol, m_place.m_symbol)) {
            if (pBundle != nullptr) {
              addPending();
              noteRun();
              handRuleOver();
            }
            Select(m_place.m_symbol, *m_place.m_pSession);
            pBundle = m_pBundle;
            aim();
          }
        }
        std::int32_t nTick = 0;
        if (bKnown) {
          nTick = pKnown->m_nTick;
          // The price as read, for the tick rule's first row here: read
          // again from its text, which read before.
          if (sides == RowSides::kTickRule && !bRuleHeld) {
            const char *t = q;
            ReadNumber(t, qEnd, true, nMantissa, nScale, nIgnored, nKeepScale);
          }
        } else {
          if (bTickSize
                  ? !TicksOfTickSize(nMantissa, nScale, nTick)
                  : nScale > nPriceScale ||
                        !ScaledTicks(nMantissa, nPriceScale - nScale, nTick)) {
            bStopped = true;
            break;
          }
          if (pKnown != nullptr) {
            *pKnown = PriceText{nText, nTick, nPriceLength};
            if (texts.Missed()) {
              nTextShift = 64 - texts.m_nBits;
              pTextSlots = texts.m_slots.get();
            }
          }
        }
        std::int64_t n = nUnits;
        if (nDecimals != nVolumeDecimals) {
          if (nDecimals > nVolumeDecimals) {
            bStopped = true; // the accumulator moves to finer units
            break;
          }
          const std::int64_t nFactor =
              kPowersOfTen[nVolumeDecimals - nDecimals];
          if (nUnits > INT64_MAX / nFactor) {
            bStopped = true;
            break;
          }
          n = nUnits * nFactor;
        }
        // As FastRow: a trade is classified once it is known to be good.
        if (sides == RowSides::kSignedSize) {
          // The side from the sign alone, so that the row's sum is found
          // before its digits are read; a size of 0 trades nothing and is
          // of no side, which a rare branch says rather than a select on
          // the digits.
          nSide = bNegative ? static_cast<int>(TradeSide::kSell)
                            : static_cast<int>(TradeSide::kBuy);
          if (__builtin_expect(nUnits == 0, 0)) {
            nSide = static_cast<int>(TradeSide::kUnknown);
          }
        } else if (sides == RowSides::kTickRule) {
          if (bRuleHeld) {
            nRuleSide =
                TickRule::SideAfter(static_cast<int>(nTick > nRuleTick) -
                                        static_cast<int>(nTick < nRuleTick),
                                    nRuleSide);
          } else {
            nRuleSide = static_cast<int>(
                pBundle->m_tickRule.Classify(Decimal{nMantissa, nScale}));
            bRuleHeld = true;
          }
          nSide = nRuleSide;
          nRuleTick = nTick;
          pRuleText = pBlock + nPriceBegin;
          pRuleTextEnd = pBlock + nPriceEnd;
        }
        if (!bSumsBased) {
          nSumsBase =
              static_cast<std::int64_t>(nTick) - PendingTicks::kSlots / 2;
          bSumsBased = true;
        }
        const auto nOffset = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(nTick) - nSumsBase);
        if (nOffset < PendingTicks::kSlots) {
          const auto k =
              static_cast<std::uint32_t>(nSide) * PendingTicks::kSlots +
              static_cast<std::uint32_t>(nOffset);
          std::int64_t &nSum = pSums[k];
          std::int64_t nMore = 0;
          if (nSum < 0) {
            sums.m_touchedSlots.push_back(k);
            nLowestTouched =
                std::min(nLowestTouched, static_cast<std::uint32_t>(nOffset));
            nHighestTouched =
                std::max(nHighestTouched, static_cast<std::uint32_t>(nOffset));
            nSum = n;
          } else if (__builtin_add_overflow(nSum, n, &nMore)) {
            // Beyond 64 bits: the sum so far goes on as it is.
            queue(nSide, nTick, nSum);
            nSum = n;
          } else {
            nSum = nMore;
          }
        } else {
          queue(nSide, nTick, n);
        }
        ++nRows;
        nUnitsTaken += n;
        nMostText = std::max(nMostText, nVolumeText);
        const Instant nTime = m_place.m_nTime;
        runPrices.Note(nTime, nTick, nTime, nTick, nTick, nTick);
        nRunUnits += n;
        nRunText = std::max(nRunText, nVolumeText);
        nStart = nEnd + 1;
      }
      p = pBlock + nStart;
      if (bStopped || nStart == 0) {
        break;
      }
    }
    addPending();
    pStop = p;
    r.m_nLines += nRows;
    r.m_nRows += nRows;
    r.m_nVolumeUnits += nUnitsTaken;
    const int nText = std::min(nMostText, kMaxVolumeDecimals);
    r.m_nVolumeTextDecimals = std::max(r.m_nVolumeTextDecimals, nText);
    if (pBundle != nullptr) {
      noteRun();
      handRuleOver();
    }
    return pStop;
  }

  // A bar stored at its mid or typical price without --tick-size: that
  // price is taken in ticks of the unit of the rows so far, so the range's
  // levels hold only if the rows before it had no finer prices.
  void NoteDerivedPrice() {
    if (m_columns.IsBars() && !m_options.m_tickSize &&
        m_options.m_barPrice != BarPrice::kClose &&
        m_result.m_nFirstDerivedScale < 0) {
      m_result.m_nFirstDerivedScale = m_result.m_nPriceScale;
    }
  }

  // Makes the range's prices ticks of 10^-nScale or finer.
  bool RaisePriceScale(int nScale) {
    RangeResult &r = m_result;
    if (m_options.m_tickSize || nScale <= r.m_nPriceScale) {
      return true;
    }
    const int nUp = nScale - r.m_nPriceScale;
    for (const std::unique_ptr<RangeBundle> &bundle : r.m_bundles) {
      if (!bundle->m_levels.Each([nUp](std::unique_ptr<CLevelAccumulator> &a) {
            return a->fnGetSize() == 0 ||
                   (nUp <= 9 &&
                    a->fnRescale(static_cast<int>(kPowersOfTen[nUp]),
                                 a->fnGetVolumeDecimals()) != 0);
          })) {
        return false;
      }
      SessionPrices &prices = bundle->m_prices;
      if (prices.m_bPriced) {
        for (int *pPrice : {&prices.m_nOpen, &prices.m_nHigh, &prices.m_nLow,
                            &prices.m_nClose}) {
          std::int32_t nTicks = 0;
          if (!ScaledTicks(*pPrice, nUp, nTicks)) {
            return false;
          }
          *pPrice = nTicks;
        }
      }
      if (bundle->m_periods) {
        // Its prices lie within the bundle's high and low, which fit.
        bundle->m_periods->Scale(kPowersOfTen[nUp]);
      }
      bundle->m_steps.Scale(kPowersOfTen[nUp]);
    }
    r.m_nWidestBar = WidenedBar(r.m_nWidestBar, nUp);
    r.m_nPriceScale = nScale;
    return true;
  }

  // units * 10^-nDecimals as units of the accumulator; false when it needs
  // the plain accumulator.
  bool ToUnits(std::int64_t nUnits, int nDecimals, std::int64_t &nOut) {
    if (nDecimals == m_nVolumeDecimals) {
      nOut = nUnits;
      return true;
    }
    if (nDecimals > m_nVolumeDecimals) {
      // The sum of the volumes moves to the finer units too: at most 2^31
      // rows of at most 2^63 units, times at most 10^18, fits 128 bits only
      // while it is under 2^127 / 10^18.
      const VolumeUnits nFactor = kPowersOfTen[nDecimals - m_nVolumeDecimals];
      const VolumeUnits nMost = kMostVolumeUnits / nFactor;
      if (m_result.m_nVolumeUnits > nMost) {
        return false;
      }
      // A bundle's sum is part of the range's, so it fits too.
      if (!EachAccumulator([nDecimals](CLevelAccumulator &levels) {
            return levels.fnRescale(1, nDecimals) != 0;
          })) {
        return false;
      }
      for (const std::unique_ptr<RangeBundle> &bundle : m_result.m_bundles) {
        bundle->m_nVolumeUnits *= nFactor;
      }
      m_result.m_nVolumeUnits *= nFactor;
      m_nVolumeDecimals = nDecimals;
      m_result.m_nVolumeDecimals = nDecimals;
    }
    const std::int64_t nFactor = kPowersOfTen[m_nVolumeDecimals - nDecimals];
    if (nUnits > INT64_MAX / nFactor) {
      return false;
    }
    nOut = nUnits * nFactor;
    return true;
  }

  // Inlined into the fast row, where the compiler left it a call per row.
  __attribute__((always_inline)) Outcome
  AddLevel(std::int32_t nPrice, std::int32_t nHigh, std::int32_t nLow,
           std::int64_t nUnits, int nDecimals, const char *pVolume,
           const char *pVolumeEnd, TradeSide side) {
    int nAdded = 0;
    if (m_bScaled) {
      std::int64_t n = 0;
      if (!ToUnits(nUnits, nDecimals, n)) {
        return Outcome::kPlain;
      }
      nAdded = AddToLevels(side, nPrice, nHigh, nLow, n, 0.0);
      m_result.m_nVolumeUnits += n;
      m_pBundle->m_nVolumeUnits += n;
      if (m_parser.m_developing) {
        // The developing levels sum the plain path's doubles.
        m_dRowVolume = static_cast<double>(nUnits);
        if (nDecimals > 0) {
          std::from_chars(pVolume, pVolumeEnd, m_dRowVolume);
        }
      }
    } else {
      // The plain path's double: whole numbers convert exactly (or, beyond
      // 2^53, correctly rounded, as from_chars rounds them).
      double dVolume = static_cast<double>(nUnits);
      if (nDecimals > 0) {
        std::from_chars(pVolume, pVolumeEnd, dVolume);
      }
      nAdded = AddToLevels(side, nPrice, nHigh, nLow, 0, dVolume);
      m_dRowVolume = dVolume;
      m_result.m_dVolume += dVolume;
      m_pBundle->m_dVolume += dVolume;
    }
    if (nAdded == 0) {
      throw Failure(kExitInternal, "out of memory while adding a row");
    }
    return Outcome::kTaken;
  }

  // A bar spread over its ticks of the tick size, as the plain path spreads
  // it: an equal share of its volume added to each tick from its low to its
  // high, in that order. A bar of too many ticks goes the plain way, which
  // says so.
  Outcome SpreadBar(std::int32_t nHigh, std::int32_t nLow, std::int64_t nUnits,
                    int nDecimals, const char *pVolume, const char *pVolumeEnd,
                    TradeSide side) {
    const std::int64_t nTicks = static_cast<std::int64_t>(nHigh) - nLow + 1;
    if (nTicks > kMaxSpreadTicks) {
      return Outcome::kFallback;
    }
    double dVolume = static_cast<double>(nUnits);
    if (nDecimals > 0) {
      std::from_chars(pVolume, pVolumeEnd, dVolume);
    }
    const double dShare = dVolume / static_cast<double>(nTicks);
    for (std::int64_t p = nLow; p <= nHigh; ++p) {
      const auto nTick = static_cast<std::int32_t>(p);
      if (AddToLevels(side, nTick, nTick, nTick, 0, dShare) == 0) {
        throw Failure(kExitInternal, "out of memory while adding a row");
      }
    }
    m_dRowVolume = dVolume; // for the developing steps, spread again there
    m_result.m_dVolume += dVolume;
    m_pBundle->m_dVolume += dVolume;
    return Outcome::kTaken;
  }

  // price / tick = mantissa * 10^(tick scale - scale) / tick mantissa,
  // when that is whole; false for anything else (off the grid, out of
  // range), which the plain path reports or rounds.
  bool TicksOfTickSize(std::int64_t nMantissa, int nScale,
                       std::int32_t &nTicks) const {
    const RangeParser &grid = m_parser;
    const std::int64_t nFactor = grid.m_nGridFactor[nScale];
    const std::int64_t nLimit = grid.m_nGridLimit[nScale];
    if (nFactor == 0 || nMantissa > nLimit || nMantissa < -nLimit) {
      return false;
    }
    const std::int64_t n = nMantissa * nFactor;
    const std::uint64_t nMagnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n)
                                           : static_cast<std::uint64_t>(n);
    std::uint64_t q = nMagnitude * grid.m_nTickInverse;
    const int nShift = grid.m_nTickShift;
    q = (q >> nShift) | (q << ((64 - nShift) & 63));
    if (q > grid.m_nMostTickMultiple) {
      return false;
    }
    const auto nQuotient = static_cast<std::int64_t>(q);
    return ScaledTicks(n < 0 ? -nQuotient : nQuotient, 0, nTicks);
  }

  // The fields of a row that the fast path reads.
  struct RowFields {
    // Price, high, low and open: mantissa and decimals.
    std::int64_t m_nMantissas[4];
    int m_nScales[4];
    TradeSide m_side; // of the side column or the size
    std::int64_t m_nUnits;
    int m_nDecimals;
    int m_nVolumeText;
    const char *m_pVolume;
    const char *m_pVolumeEnd;
    // The time, the date and the symbol, by role: read only when routed.
    std::string_view m_routed[3];

    // Each field as before a row is read. Member by member: an aggregate
    // cleared at once became a string store per row, which cost more than
    // the rest of a short row.
    void Clear(bool bRouted) {
      for (int k = 0; k < 4; ++k) {
        m_nMantissas[k] = 0;
        m_nScales[k] = 0;
      }
      m_side = TradeSide::kUnknown;
      m_nUnits = 0;
      m_nDecimals = 0;
      m_nVolumeText = 0;
      m_pVolume = nullptr;
      m_pVolumeEnd = nullptr;
      if (bRouted) {
        for (std::string_view &text : m_routed) {
          text = std::string_view();
        }
      }
    }
  };

  // Reads one field of role `role`, all of [p, pEnd), into f; false when
  // the field is not plain text of its kind.
  __attribute__((always_inline)) bool
  ReadSplitField(unsigned char role, const char *p, const char *pEnd,
                 RowFields &f, int nKeepScale) const {
    if (role == kUnusedField) {
      return true;
    }
    if (role == kVolumeField) {
      bool bNegative = false;
      if (m_parser.m_sides == RowSides::kSignedSize && p < pEnd) {
        bNegative = *p == '-';
        p += bNegative ? 1 : 0;
      }
      f.m_pVolume = p;
      if (!ReadNumber(p, pEnd, false, f.m_nUnits, f.m_nDecimals,
                      f.m_nVolumeText) ||
          p != pEnd) {
        return false;
      }
      f.m_pVolumeEnd = p;
      if (m_parser.m_sides == RowSides::kSignedSize) {
        f.m_side = f.m_nUnits == 0 ? TradeSide::kUnknown
                   : bNegative     ? TradeSide::kSell
                                   : TradeSide::kBuy;
      }
      return true;
    }
    if (role == kSideField) {
      return ReadSideText(
          std::string_view(p, static_cast<std::size_t>(pEnd - p)), f.m_side);
    }
    if (role >= kTimeField) {
      if (pEnd > p &&
          (*p == ' ' || *p == '\t' || pEnd[-1] == ' ' || pEnd[-1] == '\t')) {
        return false;
      }
      f.m_routed[role - kTimeField] =
          std::string_view(p, static_cast<std::size_t>(pEnd - p));
      return true;
    }
    int nIgnored = 0;
    return ReadNumber(p, pEnd, true, f.m_nMantissas[role - kPriceField],
                      f.m_nScales[role - kPriceField], nIgnored, nKeepScale) &&
           p == pEnd;
  }

  // The fields of the row at pLine from the masks of the 64-byte block it
  // starts in: its line's end and delimiters from their bits, each field
  // read between them. False (f then anywhere) for any row the byte loop
  // must see: a line that is not all in the block, a quote or a "\r"
  // before its "\r\n" or "\n", too few fields, a field that does not read.
  // Whatever it takes, the byte loop would take with the same fields.
  __attribute__((always_inline)) bool BlockFields(const char *pLine,
                                                  const char *end, RowFields &f,
                                                  const char *&pNext,
                                                  int nKeepScale) {
    std::size_t nOffset = 0;
    if (m_pBlock == nullptr || pLine < m_pBlock ||
        (nOffset = static_cast<std::size_t>(pLine - m_pBlock)) >=
            LineMasks::kBlockSize ||
        (m_masks.m_lineEnds >> nOffset) == 0) {
      if (end - pLine < static_cast<std::ptrdiff_t>(LineMasks::kBlockSize)) {
        return false;
      }
      m_masks = FindLineMasks(pLine, m_parser.m_cDelimiter);
      m_pBlock = pLine;
      nOffset = 0;
      if (m_masks.m_lineEnds == 0) {
        return false; // a line longer than the block
      }
    }
    const std::uint64_t nLineEnds = m_masks.m_lineEnds >> nOffset;
    const int nEnd = __builtin_ctzll(nLineEnds); // the line's "\n"
    const std::uint64_t nInLine = (std::uint64_t{1} << nEnd) - 1;
    std::uint64_t nDelimiters = (m_masks.m_delimiters >> nOffset) & nInLine;
    std::uint64_t nSpecials = (m_masks.m_specials >> nOffset) & nInLine;
    int nContentEnd = nEnd;
    if (nEnd > 0 && pLine[nEnd - 1] == '\r') {
      --nContentEnd; // "\r\n"
      nSpecials &= ~(std::uint64_t{1} << nContentEnd);
    }
    if (nSpecials != 0) {
      return false;
    }
    const unsigned char *const pRoles = m_parser.m_roles.data();
    const int nLast = static_cast<int>(m_parser.m_roles.size()) - 1;
    int nStart = 0;
    for (int nField = 0; nField < nLast; ++nField) {
      if (nDelimiters == 0) {
        return false; // too few fields
      }
      const int nStop = __builtin_ctzll(nDelimiters);
      nDelimiters &= nDelimiters - 1;
      if (!ReadSplitField(pRoles[nField], pLine + nStart, pLine + nStop, f,
                          nKeepScale)) {
        return false;
      }
      nStart = nStop + 1;
    }
    const int nStop =
        nDelimiters != 0 ? __builtin_ctzll(nDelimiters) : nContentEnd;
    if (!ReadSplitField(pRoles[nLast], pLine + nStart, pLine + nStop, f,
                        nKeepScale)) {
      return false;
    }
    pNext = pLine + nEnd + 1;
    return true;
  }

  // The fields of the row at pLine, byte by byte; false for a row the fast
  // path does not take.
  bool ByteFields(const char *pLine, const char *end, RowFields &f,
                  const char *&pNext, int nKeepScale) const {
    const char cDelimiter = m_parser.m_cDelimiter;
    const char cLineEnd = m_parser.m_cLineEnd;
    const unsigned char *const pRoles = m_parser.m_roles.data();
    const unsigned char *const pStops = m_parser.m_stops.data();
    const int nLast = static_cast<int>(m_parser.m_roles.size()) - 1;
    const char *p = pLine;
    const std::uint64_t nDelimiters =
        kEachByte * static_cast<unsigned char>(cDelimiter);
    const std::uint64_t nQuotes = kEachByte * static_cast<unsigned char>('"');
    const std::uint64_t nLineEnds =
        kEachByte * static_cast<unsigned char>(cLineEnd);
    const RowSides sides = m_parser.m_sides;
    int nIgnored = 0;
    for (int nField = 0;; ++nField) {
      const unsigned char role = pRoles[nField];
      if (role == kVolumeField) {
        bool bNegative = false;
        if (sides == RowSides::kSignedSize && p < end) {
          // Without a branch: buys and sells come in no pattern.
          bNegative = *p == '-';
          p += bNegative ? 1 : 0;
        }
        f.m_pVolume = p;
        if (!ReadNumber(p, end, false, f.m_nUnits, f.m_nDecimals,
                        f.m_nVolumeText)) {
          return false;
        }
        f.m_pVolumeEnd = p;
        if (sides == RowSides::kSignedSize) {
          // A size of 0 trades nothing and is of no side.
          f.m_side = f.m_nUnits == 0 ? TradeSide::kUnknown
                     : bNegative     ? TradeSide::kSell
                                     : TradeSide::kBuy;
        }
      } else if (role == kSideField) {
        const char *pText = p;
        while (p < end && pStops[static_cast<unsigned char>(*p)] == 0) {
          ++p;
        }
        if (p < end && *p == '"') {
          return false;
        }
        // A spelling not in the table (or spaced) goes the plain way, which
        // trims the field or says what is wrong with it.
        if (!ReadSideText(
                std::string_view(pText, static_cast<std::size_t>(p - pText)),
                f.m_side)) {
          return false;
        }
      } else if (role >= kTimeField) {
        const char *pText = p;
        while (p < end && pStops[static_cast<unsigned char>(*p)] == 0) {
          ++p;
        }
        if (p < end && *p == '"') {
          return false;
        }
        // The plain path trims spaces and tabs around a field.
        if (p > pText && (*pText == ' ' || *pText == '\t' || p[-1] == ' ' ||
                          p[-1] == '\t')) {
          return false;
        }
        f.m_routed[role - kTimeField] =
            std::string_view(pText, static_cast<std::size_t>(p - pText));
      } else if (role != kUnusedField) {
        if (!ReadNumber(p, end, true, f.m_nMantissas[role - kPriceField],
                        f.m_nScales[role - kPriceField], nIgnored,
                        nKeepScale)) {
          return false;
        }
      } else {
        if constexpr (kWordsOfBytes) {
          // To the first delimiter, quote or line end, eight bytes at a time.
          while (end - p >= 8) {
            const std::uint64_t word = LoadWord(p);
            const std::uint64_t stops = ZeroBytes(word ^ nDelimiters) |
                                        ZeroBytes(word ^ nQuotes) |
                                        ZeroBytes(word ^ nLineEnds);
            if (stops != 0) {
              p += __builtin_ctzll(stops) / 8;
              break;
            }
            p += 8;
          }
        }
        for (;;) {
          while (p < end && pStops[static_cast<unsigned char>(*p)] == 0) {
            ++p;
          }
          if (p == end || *p == cDelimiter) {
            break;
          }
          if (*p != '\r' || cLineEnd == '\r') {
            return false; // a quote, or the line's end
          }
          ++p; // a "\r" inside a field is text
        }
      }
      if (nField == nLast) {
        break;
      }
      if (p == end || *p != cDelimiter) {
        return false; // too few fields, or text after a number
      }
      ++p;
    }
    // The line ends here, or holds more fields without quotes.
    if (p == end) {
      pNext = end;
    } else if (*p == cLineEnd) {
      pNext = p + 1;
    } else if (*p == '\r' && (p + 1 == end || p[1] == '\n')) {
      pNext = p + 1 == end ? end : p + 2;
    } else if (*p == cDelimiter) {
      const char *eol = static_cast<const char *>(
          std::memchr(p, cLineEnd, static_cast<std::size_t>(end - p)));
      const char *pStop = eol ? eol : end;
      if (std::memchr(p, '"', static_cast<std::size_t>(pStop - p))) {
        return false;
      }
      pNext = eol ? eol + 1 : end;
    } else {
      return false;
    }
    return true;
  }

  // A row of plain fields at pLine (a tick, or a bar that is not spread),
  // or kFallback. Taken, pNext is the start of the next line.
  template <bool bBar>
  Outcome FastRow(const char *pLine, const char *end, const char *&pNext) {
    // With --tick-size a price's decimals up to the tick's give the same
    // ticks, so their trailing zeros may stay.
    const int nKeepScale =
        m_options.m_tickSize ? m_options.m_tickSize->m_nScale : 0;
    RowFields f;
    const bool bRouted = m_router.has_value();
    f.Clear(bRouted);
    if (!(m_parser.m_cLineEnd == '\n' &&
          BlockFields(pLine, end, f, pNext, nKeepScale))) {
      f.Clear(bRouted);
      if (!ByteFields(pLine, end, f, pNext, nKeepScale)) {
        return Outcome::kFallback;
      }
    }
    const RowSides sides = m_parser.m_sides;
    TradeSide side = f.m_side;
    const std::int64_t *const nMantissas = f.m_nMantissas;
    const int *const nScales = f.m_nScales;
    const std::int64_t nUnits = f.m_nUnits;
    const int nDecimals = f.m_nDecimals;
    const int nVolumeText = f.m_nVolumeText;
    const char *const pVolume = f.m_pVolume;
    const char *const pVolumeEnd = f.m_pVolumeEnd;
    const std::string_view *const routed = f.m_routed;
    // A line that may be longer than allowed goes the plain way, which
    // measures it exactly.
    if (static_cast<std::size_t>(pNext - pLine) >
        static_cast<std::size_t>(m_options.m_nMaxLineLength)) {
      return Outcome::kFallback;
    }
    if (m_router) {
      // A time that does not read goes the plain way, which says why.
      if (!m_router->RouteTexts(routed[2], routed[1], routed[0], m_place)) {
        return Outcome::kFallback;
      }
      if (m_place.m_fate == RowRouter::Fate::kDrop) {
        return Outcome::kDropped;
      }
      if (m_pBundle == nullptr ||
          m_pBundle->m_session.m_nStart != m_place.m_pSession->m_nStart ||
          !SameText(m_pBundle->m_symbol, m_place.m_symbol)) {
        Select(m_place.m_symbol, *m_place.m_pSession);
      }
    }

    // A bar's open is a price of the row only when it opens sessions.
    const bool bOpen = bBar && m_parser.m_bBarOpens;
    const int nPrices = bBar ? (bOpen ? 4 : 3) : 1;
    std::int32_t nTicks[4] = {0, 0, 0, 0};
    if (m_options.m_tickSize) {
      for (int k = 0; k < nPrices; ++k) {
        if (!TicksOfTickSize(nMantissas[k], nScales[k], nTicks[k])) {
          return Outcome::kFallback;
        }
      }
    } else {
      // As the plain reader: the unit first fine enough for every price of
      // the row, then each price in ticks of it. Prices that do not fit
      // depend on the rows before the range.
      const int nRowScale = bBar ? std::max({nScales[0], nScales[1], nScales[2],
                                             bOpen ? nScales[3] : 0})
                                 : nScales[0];
      if (nRowScale > m_result.m_nPriceScale && !RaisePriceScale(nRowScale)) {
        return Outcome::kTrouble;
      }
      for (int k = 0; k < nPrices; ++k) {
        if (!ScaledTicks(nMantissas[k], m_result.m_nPriceScale - nScales[k],
                         nTicks[k])) {
          return Outcome::kTrouble;
        }
      }
    }
    std::int32_t nPrice = nTicks[0];
    std::int32_t nHigh = nTicks[0];
    std::int32_t nLow = nTicks[0];
    if constexpr (bBar) {
      nHigh = nTicks[1];
      nLow = nTicks[2];
      if (nHigh < nLow || nPrice < nLow || nPrice > nHigh ||
          (bOpen && (nTicks[3] < nLow || nTicks[3] > nHigh))) {
        return Outcome::kFallback; // the plain path says what is wrong
      }
      m_result.m_nWidestBar = std::max(
          m_result.m_nWidestBar,
          std::min(static_cast<std::int64_t>(nHigh) - nLow, kMaxSpreadTicks));
      if (m_options.m_barPrice == BarPrice::kMid) {
        nPrice = static_cast<std::int32_t>(
            FloorDiv(static_cast<std::int64_t>(nHigh) + nLow, 2));
      } else if (m_options.m_barPrice == BarPrice::kTypical) {
        // Nearest tick of sum / 3; a third never falls halfway.
        const std::int64_t nSum =
            static_cast<std::int64_t>(nHigh) + nLow + nPrice;
        nPrice = static_cast<std::int32_t>(FloorDiv(2 * nSum + 3, 6));
      }
    }
    // As the plain reader: a trade is classified once it is known to be
    // good (a row that fails after this ends or restarts the range's pass).
    if (sides == RowSides::kTickRule) {
      side = m_pBundle->m_tickRule.Classify(Decimal{nMantissas[0], nScales[0]});
    } else if (bBar && sides == RowSides::kBarRule) {
      side = ClassifyBar(Decimal{nMantissas[3], nScales[3]},
                         Decimal{nMantissas[0], nScales[0]});
    }
    const Outcome outcome =
        bBar && m_options.m_bSpread
            ? SpreadBar(nHigh, nLow, nUnits, nDecimals, pVolume, pVolumeEnd,
                        side)
            : AddLevel(nPrice, nHigh, nLow, nUnits, nDecimals, pVolume,
                       pVolumeEnd, side);
    if (outcome == Outcome::kTaken) {
      NoteDerivedPrice();
      NotePrices(bOpen ? nTicks[3] : nTicks[0], nTicks[0], nHigh, nLow);
      NotePeriods(nPrice, nHigh, nLow);
      NoteStep(nPrice, nHigh, nLow, m_dRowVolume);
      const int nText = std::min(nVolumeText, kMaxVolumeDecimals);
      m_result.m_nVolumeTextDecimals =
          std::max(m_result.m_nVolumeTextDecimals, nText);
      m_pBundle->m_nVolumeTextDecimals =
          std::max(m_pBundle->m_nVolumeTextDecimals, nText);
    }
    return outcome;
  }

  // The price fields of a row: whether they all read as decimals and each
  // fits 32-bit ticks of 10^-nScale (or its own finer step).
  bool PricesRead(std::int64_t &nMostScale) {
    nMostScale = 0;
    for (int nField :
         {m_columns.m_nPrice, m_columns.m_nHigh, m_columns.m_nLow}) {
      if (nField < 0) {
        continue;
      }
      Decimal value;
      if (!ParseDecimal(m_fields[static_cast<std::size_t>(nField)].m_text,
                        value)) {
        return false;
      }
      nMostScale = std::max<std::int64_t>(nMostScale, value.m_nScale);
    }
    return true;
  }

  bool PricesFit(int nScale) const {
    for (int nField :
         {m_columns.m_nPrice, m_columns.m_nHigh, m_columns.m_nLow}) {
      if (nField < 0) {
        continue;
      }
      const Field &field = m_fields[static_cast<std::size_t>(nField)];
      Decimal value;
      ParseDecimal(field.m_text, value);
      std::int32_t nTicks = 0;
      if (!ScaledTicks(value.m_nMantissa,
                       std::max(nScale, value.m_nScale) - value.m_nScale,
                       nTicks)) {
        return false;
      }
    }
    return true;
  }

  // A row through ProfileBuilder's row code, its levels moved from the
  // builder's profile into the range's accumulator.
  Outcome SlowRow(std::string_view line) {
    int nBadColumn = 0;
    const std::size_t nNeeded = m_parser.m_nNeeded;
    bool bBad = true;
    double dRowVolume = 0;
    int nRowTextDecimals = 0;
    TradeSide side = TradeSide::kUnknown;
    int nColumn = 0;
    std::string message;
    if (!SplitFields(line, m_parser.m_cDelimiter, m_fields, m_unquoted,
                     nBadColumn)) {
      nColumn = nBadColumn;
      message = "malformed quoted field";
    } else if (m_fields.size() < nNeeded) {
      nColumn = static_cast<int>(line.size()) + 1;
      message = fmt::format("row has {} fields, the columns need {}",
                            m_fields.size(), nNeeded);
    } else if (Outcome away = Outcome::kTaken; m_router && RoutedAway(away)) {
      return away;
    } else {
      if (m_router) {
        Select(m_place.m_symbol, *m_place.m_pSession);
      }
      if (!m_options.m_tickSize && m_pBefore == nullptr &&
          m_result.m_nPriceScale > m_builder->Unit().m_nScale) {
        // The builder's unit follows the range's, which fast rows made
        // finer: a bar's mid or typical price is taken in ticks of the unit
        // of the rows so far, as on the plain reader.
        CHostProfile none;
        m_builder->AddReadLevels(
            none.Levels(), PowerOfTenUnit(m_result.m_nPriceScale), 0, 0, 0, {});
      }
      m_builder->m_tickRule = m_pBundle->m_tickRule;
      bBad = !AddRow(*m_builder, m_fields, m_columns, nColumn, message,
                     dRowVolume, nRowTextDecimals, side);
      m_pBundle->m_tickRule = m_builder->m_tickRule;
    }
    const bool bFreeUnit = !m_options.m_tickSize;
    const int nBuilderScale = bFreeUnit ? m_builder->Unit().m_nScale : 0;
    if (bBad) {
      m_sink->Levels().SetSize(m_nKept);
      // Without a tick size, a row whose fields all read but whose prices
      // leave the range of ticks fails in a way that depends on the rows
      // before the range.
      double dVolume = 0;
      std::int64_t nScale = 0;
      if (bFreeUnit && m_pBefore == nullptr && m_fields.size() >= nNeeded &&
          nBadColumn == 0 &&
          ParseVolume(
              m_fields[static_cast<std::size_t>(m_columns.m_nVolume)].m_text,
              dVolume) == nullptr &&
          PricesRead(nScale) &&
          !PricesFit(std::max<int>(nBuilderScale, static_cast<int>(nScale)))) {
        return Outcome::kTrouble;
      }
      // A failed row may still have made the unit finer, as it does on the
      // plain path.
      if (bFreeUnit && !RaisePriceScale(nBuilderScale)) {
        return Outcome::kTrouble;
      }
      m_error.m_nColumn = nColumn;
      m_error.m_message = std::move(message);
      return Outcome::kBad;
    }
    if (bFreeUnit && !RaisePriceScale(nBuilderScale)) {
      m_sink->Levels().SetSize(m_nKept);
      return Outcome::kTrouble;
    }
    std::int64_t nUnits = 0;
    if (m_bScaled) {
      std::string_view text =
          m_fields[static_cast<std::size_t>(m_columns.m_nVolume)].m_text;
      if (!text.empty() && (text.front() == '+' ||
                            (text.front() == '-' &&
                             m_parser.m_sides == RowSides::kSignedSize))) {
        text.remove_prefix(1); // a signed size's sign is its side
      }
      const char *p = text.data();
      const char *end = p + text.size();
      std::int64_t nMantissa = 0;
      int nDecimals = 0;
      if (!ReadPlainDecimal(p, end, '\n', false, nMantissa, nDecimals) ||
          p != end || !ToUnits(nMantissa, nDecimals, nUnits)) {
        m_sink->Levels().SetSize(m_nKept);
        return Outcome::kPlain;
      }
    }
    const int nUp = bFreeUnit ? m_result.m_nPriceScale - nBuilderScale : 0;
    CArray<CSession, CSession &> &added = m_sink->Levels();
    int nRowLowest = INT_MAX;
    int nRowHighest = INT_MIN;
    for (int i = m_nKept; i < added.GetSize(); ++i) {
      const CSession level = added.GetAt(i);
      nRowLowest = std::min({nRowLowest, level.m_nLow, level.m_nPrice});
      nRowHighest = std::max({nRowHighest, level.m_nHigh, level.m_nPrice});
      std::int32_t nPrice = 0;
      std::int32_t nHigh = 0;
      std::int32_t nLow = 0;
      if (!ScaledTicks(level.m_nPrice, nUp, nPrice) ||
          !ScaledTicks(level.m_nHigh, nUp, nHigh) ||
          !ScaledTicks(level.m_nLow, nUp, nLow)) {
        added.SetSize(m_nKept);
        return Outcome::kTrouble;
      }
      const int nAdded =
          AddToLevels(side, nPrice, nHigh, nLow, nUnits, level.m_dVolume);
      if (nAdded == 0) {
        added.SetSize(m_nKept);
        throw Failure(kExitInternal, "out of memory while adding a row");
      }
      m_result.m_nWidestBar = std::max(
          m_result.m_nWidestBar,
          std::min(static_cast<std::int64_t>(nHigh) - nLow, kMaxSpreadTicks));
    }
    added.SetSize(m_nKept);
    NoteDerivedPrice();
    std::int32_t nRowPrices[5] = {0, 0, 0, 0, 0};
    if (!ScaledTicks(m_builder->m_nRowOpen, nUp, nRowPrices[0]) ||
        !ScaledTicks(m_builder->m_nRowClose, nUp, nRowPrices[1]) ||
        !ScaledTicks(m_builder->m_nRowHigh, nUp, nRowPrices[2]) ||
        !ScaledTicks(m_builder->m_nRowLow, nUp, nRowPrices[3]) ||
        !ScaledTicks(m_builder->m_nRowPrice, nUp, nRowPrices[4])) {
      m_sink->Levels().SetSize(m_nKept);
      return Outcome::kTrouble; // an open outside the levels' range
    }
    NotePrices(nRowPrices[0], nRowPrices[1], nRowPrices[2], nRowPrices[3]);
    NotePeriods(nRowPrices[4], nRowPrices[2], nRowPrices[3]);
    NoteStep(nRowPrices[4], nRowPrices[2], nRowPrices[3],
             m_builder->m_dRowVolume);
    if (m_bScaled) {
      m_result.m_nVolumeUnits += nUnits;
      m_pBundle->m_nVolumeUnits += nUnits;
    } else {
      m_result.m_dVolume += dRowVolume;
      m_pBundle->m_dVolume += dRowVolume;
    }
    m_result.m_nVolumeTextDecimals =
        std::max(m_result.m_nVolumeTextDecimals, nRowTextDecimals);
    m_pBundle->m_nVolumeTextDecimals =
        std::max(m_pBundle->m_nVolumeTextDecimals, nRowTextDecimals);
    if (m_pBefore != nullptr && bFreeUnit && nRowLowest <= nRowHighest) {
      // Reading again: the builder's profile keeps the lowest and the
      // highest price read, as the plain reader's stored levels do, so that
      // its unit checks are the plain reader's.
      if (m_nKept == 0) {
        m_sink->AddTick(nRowLowest, 0.0);
        m_sink->AddTick(nRowHighest, 0.0);
        m_nKept = 2;
      } else {
        CSession &lowest = added.GetAt(0);
        CSession &highest = added.GetAt(1);
        if (nRowLowest < lowest.m_nPrice) {
          lowest.m_nPrice = lowest.m_nHigh = lowest.m_nLow = nRowLowest;
        }
        if (nRowHighest > highest.m_nPrice) {
          highest.m_nPrice = highest.m_nHigh = highest.m_nLow = nRowHighest;
        }
      }
    }
    return Outcome::kTaken;
  }

  // Routes a row of split fields: true, with the outcome, when it goes no
  // further (dropped, or bad for its time); else its bundle is selected.
  bool RoutedAway(Outcome &outcome) {
    m_router->Route(m_fields, m_place);
    if (m_place.m_fate == RowRouter::Fate::kDrop) {
      outcome = Outcome::kDropped;
      return true;
    }
    if (m_place.m_fate == RowRouter::Fate::kBad) {
      // A bad time: the row is bad before its prices are read, so they
      // neither change the unit nor depend on the rows before.
      m_error.m_nColumn = m_place.m_nColumn;
      m_error.m_message = std::move(m_place.m_why);
      outcome = Outcome::kBad;
      return true;
    }
    return false;
  }

  // A side column's text as the plain reader reads it; false for one the
  // fast path leaves to it.
  bool ReadSideText(std::string_view text, TradeSide &side) const {
    const SideColumnKind kind = m_columns.m_sideKind;
    if (kind == SideColumnKind::kSide && text.size() == 1) {
      const int nSide =
          kOneLetterSides.m_side[static_cast<unsigned char>(text[0])];
      if (nSide >= 0) {
        side = static_cast<TradeSide>(nSide);
        return true;
      }
    }
    return ParseTradeSide(text, kind, side) == nullptr;
  }

  const RangeParser &m_parser;
  const BuildOptions &m_options;
  const ColumnMap &m_columns;
  RangeResult &m_result;
  const bool m_bSides; // the rows' sides are kept
  bool m_bScaled = true;
  int m_nVolumeDecimals = 0;
  double m_dRowVolume = 0; // of the row the fast path added last
  // The developing step of the row before: [begin, end) of a session.
  bool m_bStepKnown = false;
  Instant m_nStepSessionStart = 0;
  Instant m_nStepBegin = 0;
  Instant m_nStepEnd = 0;
  std::vector<Field> m_fields;
  std::string m_unquoted;
  std::unique_ptr<CHostProfile> m_sink;
  std::unique_ptr<ProfileBuilder> m_builder;
  RangeRowError m_error;
  // Routing: the router of this range's rows (with sessions or symbols),
  // the place of the row read now, and the bundle it goes to.
  std::optional<RowRouter> m_router;
  RowRouter::Place m_place;
  // The block of input whose masks BlockFields holds, or null.
  const char *m_pBlock = nullptr;
  LineMasks m_masks;
  RangeBundle *m_pBundle = nullptr;
  std::map<std::pair<Instant, std::string>, RangeBundle *> m_index;
  std::pair<Instant, std::string> m_key;
  // Reading again after known prices: those prices, and the levels at the
  // front of the builder's profile that stand for them.
  const PricesBefore *m_pBefore;
  int m_nKept = 0;
};

bool RangeParser::AddRow(ProfileBuilder &builder,
                         const std::vector<Field> &fields,
                         const ColumnMap &columns, int &nColumn,
                         std::string &message, double &dVolume,
                         int &nTextDecimals, TradeSide &side) {
  auto error = builder.AddRow(fields, columns);
  if (!error) {
    dVolume = builder.m_dRowVolume;
    nTextDecimals = builder.m_nRowDecimals;
    side = builder.m_rowSide;
    return true;
  }
  nColumn = error->m_nColumn;
  message = std::move(error->m_message);
  return false;
}

void RangeParser::Parse(std::string_view bytes, RangeResult &result) const {
  try {
    Run(*this, result).Parse(bytes);
  } catch (...) {
    result.m_exception = std::current_exception();
  }
}

void RangeParser::ParseAfter(std::string_view bytes, const PricesBefore &before,
                             RangeResult &result) const {
  try {
    Run(*this, result, &before).Parse(bytes);
  } catch (...) {
    result.m_exception = std::current_exception();
  }
}

} // namespace cli
} // namespace volprofile
