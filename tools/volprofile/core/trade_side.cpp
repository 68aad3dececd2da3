// Reading the side of a trade from a side column or a signed size.
#include "trade_side.h"

#include "volume.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace volprofile {
namespace cli {

namespace {

// Only `text` is lowered, so `lower` must already be in lower case, as the tables' entries are.
// The sizes are compared first because std::equal takes no end for the second range and would
// otherwise read past a shorter `lower`.
bool EqualIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) {
                      // std::tolower is undefined for negative values other than EOF, which a
                      // plain char above 0x7F can be, so the cast has to come first.
                      return std::tolower(static_cast<unsigned char>(a)) == b;
                    });
}

template <std::size_t N>
const SideSpelling *FindSpelling(const SideSpelling (&table)[N],
                                 std::string_view text) {
  // The result points into the table itself, so it stays valid as long as the table does.
  const auto it = std::find_if(std::begin(table), std::end(table),
                               [text](const SideSpelling &s) {
                                 return EqualIgnoringCase(text, s.m_text);
                               });
  return it == std::end(table) ? nullptr : it;
}

} // namespace

std::optional<SideColumnKind> SideColumnKindOf(std::string_view header) {
  for (const SideColumnName &name : kSideColumnNames) {
    if (EqualIgnoringCase(header, name.m_name)) {
      return name.m_kind;
    }
  }
  return std::nullopt;
}

const char *ParseTradeSide(std::string_view text, SideColumnKind kind,
                           TradeSide &side) {
  // The one-letter spellings of a side column, the commonest by far, without
  // the search of the table (the same answers as the table gives).
  if (kind == SideColumnKind::kSide && text.size() == 1) {
    switch (text[0]) {
    case 'B':
    case 'b':
    case '1':
      side = TradeSide::kBuy;
      return nullptr;
    case 'S':
    case 's':
      side = TradeSide::kSell;
      return nullptr;
    case 'N':
    case 'n':
      side = TradeSide::kUnknown;
      return nullptr;
    // Any other single character, such as "0" or "x", goes on to the table search below and gets
    // its refusal there.
    default:
      break;
    }
  }
  // Settled before the side table is tried, since "1" is a sell here and a buy there.
  if (kind == SideColumnKind::kBuyerMaker) {
    if (const SideSpelling *spelling =
            FindSpelling(kBuyerMakerSpellings, text)) {
      side = spelling->m_side;
      return nullptr;
    }
    return "is not a buyer-maker flag (true or 1: a sell, false or 0: a buy, "
           "N or empty: unknown)";
  }
  if (const SideSpelling *spelling = FindSpelling(kSideSpellings, text)) {
    side = spelling->m_side;
    return nullptr;
  }
  // Neither word is in the side table, so this only picks a more helpful reason; `side` stays
  // untouched.
  if (EqualIgnoringCase(text, "true") || EqualIgnoringCase(text, "false")) {
    return "is a flag, which does not say the side in a side column (name a "
           "buyer-maker column for true and false)";
  }
  return "is not a side (B, buy, ask or 1: a buy; S, sell, bid or -1: a sell; "
         "N or empty: unknown)";
}

const char *ParseSignedSize(std::string_view text, double &dVolume,
                            TradeSide &side) {
  // The sign is noted and taken off because ParseVolume refuses negative numbers: "-2.5" is read
  // as 2.5 and becomes a sell. A lone "-" leaves nothing and is refused as empty.
  const bool bNegative = !text.empty() && text.front() == '-';
  if (bNegative) {
    text.remove_prefix(1);
    // ParseVolume takes a '+' of its own: "-+5" and "--5" are no sizes.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      return "is not a number";
    }
  }
  double dSize = 0;
  if (const char *why = ParseVolume(text, dSize)) {
    return why;
  }
  dVolume = dSize;
  // Zero is tested before the sign, so "-0" is unknown and not a sell.
  side = dSize == 0  ? TradeSide::kUnknown
         : bNegative ? TradeSide::kSell
                     : TradeSide::kBuy;
  return nullptr;
}

} // namespace cli
} // namespace volprofile
