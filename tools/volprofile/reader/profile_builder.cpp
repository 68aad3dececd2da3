// CSV rows and saved levels into the host's profile.
#include "profile_builder.h"

#include "failure.h"
#include "input_kind.h"
#include "line_reader.h"
#include "quoted_text.h"
#include "volume.h"
#include "volume_decimals.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace volprofile {
namespace cli {

namespace {

// Brings prices and volumes from CSV rows, from levels read elsewhere and from saved profiles onto
// one common tick unit and adds them to the profile, its sides and its sessions. ReadCsv maps the
// header's columns, then sends each row through AddRow, which checks it whole before AddTick or
// AddRange stores it. Without a given tick size the unit can only get finer as prices arrive:
// Refine rescales what is held, so prices must refine the unit before they are converted. Bars to
// be spread then wait in m_pending until FinishSpreading, called when the unit is final.
constexpr std::size_t kKeptMessages = 10;
// ReadCsv reports progress once per 65536 lines, blank and dropped ones included, and once more at
// the end of the file.
constexpr int kProgressEvery = 1 << 16;

} // namespace

// Forced sides are kept from the start, even if no input names a side. Otherwise they start with
// the first input that brings sides.
ProfileBuilder::ProfileBuilder(const BuildOptions &options,
                               CHostProfile &profile, SideProfiles *sides)
    : m_options(options), m_profile(profile), m_pSides(sides) {
  if (m_pSides && m_options.m_sides.Forced()) {
    StartSides();
  }
}

// Does nothing when sides are already kept or there is nowhere to keep them. What the profile
// holds so far is copied into the unknown side, so that the three sides still add up to the total.
// Call it before adding levels that bring their own sides: added first, they would be copied as
// unknown and then counted again on their side.
void ProfileBuilder::StartSides() {
  if (m_bSides || !m_pSides) {
    return;
  }
  if (m_profile.fnGetSize() > 0 &&
      m_pSides->m_unknown.fnAppendArray(m_profile) == 0) {
    throw Failure(kExitInternal, "out of memory while keeping the sides");
  }
  m_bSides = true;
}

// Resolves the columns up to three times, because what to ask for next depends on what was found:
// the side column first, then the open for the bar rule, then an open that sessions can use. The
// result ranks the sources of a side: signed sizes come before a side column, and a side column
// before classification.
RowSides ProfileBuilder::FileColumns(const std::vector<Field> &header,
                                     const std::string &name,
                                     std::int64_t nLine,
                                     ColumnMap &columns) const {
  const SideOptions &sides = m_options.m_sides;
  OrderFlowColumns flow;
  flow.m_bSide = m_pSides && sides.m_bFindColumn && !sides.m_bSignedSize;
  // The open is read only for a bar file to classify; a tick file has none.
  flow.m_bOpen = false;
  if (auto why =
          ResolveColumns(header, m_options.m_columns, name, nLine, columns,
                         flow)) {
    throw Failure(kExitBadInput, *why);
  }
  // A rule matters only where the file names no side itself. It must then suit the kind of file,
  // since the tick rule compares successive trades and the bar rule a bar's open with its close.
  if (m_pSides && columns.m_nSide < 0 &&
      sides.m_classify != SideClassification::kNone) {
    const bool bBarRule = sides.m_classify == SideClassification::kBar;
    if (bBarRule != columns.IsBars()) {
      throw Failure(
          kExitBadInput,
          AtLocation(name, nLine, 0,
                     bBarRule ? "--classify bar classifies bars, and this "
                                "file holds ticks (no high and low columns): "
                                "use --classify tick"
                              : "--classify tick classifies ticks, and this "
                                "file holds bars: use --classify bar"));
    }
    if (bBarRule) {
      flow.m_bOpen = true;
      if (auto why = ResolveColumns(header, m_options.m_columns, name, nLine,
                                    columns, flow)) {
        throw Failure(kExitBadInput, *why);
      }
    }
  }
  if (columns.IsBars() && columns.m_nOpen < 0 && m_pRouter != nullptr &&
      m_pRouter->ReadsBarOpens()) {
    // A bar file's open column, if it has one, opens each session.
    flow.m_bOpenIfAny = true;
    if (auto why = ResolveColumns(header, m_options.m_columns, name, nLine,
                                  columns, flow)) {
      throw Failure(kExitBadInput, *why);
    }
  }
  if (m_pSides == nullptr) {
    return RowSides::kNone;
  }
  if (sides.m_bSignedSize) {
    return RowSides::kSignedSize;
  }
  if (columns.m_nSide >= 0) {
    return RowSides::kColumn;
  }
  if (sides.m_classify == SideClassification::kTick) {
    return RowSides::kTickRule;
  }
  if (sides.m_classify == SideClassification::kBar && columns.m_nOpen >= 0) {
    return RowSides::kBarRule;
  }
  return RowSides::kNone;
}

// The whole profile's address is kept because SessionSides and AddRoutedLevels tell it from the
// other sessions by comparing pointers. A null router clears both.
void ProfileBuilder::SetRouter(TimeRouter *pRouter) {
  m_pRouter = pRouter;
  m_pWhole = pRouter != nullptr ? &pRouter->Whole() : nullptr;
}

// While every row belongs to the whole profile, the builder's sides serve for it too and no copy
// is needed. This makes the copy just before another session's volume enters the builder's sides,
// after which the two differ. Later calls find the copy and return.
void ProfileBuilder::KeepWholeSides() {
  if (!m_bSides || m_pWhole == nullptr || m_pWhole->m_pSides) {
    return;
  }
  // No other session has sides yet: the builder's are the whole profile's.
  auto pOwn = std::make_unique<SideProfiles>();
  for (TradeSide side :
       {TradeSide::kBuy, TradeSide::kSell, TradeSide::kUnknown}) {
    CHostProfile &from = m_pSides->Of(side);
    if (from.fnGetSize() > 0 && pOwn->Of(side).fnAppendArray(from) == 0) {
      throw Failure(kExitInternal, "out of memory while keeping the sides");
    }
  }
  m_pWhole->m_pSides = std::move(pOwn);
}

// May return null for the whole profile: until KeepWholeSides has run, the builder's own sides
// stand for it, and callers must skip the second add. Any other session gets its sides on the
// first call, with the volume it already holds as unknown.
SideProfiles *ProfileBuilder::SessionSides(SessionProfile &session) {
  if (&session == m_pWhole) {
    return session.m_pSides.get();
  }
  if (!session.m_pSides) {
    // Must come before this session gets sides, while the builder's sides still hold nothing but
    // the whole profile's volume.
    KeepWholeSides();
    session.m_pSides = std::make_unique<SideProfiles>();
    if (session.m_profile.fnGetSize() > 0 &&
        session.m_pSides->m_unknown.fnAppendArray(session.m_profile) == 0) {
      throw Failure(kExitInternal, "out of memory while keeping the sides");
    }
  }
  return session.m_pSides.get();
}

// The session's sides are fetched before the volume is added. Sides made on demand start as a copy
// of the session's levels, so a volume already in there would count twice, once as unknown and
// once on its side.
void ProfileBuilder::AddTick(int nPrice, double dVolume, TradeSide side) {
  m_rowSide = side;
  SideProfiles *pSessionSides = TargetSides();
  m_pTarget->AddTick(nPrice, dVolume);
  if (m_bSides) {
    m_pSides->Of(side).AddTick(nPrice, dVolume);
  }
  if (pSessionSides != nullptr) {
    pSessionSides->Of(side).AddTick(nPrice, dVolume);
  }
}

// Keeps the same order as AddTick. The total and the sides get identical prices, so each side's
// prices are among the total's, which Refine relies on when it scales the sides after the profile.
void ProfileBuilder::AddRange(int nPrice, int nHigh, int nLow, double dVolume,
                              TradeSide side) {
  m_rowSide = side;
  SideProfiles *pSessionSides = TargetSides();
  m_pTarget->AddRange(nPrice, nHigh, nLow, dVolume);
  if (m_bSides) {
    m_pSides->Of(side).AddRange(nPrice, nHigh, nLow, dVolume);
  }
  if (pSessionSides != nullptr) {
    pSessionSides->Of(side).AddRange(nPrice, nHigh, nLow, dVolume);
  }
}

// Leaves `side` as it was when there is no side column or when sizes are signed, because the sign
// has then already set it.
std::optional<ProfileBuilder::RowError>
ProfileBuilder::ReadSide(const std::vector<Field> &fields,
                         const ColumnMap &columns, TradeSide &side) {
  if (columns.m_nSide < 0 || m_options.m_sides.m_bSignedSize) {
    return std::nullopt;
  }
  const Field &field = fields[static_cast<std::size_t>(columns.m_nSide)];
  if (const char *why = ParseTradeSide(field.m_text, columns.m_sideKind, side)) {
    return RowError{field.m_nColumn,
                    fmt::format("side {} {}", Quoted(field.m_text), why)};
  }
  return std::nullopt;
}

// The given tick size wins over the unit found so far. Before any price has been read the unit is
// that of a price without decimals.
Decimal ProfileBuilder::Unit() const {
  if (m_options.m_tickSize) {
    return *m_options.m_tickSize;
  }
  return m_unit ? *m_unit : PowerOfTenUnit(0);
}

std::optional<ProfileBuilder::RowError>
ProfileBuilder::PriceField(const Field &field, const char *what,
                           Decimal &value) {
  switch (ReadDecimal(field.m_text, value)) {
  case DecimalText::kRead:
    return std::nullopt;
  case DecimalText::kTooManyDigits:
    return RowError{field.m_nColumn,
                    fmt::format("{} {} is out of range: more than {} "
                                "significant digits",
                                what, Quoted(field.m_text), kMaxDecimalDigits)};
  case DecimalText::kMalformed:
    break;
  }
  return RowError{field.m_nColumn,
                  fmt::format("malformed {} {}", what, Quoted(field.m_text))};
}

bool ProfileBuilder::Refine(const Decimal &step) {
  if (m_options.m_tickSize) {
    return true;
  }
  if (step.m_nMantissa <= 0) {
    return false;
  }
  // The first step becomes the unit as it stands, with no scaling.
  if (!m_unit) {
    m_unit = step;
    return true;
  }
  const Decimal unit = CommonUnit(*m_unit, step);
  std::int64_t nFactor = 1;
  // The order of the tests matters: the waiting bars are asked whether they can scale before the
  // profile is scaled, and they are scaled further down, once the profile has been. A refusal by
  // either thus leaves the bars on the old unit, in step with m_unit. With a router, all its
  // profiles must move together, so it does the scaling.
  if (!UnitRatio(*m_unit, unit, nFactor) ||
      (nFactor > 1 && !(m_pending.CanScale(nFactor) &&
                        (m_pRouter != nullptr ? m_pRouter->Scale(nFactor)
                                              : m_profile.Scale(nFactor))))) {
    return false;
  }
  if (nFactor > 1 && m_bSides && !m_pSides->Scale(nFactor)) {
    // Their prices are among the plain profile's, which fitted.
    throw Failure(kExitInternal, "the side profiles do not scale with the "
                                 "plain one");
  }
  if (nFactor > 1) {
    m_pending.Scale(nFactor);
  }
  m_unit = unit;
  return true;
}

// The number of decimals in the price sets the step: 100.25 asks for a unit of 0.01. The unit
// stays refined even when the row is refused later on.
std::optional<ProfileBuilder::RowError>
ProfileBuilder::RefineForPrice(const Field &field, const Decimal &price) {
  if (Refine(PowerOfTenUnit(price.m_nScale))) {
    return std::nullopt;
  }
  return RowError{
      field.m_nColumn,
      fmt::format("price {} has {} decimals, which takes the prices read "
                  "so far out of range; give --tick-size",
                  Quoted(field.m_text), price.m_nScale)};
}

// The ticks count in the unit of this moment, so a later Refine would make them stale. AddRow
// therefore refines for every price of a row before it converts the first.
std::optional<ProfileBuilder::RowError>
ProfileBuilder::Convert(const Field &field, const char *what,
                        const Decimal &value, std::int32_t &nTicks) {
  switch (ToTicks(value, Unit(), m_options.m_bRound, nTicks)) {
  case TickConversion::kExact:
  case TickConversion::kRounded:
    return std::nullopt;
  case TickConversion::kOffGrid:
    return RowError{field.m_nColumn,
                    fmt::format("{} {} is not a multiple of the tick size "
                                "{} (use --round to round it)",
                                what, Quoted(field.m_text),
                                Printable(FormatDecimal(Unit())))};
  case TickConversion::kOutOfRange:
    break;
  }
  return RowError{field.m_nColumn,
                  fmt::format("{} {} is out of range: more than 2^31 ticks "
                              "of {}",
                              what, Quoted(field.m_text),
                              Printable(FormatDecimal(Unit())))};
}

// Reads one row and adds it to m_pTarget. Every check comes before the first add, so a row that
// returns an error has put no volume anywhere and can be skipped. The caller must have made sure
// that the row has all the fields the columns need, since they are indexed unchecked.
std::optional<ProfileBuilder::RowError>
ProfileBuilder::AddRow(const std::vector<Field> &fields,
                       const ColumnMap &columns) {
  const Field &volumeField =
      fields[static_cast<std::size_t>(columns.m_nVolume)];
  double dVolume = 0;
  TradeSide side = TradeSide::kUnknown;
  // The volume is checked first, so a row with both a bad volume and a bad price is reported for
  // its volume. A signed size yields the volume and the side at once.
  if (const char *why =
          m_options.m_sides.m_bSignedSize
              ? ParseSignedSize(volumeField.m_text, dVolume, side)
              : ParseVolume(volumeField.m_text, dVolume)) {
    return RowError{volumeField.m_nColumn,
                    fmt::format("volume {} {}", Quoted(volumeField.m_text),
                                why)};
  }
  if (auto error = ReadSide(fields, columns, side)) {
    return error;
  }
  // Trades of no side of their own are classified, if asked, once the row
  // is known to be good: a bad row takes no part in the tick rule.
  const bool bClassify = (m_bSides || m_bReadsSides) && columns.m_nSide < 0 &&
                         !m_options.m_sides.m_bSignedSize;
  // Left for ReadCsv, which adds them to the totals and passes them to the router, but only if the
  // row turns out good.
  m_dRowVolume = dVolume;
  m_nRowDecimals = VolumeTextDecimals(volumeField.m_text);
  const Field &priceField = fields[static_cast<std::size_t>(columns.m_nPrice)];
  Decimal price;
  if (auto error = PriceField(priceField, "price", price)) {
    return error;
  }
  if (!columns.IsBars()) {
    std::int32_t nPrice = 0;
    if (auto error = RefineForPrice(priceField, price)) {
      return error;
    }
    if (auto error = Convert(priceField, "price", price, nPrice)) {
      return error;
    }
    if (bClassify &&
        m_options.m_sides.m_classify == SideClassification::kTick) {
      // The rule gets the decimal price, not its ticks, so that a change of unit between two
      // trades cannot upset the comparison.
      side = m_pTickRule->Classify(price);
    }
    AddTick(nPrice, dVolume, side);
    // A trade is its own open, high, low and close. ReadCsv hands these to the router for the
    // session's prices.
    m_nRowPrice = m_nRowOpen = m_nRowClose = m_nRowHigh = m_nRowLow = nPrice;
    return std::nullopt;
  }

  const Field &highField = fields[static_cast<std::size_t>(columns.m_nHigh)];
  const Field &lowField = fields[static_cast<std::size_t>(columns.m_nLow)];
  Decimal high;
  Decimal low;
  if (auto error = PriceField(highField, "high", high)) {
    return error;
  }
  if (auto error = PriceField(lowField, "low", low)) {
    return error;
  }
  Decimal open;
  // An open column that was resolved is parsed even if it serves the bar rule alone, so a
  // malformed open makes the row bad.
  if (columns.m_nOpen >= 0) {
    const Field &openField = fields[static_cast<std::size_t>(columns.m_nOpen)];
    if (auto error = PriceField(openField, "open", open)) {
      return error;
    }
  }
  std::int32_t nClose = 0;
  std::int32_t nHigh = 0;
  std::int32_t nLow = 0;
  // All prices refine the unit before any is converted. With close 10.5, high 10.75 and low 10, a
  // close converted at once would be 105 ticks of 0.1; the high then makes the unit 0.01, in which
  // 105 means 1.05.
  for (const auto &[field, value] :
       {std::pair<const Field &, const Decimal &>{priceField, price},
        {highField, high},
        {lowField, low}}) {
    if (auto error = RefineForPrice(field, value)) {
      return error;
    }
  }
  // With sessions, a bar's open is a price like the others: the first bar's
  // opens its session.
  const bool bOpenPrice = m_bBarOpens && columns.m_nOpen >= 0;
  const Field *pOpenField =
      bOpenPrice ? &fields[static_cast<std::size_t>(columns.m_nOpen)] : nullptr;
  if (bOpenPrice) {
    if (auto error = RefineForPrice(*pOpenField, open)) {
      return error;
    }
  }
  if (auto error = Convert(priceField, "price", price, nClose)) {
    return error;
  }
  if (auto error = Convert(highField, "high", high, nHigh)) {
    return error;
  }
  if (auto error = Convert(lowField, "low", low, nLow)) {
    return error;
  }
  std::int32_t nOpen = 0;
  if (bOpenPrice) {
    if (auto error = Convert(*pOpenField, "open", open, nOpen)) {
      return error;
    }
  }
  // The comparisons are made in ticks, after any rounding, so prices that round to the same tick
  // count as equal here.
  if (nHigh < nLow) {
    return RowError{highField.m_nColumn, fmt::format("high {} is below low {}",
                                                     Quoted(highField.m_text),
                                                     Quoted(lowField.m_text))};
  }
  if (nClose < nLow || nClose > nHigh) {
    return RowError{priceField.m_nColumn,
                    fmt::format("price {} lies outside the bar's range {} "
                                "to {}",
                                Quoted(priceField.m_text),
                                Printable(lowField.m_text),
                                Printable(highField.m_text))};
  }
  // An open that opens a session lies within its bar, as its close does.
  if (bOpenPrice && (nOpen < nLow || nOpen > nHigh)) {
    return RowError{pOpenField->m_nColumn,
                    fmt::format("open {} lies outside the bar's range {} to {}",
                                Quoted(pOpenField->m_text),
                                Printable(lowField.m_text),
                                Printable(highField.m_text))};
  }
  m_nRowHigh = nHigh;
  m_nRowLow = nLow;
  m_nRowPrice = m_nRowClose = nClose;
  // Without an open to use, the close stands in for it as the row's opening price.
  m_nRowOpen = bOpenPrice ? nOpen : nClose;
  if (bClassify && columns.m_nOpen >= 0 &&
      m_options.m_sides.m_classify == SideClassification::kBar) {
    // Compares the decimals as read, so rounding to ticks cannot change a bar's side.
    side = ClassifyBar(open, price);
  }
  if (m_options.m_bSpread) {
    // Both ends count: low 100 and high 103 make 4 ticks, and a volume of 10 gives 2.5 to each.
    // The difference of two 32-bit prices may not fit 32 bits, hence the wider type.
    const std::int64_t nTicks = static_cast<std::int64_t>(nHigh) - nLow + 1;
    if (nTicks > kMaxSpreadTicks) {
      return RowError{highField.m_nColumn,
                      fmt::format("the bar spans {} ticks, more than the {} "
                                  "that --spread spreads a bar over",
                                  nTicks, kMaxSpreadTicks)};
    }
    // A waiting bar does not record its session, and FinishSpreading adds to the builder's own
    // profile, so a bar bound for another profile cannot wait.
    if (!m_options.m_tickSize && m_pTarget != &m_profile) {
      return RowError{highField.m_nColumn,
                      "--spread of bars in sessions or of several symbols "
                      "needs --tick-size"};
    }
    // The unit may still get finer and give the bar more ticks, so its shares cannot be fixed yet.
    // It waits with its file's index and its line, which a later message needs. ReadCsv counts its
    // volume as read already.
    if (!m_options.m_tickSize) {
      m_pending.Add({nLow, nHigh, dVolume,
                     static_cast<std::int32_t>(m_sources.size() - 1), side,
                     m_nLine});
      return std::nullopt;
    }
    const double dShare = dVolume / static_cast<double>(nTicks);
    // The 64-bit counter can step past a high of INT32_MAX, so the loop ends there too.
    for (std::int64_t p = nLow; p <= nHigh; ++p) {
      AddTick(static_cast<int>(p), dShare, side);
    }
    return std::nullopt;
  }
  std::int64_t nPrice = nClose;
  if (m_options.m_barPrice == BarPrice::kMid) {
    // Rounds half a tick down, below zero as well: low -3 and high -2 sum to -5 and give -3, where
    // plain division would give -2.
    nPrice = FloorDiv(static_cast<std::int64_t>(nHigh) + nLow, 2);
  } else if (m_options.m_barPrice == BarPrice::kTypical) {
    // Nearest tick of sum / 3; a third never falls halfway.
    const std::int64_t nSum = static_cast<std::int64_t>(nHigh) + nLow + nClose;
    // Adding half of the divisor before the floor rounds to the nearest tick. High 105, low 100
    // and close 103 sum to 308; (616 + 3) / 6 floors to 103, the nearest tick to 102.67.
    nPrice = FloorDiv(2 * nSum + 3, 6);
  }
  m_nRowPrice = static_cast<int>(nPrice);
  AddRange(static_cast<int>(nPrice), nHigh, nLow, dVolume, side);
  return std::nullopt;
}

// Reads one input from header to end. Faults in the header, lines over the limit and read errors
// always end it with a Failure; a bad row does so unless bad rows are to be skipped. Inputs may be
// read one after another, and the unit, the sides and the totals carry over.
void ProfileBuilder::ReadCsv(
    std::FILE *file, const std::string &name,
    const std::function<void(std::int64_t)> &progress) {
  LineReader reader(file, static_cast<std::size_t>(m_options.m_nMaxLineLength));
  // Comes before any row is read, because a waiting bar names its file by the index of the last
  // entry.
  m_sources.push_back(name);
  // A line too long ends the reading: skipping it would mean reading a
  // stream without line ends to its end.
  const auto failIfTooLong = [&]() {
    if (reader.TooLong()) {
      // The line that was too long has not been counted yet, hence the number plus one.
      throw Failure(kExitBadInput,
                    AtLocation(name, reader.LineNumber() + 1, 0,
                               fmt::format("line longer than {} bytes; "
                                           "raise the limit with "
                                           "--max-line-length",
                                           m_options.m_nMaxLineLength)));
    }
  };
  std::string_view line;
  std::vector<Field> fields;
  std::string unquoted; // the texts of fields with doubled quotes
  int nBadColumn = 0;

  bool bHeader = false;
  while (reader.Next(line)) {
    if (reader.LineNumber() == 1) {
      if (const char *kind = NonTextInputKind(line)) {
        throw Failure(kExitBadInput,
                      fmt::format("{}: is {}, not CSV text", name, kind));
      }
    }
    if (!IsBlank(line)) {
      bHeader = true;
      break;
    }
  }
  // Next also stops at a line that is too long, so this must be asked first, or such an input
  // would be reported as empty.
  failIfTooLong();
  if (!bHeader) {
    if (reader.Failed()) {
      throw Failure(kExitCannotOpen, fmt::format("{}: read error", name));
    }
    throw Failure(kExitBadInput,
                  fmt::format("{}: empty input: no header and no rows", name));
  }
  const std::int64_t nHeaderLine = reader.LineNumber();
  // Detection sees the header alone, and its answer then holds for every row of the file.
  const char cDelimiter =
      m_options.m_cDelimiter ? m_options.m_cDelimiter : DetectDelimiter(line);
  if (!SplitFields(line, cDelimiter, fields, unquoted, nBadColumn)) {
    throw Failure(kExitBadInput, AtLocation(name, nHeaderLine, nBadColumn,
                                            "unterminated quote in header"));
  }
  ColumnMap columns;
  FileColumns(fields, name, nHeaderLine, columns);
  m_bBarOpens = m_pRouter != nullptr && m_pRouter->ReadsBarOpens() &&
                columns.IsBars() && columns.m_nOpen >= 0;
  // Started before this file's rows, so that the volume of earlier inputs becomes unknown. Once
  // started, sides are kept for all later inputs too.
  if (columns.m_nSide >= 0) {
    StartSides();
  }
  // The tick rule compares trades of one file only.
  m_tickRule.Reset();
  m_sessionRules.clear();
  // The least number of fields a row must have. Shorter rows are refused before routing or AddRow
  // can index past their end.
  std::size_t nNeeded = static_cast<std::size_t>(columns.NeededFields());
  if (m_pRouter != nullptr) {
    if (auto why = m_pRouter->BeginFile(fields, name)) {
      throw Failure(kExitBadInput, *why);
    }
    m_pRouter->SetBarFile(columns.IsBars());
    nNeeded = std::max(nNeeded, m_pRouter->NeededFields());
  }
  // With a router that passes rows through, they still go to the builder's profile, and the
  // router's whole session is told of them.
  const bool bRouted = m_pRouter != nullptr && !m_pRouter->PassesThrough();

  std::int64_t nRowsHere = 0;
  const std::int64_t nSkippedBefore = m_nSkipped;
  int nUntilProgress = kProgressEvery;
  while (reader.Next(line)) {
    if (--nUntilProgress == 0) {
      nUntilProgress = kProgressEvery;
      progress(reader.BytesRead());
    }
    if (IsBlank(line)) {
      continue;
    }
    std::optional<RowError> error;
    if (!SplitFields(line, cDelimiter, fields, unquoted, nBadColumn)) {
      error = RowError{nBadColumn, "malformed quoted field"};
    } else if (fields.size() < nNeeded) {
      error = RowError{static_cast<int>(line.size()) + 1,
                       fmt::format("row has {} fields, the columns need {}",
                                   fields.size(), nNeeded)};
    } else {
      m_nLine = reader.LineNumber();
      SessionProfile *pSession = nullptr;
      // Set anew for each row, so a target left by a routed row cannot leak into the next.
      m_pTarget = &m_profile;
      if (bRouted) {
        TimeRouter::Routed routed = m_pRouter->Route(fields);
        if (routed.m_fate == TimeRouter::Fate::kDrop) {
          // A dropped row still counts as a row of the file, so a file whose rows are all dropped
          // is not reported as empty.
          ++nRowsHere; // outside the window, the hours or the symbol
          continue;
        }
        if (routed.m_fate == TimeRouter::Fate::kBad) {
          error = RowError{routed.m_nColumn, std::move(routed.m_why)};
        } else {
          pSession = routed.m_pProfile;
          m_pTarget = &pSession->m_profile;
        }
      } else if (m_pRouter != nullptr) {
        pSession = &m_pRouter->Whole();
      }
      if (!error) {
        // Each session compares its trades with its own earlier ones. The map makes a fresh rule
        // when a session's first row in this file arrives.
        m_pTickRule = bRouted ? &m_sessionRules[pSession] : &m_tickRule;
        // A row that passes through goes to the profile of every row, a
        // session too: its own sides take the row's side as well.
        m_pTargetSession = pSession;
        error = AddRow(fields, columns);
        m_pTickRule = &m_tickRule;
        m_pTargetSession = nullptr;
      }
      if (!error && pSession != nullptr) {
        // Told after AddRow has accepted the row, so a skipped row leaves no trace in the
        // session's volume or prices.
        m_pRouter->Took(*pSession, m_dRowVolume, m_nRowDecimals, m_nRowPrice,
                        m_nRowOpen, m_nRowClose, m_nRowHigh, m_nRowLow);
      }
    }
    if (!error) {
      ++nRowsHere;
      m_dVolumeRead += m_dRowVolume;
      m_nVolumeDecimals = std::max(m_nVolumeDecimals, m_nRowDecimals);
      continue;
    }
    const std::string message = AtLocation(name, reader.LineNumber(),
                                           error->m_nColumn, error->m_message);
    if (!m_options.m_bSkipBad) {
      throw Failure(kExitBadInput, message);
    }
    // Every skipped row is counted, but only the first ten messages are kept, across all inputs
    // together.
    ++m_nSkipped;
    if (m_skippedMessages.size() < kKeptMessages) {
      m_skippedMessages.push_back(message);
    }
  }
  // The loop also ends at an overlong line or a read error. Both are ruled out before the file may
  // be called empty.
  failIfTooLong();
  if (reader.Failed()) {
    throw Failure(kExitCannotOpen, fmt::format("{}: read error after line {}",
                                               name, reader.LineNumber()));
  }
  progress(reader.BytesRead());
  // A file whose rows were all skipped is not empty; rows skipped in an
  // earlier file do not make this one less so.
  if (nRowsHere == 0 && m_nSkipped == nSkippedBefore) {
    throw Failure(
        kExitBadInput,
        AtLocation(name, nHeaderLine, 0, "empty input: a header and no rows"));
  }
}

// Finds the lowest and highest tick held in any profile. Returns false and leaves both arguments
// untouched when there are no prices.
bool ProfileBuilder::PriceExtremes(int &nLowest, int &nHighest) const {
  bool bAny = false;
  const auto note = [&](CHostProfile &profile) {
    const CArray<CSession, CSession &> &levels = profile.Levels();
    for (int i = 0; i < levels.GetSize(); ++i) {
      const CSession &level = levels.GetAt(i);
      // The level's price is taken in as well, so the bounds cover it whatever its high and low
      // say.
      const int nLow = std::min(level.m_nLow, level.m_nPrice);
      const int nHigh = std::max(level.m_nHigh, level.m_nPrice);
      nLowest = bAny ? std::min(nLowest, nLow) : nLow;
      nHighest = bAny ? std::max(nHighest, nHigh) : nHigh;
      bAny = true;
    }
  };
  if (m_pRouter == nullptr) {
    note(m_profile);
  } else {
    // The builder's profile is the router's profile of everything.
    for (SessionProfile *pProfile : m_pRouter->Profiles().InOrder()) {
      note(pProfile->m_profile);
      // A session's open (a bar's open column) must fit a finer unit too.
      if (pProfile->m_bPriced) {
        for (int n : {pProfile->m_nOpen, pProfile->m_nClose}) {
          nLowest = bAny ? std::min(nLowest, n) : n;
          nHighest = bAny ? std::max(nHighest, n) : n;
          bAny = true;
        }
      }
    }
  }
  return bAny;
}

// Adds a whole input's levels, given in ticks of `unit`. All prices are tested before anything is
// stored, so false means that nothing was added and the input can be read again another way.
bool ProfileBuilder::AddReadLevels(
    const CArray<CSession, CSession &> &levels, const Decimal &unit,
    double dVolumeRead, int nVolumeDecimals, std::int64_t nSkipped,
    const std::vector<std::string> &skippedMessages, SideProfiles *pSides) {
  std::int64_t nRatio = 1;
  // With a given tick size the levels are already in its ticks and the ratio stays 1. An input
  // without levels still refines the unit if its own has decimals.
  if (!m_options.m_tickSize && (levels.GetSize() > 0 || unit.m_nScale > 0)) {
    const Decimal target = m_unit ? CommonUnit(*m_unit, unit) : unit;
    // The limit on the ratio keeps the products below within 64 bits: a 32-bit price times at most
    // 2^31 - 1. With levels in 0.1 and a common unit of 0.01 the ratio is 10, and 1005 becomes
    // 10050.
    if (!UnitRatio(unit, target, nRatio) || nRatio > INT32_MAX) {
      return false;
    }
    for (int i = 0; i < levels.GetSize(); ++i) {
      const CSession &level = levels.GetAt(i);
      for (std::int64_t n : {level.m_nPrice, level.m_nHigh, level.m_nLow}) {
        if (n * nRatio < INT32_MIN || n * nRatio > INT32_MAX) {
          return false;
        }
      }
    }
    if (!Refine(unit)) {
      return false;
    }
  }
  const auto addTo = [nRatio](CHostProfile &profile,
                              const CArray<CSession, CSession &> &from) {
    for (int i = 0; i < from.GetSize(); ++i) {
      const CSession &level = from.GetAt(i);
      profile.AddRange(static_cast<int>(level.m_nPrice * nRatio),
                       static_cast<int>(level.m_nHigh * nRatio),
                       static_cast<int>(level.m_nLow * nRatio),
                       level.m_dVolume);
    }
  };
  if (pSides != nullptr && m_pSides != nullptr) {
    // The volume read before is of no known side, as before a file's first
    // side column.
    StartSides();
  }
  // The profile of every row is the router's whole session: its own sides
  // take the levels' sides too, as they take a row's that passes through.
  SideProfiles *pWholeSides =
      m_bSides && m_pWhole != nullptr ? SessionSides(*m_pWhole) : nullptr;
  // The builder's sides and, where it has its own, those of the whole profile take the same
  // levels.
  for (SideProfiles *pTo : {m_bSides ? m_pSides : nullptr, pWholeSides}) {
    if (pTo == nullptr) {
      continue;
    }
    if (pSides != nullptr) {
      addTo(pTo->m_buying, pSides->m_buying.Levels());
      addTo(pTo->m_selling, pSides->m_selling.Levels());
      addTo(pTo->m_unknown, pSides->m_unknown.Levels());
    } else {
      // An input without sides, read once they are kept: its volume is
      // unknown, as the row reader adds it.
      addTo(pTo->m_unknown, levels);
    }
  }
  // Comes after StartSides, which copies the profile into the unknown side: levels added earlier
  // would be counted in the sides twice.
  addTo(m_profile, levels);
  m_dVolumeRead += dVolumeRead;
  m_nVolumeDecimals = std::max(m_nVolumeDecimals, nVolumeDecimals);
  if (m_pRouter != nullptr) {
    // The one profile of everything, as the router keeps it.
    SessionProfile &whole = m_pRouter->Whole();
    // The levels themselves are not added again here, because the builder's profile is the whole
    // session's profile.
    whole.m_dVolumeRead += dVolumeRead;
    whole.m_nVolumeDecimals =
        std::max(whole.m_nVolumeDecimals, nVolumeDecimals);
  }
  m_nSkipped += nSkipped;
  for (const std::string &message : skippedMessages) {
    if (m_skippedMessages.size() < kKeptMessages) {
      m_skippedMessages.push_back(message);
    }
  }
  return true;
}

// Adds bundles of levels, one per symbol and session, after those of earlier inputs. As in
// AddReadLevels, false means that nothing was added. The ratio is found and tested in the same
// way, but on each bundle's open, high, low and close.
bool ProfileBuilder::AddRoutedLevels(
    const std::vector<RoutedLevels> &routed, const Decimal &unit,
    double dVolumeRead, int nVolumeDecimals, std::int64_t nSkipped,
    const std::vector<std::string> &skippedMessages,
    const BarSpacing *pBarTimes, bool bBars) {
  if (m_pRouter == nullptr) {
    throw Failure(kExitInternal, "routed levels without a router");
  }
  std::int64_t nRatio = 1;
  if (!m_options.m_tickSize && (!routed.empty() || unit.m_nScale > 0)) {
    const Decimal target = m_unit ? CommonUnit(*m_unit, unit) : unit;
    if (!UnitRatio(unit, target, nRatio) || nRatio > INT32_MAX) {
      return false;
    }
    const auto fits = [&](std::int64_t n) {
      return n * nRatio >= INT32_MIN && n * nRatio <= INT32_MAX;
    };
    for (const RoutedLevels &one : routed) {
      // The high and the low bound every price of the levels.
      const SessionPrices &prices = one.m_prices;
      // A bundle without prices has nothing that could fail to fit.
      if (prices.m_bPriced &&
          !(fits(prices.m_nOpen) && fits(prices.m_nHigh) &&
            fits(prices.m_nLow) && fits(prices.m_nClose))) {
        return false;
      }
    }
    if (!Refine(unit)) {
      return false;
    }
  }
  // The cast loses nothing, as every price was tested against the 32-bit range above.
  const auto scaled = [&](int n) { return static_cast<int>(n * nRatio); };
  const auto addTo = [&](CHostProfile &profile, CHostProfile &from) {
    const CArray<CSession, CSession &> &list = from.Levels();
    for (int i = 0; i < list.GetSize(); ++i) {
      const CSession &level = list.GetAt(i);
      profile.AddRange(scaled(level.m_nPrice), scaled(level.m_nHigh),
                       scaled(level.m_nLow), level.m_dVolume);
    }
  };
  // The builder's sides take all bundles before the next loop adds any levels to a session.
  // StartSides may run here and copies the levels held so far as unknown, which must not include
  // this input's.
  for (const RoutedLevels &one : routed) {
    // The sides of every routed row, as ReadCsv keeps them; before another
    // session's go to the builder's, those are the whole profile's own.
    if (one.m_pSides != nullptr && m_pSides != nullptr) {
      StartSides();
    }
    if (m_bSides &&
        &m_pRouter->Profiles().At(one.m_symbol, one.m_session) != m_pWhole) {
      KeepWholeSides();
    }
    if (one.m_pSides != nullptr && m_pSides != nullptr) {
      addTo(m_pSides->m_buying, one.m_pSides->m_buying);
      addTo(m_pSides->m_selling, one.m_pSides->m_selling);
      addTo(m_pSides->m_unknown, one.m_pSides->m_unknown);
    } else if (m_bSides) {
      addTo(m_pSides->m_unknown, *one.m_pLevels);
    }
  }
  for (const RoutedLevels &one : routed) {
    SessionProfile &profile =
        m_pRouter->Profiles().At(one.m_symbol, one.m_session);
    // The session's sides, as ReadCsv adds each routed row's.
    if (SideProfiles *pOwn = m_bSides ? SessionSides(profile) : nullptr) {
      SideProfiles &sides = *pOwn;
      if (one.m_pSides != nullptr) {
        addTo(sides.m_buying, one.m_pSides->m_buying);
        addTo(sides.m_selling, one.m_pSides->m_selling);
        addTo(sides.m_unknown, one.m_pSides->m_unknown);
      } else {
        addTo(sides.m_unknown, *one.m_pLevels);
      }
    }
    const CArray<CSession, CSession &> &list = one.m_pLevels->Levels();
    for (int i = 0; i < list.GetSize(); ++i) {
      const CSession &level = list.GetAt(i);
      profile.m_profile.AddRange(scaled(level.m_nPrice), scaled(level.m_nHigh),
                                 scaled(level.m_nLow), level.m_dVolume);
    }
    profile.m_dVolumeRead += one.m_dVolumeRead;
    profile.m_nVolumeDecimals =
        std::max(profile.m_nVolumeDecimals, one.m_nVolumeDecimals);
    // The bundle's prices are scaled in a copy and then noted behind the session's, so bundles
    // must come in the order of their inputs.
    if (one.m_prices.m_bPriced) {
      SessionPrices prices = profile.Prices();
      SessionPrices later = one.m_prices;
      for (int *p : {&later.m_nOpen, &later.m_nHigh, &later.m_nLow,
                     &later.m_nClose}) {
        *p = scaled(*p);
      }
      prices.Note(later);
      profile.SetPrices(prices);
    }
    if (one.m_pPeriods != nullptr) {
      // Behind the periods of the inputs read before, in the same ticks.
      one.m_pPeriods->Scale(nRatio);
      // Made when the first bundle with periods arrives, from the session's start and the router's
      // period length.
      if (!profile.m_periods) {
        profile.m_periods = std::make_unique<SessionPeriods>(
            profile.m_session.m_nStart, m_pRouter->Options().m_nTpoPeriod);
      }
      profile.m_periods->Merge(*one.m_pPeriods);
    }
    // Steps, like the periods above, are rescaled inside the bundle itself, so a bundle can be
    // given to the builder just once.
    if (one.m_pSteps != nullptr) {
      one.m_pSteps->Scale(nRatio);
      profile.m_steps.Merge(*one.m_pSteps);
    }
  }
  if (pBarTimes != nullptr) {
    m_pRouter->AddBarTimes(bBars, *pBarTimes);
  }
  m_dVolumeRead += dVolumeRead;
  m_nVolumeDecimals = std::max(m_nVolumeDecimals, nVolumeDecimals);
  m_nSkipped += nSkipped;
  for (const std::string &message : skippedMessages) {
    if (m_skippedMessages.size() < kKeptMessages) {
      m_skippedMessages.push_back(message);
    }
  }
  return true;
}

// Tells whether the rows of a file with this header need routing. It begins the file in the router
// on the way, as ReadCsv does, and fails with the same message when the header does not suit.
bool ProfileBuilder::RoutesRowsOf(const std::vector<Field> &header,
                                  const std::string &name) {
  if (m_pRouter == nullptr) {
    return false;
  }
  if (auto why = m_pRouter->BeginFile(header, name)) {
    throw Failure(kExitBadInput, *why);
  }
  return !m_pRouter->PassesThrough();
}

// Spreads the waiting bars over their ticks. Call it after the last input, when the unit can no
// longer change. With a given tick size no bar waits and nothing happens.
void ProfileBuilder::FinishSpreading() {
  // The bars waited only in the builder's own profile (the router's whole
  // one, whose own sides they go to as well).
  m_pTarget = &m_profile;
  m_pTargetSession = m_pRouter != nullptr ? &m_pRouter->Whole() : nullptr;
  for (const PendingSpread::Bar &bar : m_pending.Bars()) {
    // Counted again because the unit may have become finer since the bar was read: a bar from 100
    // to 101 spans 2 ticks of 1 but 101 ticks of 0.01.
    const std::int64_t nTicks =
        static_cast<std::int64_t>(bar.m_nHigh) - bar.m_nLow + 1;
    if (nTicks > kMaxSpreadTicks) {
      const std::string message = AtLocation(
          m_sources[static_cast<std::size_t>(bar.m_nSource)], bar.m_nLine, 0,
          fmt::format("the bar spans {} ticks of the tick size {}, more than "
                      "the {} that --spread spreads a bar over; give "
                      "--tick-size",
                      nTicks, FormatDecimal(Unit()), kMaxSpreadTicks));
      if (!m_options.m_bSkipBad) {
        throw Failure(kExitBadInput, message);
      }
      ++m_nSkipped;
      // ReadCsv counted this volume when it accepted the row, so a bar skipped now has to give it
      // back.
      m_dVolumeRead -= bar.m_dVolume;
      if (m_skippedMessages.size() < kKeptMessages) {
        m_skippedMessages.push_back(message);
      }
      continue;
    }
    const double dShare = bar.m_dVolume / static_cast<double>(nTicks);
    for (std::int64_t p = bar.m_nLow; p <= bar.m_nHigh; ++p) {
      AddTick(static_cast<int>(p), dShare, bar.m_side);
    }
  }
  m_pTargetSession = nullptr;
  // Emptied so that a second call would not add the same bars again.
  m_pending.Clear();
}

// Adds a saved profile to the given session or, without one, to the builder's profile. With
// `pFlow` its sides and its volume read come from there; without it the volume is of unknown side.
// Unlike AddReadLevels it reports prices that do not fit by throwing.
void ProfileBuilder::AddSavedLevels(const CArray<CSession, CSession &> &levels,
                                    const Decimal &unit,
                                    const std::string &name,
                                    SessionProfile *pSession,
                                    const SavedFlow *pFlow) {
  CHostProfile &into = pSession != nullptr ? pSession->m_profile : m_profile;
  // Without a given tick size the unit becomes fine enough for the saved
  // one; either way the saved unit must be a whole number of ticks.
  std::int64_t nRatio = 0;
  if (!Refine(unit)) {
    throw Failure(kExitBadArchive,
                  fmt::format("{}: its tick size {} takes the prices read so "
                              "far out of range; give --tick-size",
                              name, FormatDecimal(unit)));
  }
  // Separates two failures for the sake of the message: here the saved unit is a multiple of the
  // tick size but too large a one, while the next test catches units that are no multiple.
  if (IsWholeMultiple(unit, Unit()) &&
      (!UnitRatio(unit, Unit(), nRatio) || nRatio > INT32_MAX)) {
    throw Failure(kExitBadArchive,
                  fmt::format("{}: its tick size {} is more than {} ticks of "
                              "the tick size {}: its prices do not fit",
                              name, Printable(FormatDecimal(unit)), INT32_MAX,
                              Printable(FormatDecimal(Unit()))));
  }
  // Also yields the ratio used below. A saved unit of 0.25 on ticks of 0.05 gives 5, so a saved
  // price of 401 (100.25) becomes 2005; on ticks of 0.1 it is refused.
  if (!UnitRatio(unit, Unit(), nRatio) || nRatio > INT32_MAX) {
    throw Failure(kExitBadArchive,
                  fmt::format("{}: its tick size {} is not a multiple of the "
                              "tick size {}",
                              name, FormatDecimal(unit),
                              FormatDecimal(Unit())));
  }
  // Adds one saved level, its prices made ticks of the unit, by `add`.
  const auto addLevel = [&](const CSession &level, int nLevel,
                            const auto &add) {
    const std::int64_t nPrice =
        static_cast<std::int64_t>(level.m_nPrice) * nRatio;
    const std::int64_t nHigh =
        static_cast<std::int64_t>(level.m_nHigh) * nRatio;
    const std::int64_t nLow = static_cast<std::int64_t>(level.m_nLow) * nRatio;
    for (std::int64_t n : {nPrice, nHigh, nLow}) {
      if (n < INT32_MIN || n > INT32_MAX) {
        throw Failure(kExitBadArchive,
                      fmt::format("{}: its prices do not fit the tick size {}",
                                  name, FormatDecimal(Unit())));
      }
    }
    // Saved volumes are checked as they come in: an infinite, NaN or negative one would spoil
    // every sum it enters. Zero is allowed.
    if (!std::isfinite(level.m_dVolume) || level.m_dVolume < 0) {
      throw Failure(kExitBadArchive,
                    fmt::format("{}: level {} has a bad volume", name, nLevel));
    }
    add(static_cast<int>(nPrice), static_cast<int>(nHigh),
        static_cast<int>(nLow), level.m_dVolume);
  };
  // The session's own sides, made before its levels come in: the volume it
  // held before them is unknown.
  SideProfiles *pSessionSides = nullptr;
  if (pFlow != nullptr) {
    StartSides();
    // StartSides does nothing if the builder was given no place for sides, hence the test. The
    // session's sides may be null for the whole profile, in which case the builder's serve for it.
    if (m_bSides && pSession != nullptr) {
      pSessionSides = SessionSides(*pSession);
    }
  }
  for (int i = 0; i < levels.GetSize(); ++i) {
    const CSession &level = levels.GetAt(i);
    addLevel(level, i + 1,
             [&](int nPrice, int nHigh, int nLow, double dVolume) {
               if (pFlow != nullptr) {
                 // Its sides follow.
                 into.AddRange(nPrice, nHigh, nLow, dVolume);
                 return;
               }
               // A saved profile of the plain levels only: with order flow
               // its volume is of no known side.
               m_pTarget = &into;
               m_pTargetSession = pSession;
               AddRange(nPrice, nHigh, nLow, dVolume, TradeSide::kUnknown);
               m_pTarget = &m_profile;
               m_pTargetSession = nullptr;
             });
    // Without order flow the levels are the sole source of the volume read. With it the saved
    // total is used below instead, so adding the levels' volumes too would count them twice.
    if (pFlow == nullptr) {
      m_dVolumeRead += level.m_dVolume;
      m_nVolumeDecimals =
          std::max(m_nVolumeDecimals, VolumeValueDecimals(level.m_dVolume));
    }
  }
  if (pFlow == nullptr) {
    return;
  }
  m_dVolumeRead += pFlow->m_dVolumeRead;
  m_nVolumeDecimals = std::max(m_nVolumeDecimals, pFlow->m_nVolumeDecimals);
  // When sides are not being kept, the saved ones are passed over; their volume is in the total
  // levels already.
  if (!m_bSides) {
    return;
  }
  for (const auto &[side, sideLevels] :
       {std::pair<TradeSide, const CArray<CSession, CSession &> &>{
            TradeSide::kBuy, pFlow->m_buying},
        {TradeSide::kSell, pFlow->m_selling},
        {TradeSide::kUnknown, pFlow->m_unknown}}) {
    CHostProfile &sideProfile = m_pSides->Of(side);
    CHostProfile *pOwnSide =
        pSessionSides != nullptr ? &pSessionSides->Of(side) : nullptr;
    // The same checks and scaling apply to each side's levels, numbered from 1 within their side.
    // They go into the builder's sides and, if it has any, the session's own, while the total
    // stays as the first loop left it.
    for (int i = 0; i < sideLevels.GetSize(); ++i) {
      addLevel(sideLevels.GetAt(i), i + 1,
               [&](int nPrice, int nHigh, int nLow, double dVolume) {
                 sideProfile.AddRange(nPrice, nHigh, nLow, dVolume);
                 if (pOwnSide != nullptr) {
                   pOwnSide->AddRange(nPrice, nHigh, nLow, dVolume);
                 }
               });
    }
  }
}

} // namespace cli
} // namespace volprofile
