#ifndef VOLPROFILE_TOOLS_CORE_TRADE_SIDE_H
#define VOLPROFILE_TOOLS_CORE_TRADE_SIDE_H

#include <optional>
#include <string_view>

namespace volprofile {
namespace cli {

// The side that was aggressive in a trade: a buy lifted the offer, a sell hit
// the bid. Unknown volume is kept in the total and shown apart.
// The values index per-side arrays and take part in branch-free updates:
// they stay 0, 1 and 2.
enum class TradeSide { kUnknown = 0, kBuy = 1, kSell = 2 };

// What a side column's values say. The same word means different things in
// the two: "1" is a buy in a side column and a sell (the buyer rested) in a
// buyer-maker column, so a field is read by its column's kind.
enum class SideColumnKind {
  kSide,      // which side was aggressive: B/S, buy/sell, bid/ask, 1/-1
  kBuyerMaker // whether the buyer's order was resting: true means a sell
};

// A header name that makes a column the side column without an option.
struct SideColumnName {
  const char *m_name; // lower case; headers match without regard to case
  SideColumnKind m_kind;
};

// The header names looked for: side, aggressor, aggressor_side, taker_side
// (side kind); is_buyer_maker, buyer_maker, isbuyermaker (buyer-maker kind:
// "isBuyerMaker" as exchanges spell the flag).
inline constexpr SideColumnName kSideColumnNames[] = {
    {"side", SideColumnKind::kSide},
    {"aggressor", SideColumnKind::kSide},
    {"aggressor_side", SideColumnKind::kSide},
    {"taker_side", SideColumnKind::kSide},
    {"is_buyer_maker", SideColumnKind::kBuyerMaker},
    {"buyer_maker", SideColumnKind::kBuyerMaker},
    {"isbuyermaker", SideColumnKind::kBuyerMaker},
};

// The kind of the side column a header names, or nothing when it names none.
std::optional<SideColumnKind> SideColumnKindOf(std::string_view header);

// A spelling of a side and what it says.
struct SideSpelling {
  const char *m_text; // lower case; fields match without regard to case
  TradeSide m_side;
};

// The spellings of a side column. A trade at the bid was a seller hitting
// it, a trade at the ask a buyer lifting it. "n" and the empty field say
// neither side. "true" and "false" are not here: in a side column they do
// not say which side they mean.
inline constexpr SideSpelling kSideSpellings[] = {
    {"b", TradeSide::kBuy},     {"s", TradeSide::kSell},
    {"buy", TradeSide::kBuy},   {"sell", TradeSide::kSell},
    {"ask", TradeSide::kBuy},   {"bid", TradeSide::kSell},
    {"1", TradeSide::kBuy},     {"-1", TradeSide::kSell},
    {"n", TradeSide::kUnknown}, {"", TradeSide::kUnknown},
};

// The spellings of a buyer-maker flag: the buyer's order rested, so the
// seller was the aggressor (a sell), or it did not (a buy).
inline constexpr SideSpelling kBuyerMakerSpellings[] = {
    {"true", TradeSide::kSell}, {"false", TradeSide::kBuy},
    {"1", TradeSide::kSell},    {"0", TradeSide::kBuy},
    {"n", TradeSide::kUnknown}, {"", TradeSide::kUnknown},
};

// Reads a side field of a column of the given kind, by its table, without
// regard to case (the field as the CSV reader gives it: trimmed, unquoted).
// Returns the reason a spelling not in the table is not a side, to follow
// the field in a message ("side \"x\" is not ..."), or nullptr with side set.
const char *ParseTradeSide(std::string_view text, SideColumnKind kind,
                           TradeSide &side);

// Reads a signed size, whose sign says the side: a volume as ParseVolume
// reads it with an optional '-' in front, negative for a sell and positive
// for a buy; a size of 0 (or -0) trades nothing and is of no side (unknown).
// Returns the reason it is not one, or nullptr with dVolume (the size
// without its sign) and side set.
const char *ParseSignedSize(std::string_view text, double &dVolume,
                            TradeSide &side);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_CORE_TRADE_SIDE_H
