// The checks that turn a run's settings into build options.
#include "options.h"

#include "decimal.h"
#include "quoted_text.h"

#include <volprofile/volprofile.h>

#include <fmt/format.h>

#include <cmath>
#include <map>

namespace volprofile {
namespace cli {

namespace {

// The delimiter option as a character; 0 for none given.
std::optional<std::string> DelimiterOption(const std::string &text,
                                           char &cDelimiter) {
  // Set before any return, so that the caller has a defined value even when the text is refused.
  cDelimiter = 0;
  if (text.empty()) {
    return std::nullopt;
  }
  // The second form is a backslash and the letter t, two characters, as a shell passes them on.
  if (text == "tab" || text == "\\t") {
    cDelimiter = '\t';
    return std::nullopt;
  }
  // The size is in bytes, so a character that takes several in UTF-8 is refused too. A quote or a
  // line end already has a meaning in CSV and cannot separate fields as well.
  if (text.size() != 1 || text[0] == '"' || text[0] == '\n' ||
      text[0] == '\r') {
    return fmt::format("--delimiter: {} is not a single character "
                       "(or \"tab\")",
                       Quoted(text));
  }
  cDelimiter = text[0];
  return std::nullopt;
}

} // namespace

// One of these is enough: a source of sides (a column, signed sizes, a classification) or a
// profile drawn from them.
bool Options::AsksForOrderFlow() const {
  return !m_columns.m_side.empty() || m_bSignedSize || !m_classify.empty() ||
         m_profile == "delta" || m_profile == "bidask";
}

bool Options::AsksForNodes() const {
  // The numbers repeat the defaults of the Options fields and must change with them. Changing
  // either setting asks for nodes without --nodes; giving its default value does not.
  return m_bNodes || m_nNodeSmoothing != 3 || m_dNodeProminence != 10.0;
}

ValueAreaStep Options::AreaStep() const {
  return m_bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow;
}

ValueAreaTie Options::AreaTie() const {
  // Any word but "both" counts as "above" here; MakeBuildOptions is what refuses the others.
  return m_valueAreaTie == "both" ? ValueAreaTie::kBothSides
                                  : ValueAreaTie::kAbove;
}

std::optional<std::string> MakeBuildOptions(const Options &options,
                                            BuildOptions &build) {
  // Starts from the defaults, so nothing of an earlier call remains. A refusal further down leaves
  // `build` partly filled: use it only when no reason is returned.
  build = BuildOptions();
  if (options.m_inputs.empty() && options.m_loads.empty()) {
    return "nothing to read: give CSV files (or - for standard input) or "
           "--load a saved profile";
  }
  // When empty, build.m_tickSize stays unset, and ReaderOf picks the reader for spread bars
  // accordingly.
  if (!options.m_tickSize.empty()) {
    Decimal tick;
    const DecimalText read = ReadDecimal(options.m_tickSize, tick);
    // Told apart from the refusal below, since such text can be a proper number that is only too
    // long to hold.
    if (read == DecimalText::kTooManyDigits) {
      return fmt::format("--tick-size: {} is out of range: more than {} "
                         "significant digits",
                         Quoted(options.m_tickSize), kMaxDecimalDigits);
    }
    if (read != DecimalText::kRead || tick.m_nMantissa <= 0) {
      return fmt::format("--tick-size: {} is not a positive decimal "
                         "number",
                         Quoted(options.m_tickSize));
    }
    build.m_tickSize = tick;
  }
  if (options.m_nRows > 0 && options.m_nTicksPerRow > 0) {
    return "--rows and --ticks-per-row both set the row height: give one";
  }
  if (options.m_nRows > 0 && options.m_nFold > 0) {
    return "--rows and --fold both set the number of rows: give one";
  }
  if (options.m_bCommonRows && options.m_nFold > 0) {
    return "--common-rows and --fold: folded rows are of unequal height, "
           "each session's own; give one";
  }
  // Written as a negated range so that NaN, which fails every comparison, is refused. 0 is refused
  // and 100 accepted.
  if (!(options.m_dShare > 0 && options.m_dShare <= 100)) {
    return "--value-area: the share must be above 0 and at most 100";
  }
  if (options.m_valueAreaTie != "above" && options.m_valueAreaTie != "both") {
    return fmt::format("--value-area-tie: {} is not above or both",
                       Quoted(options.m_valueAreaTie));
  }
  static const std::map<std::string, BarPrice> kBarPrices = {
      {"close", BarPrice::kClose},
      {"typical", BarPrice::kTypical},
      {"mid", BarPrice::kMid}};
  const auto barPrice = kBarPrices.find(options.m_barPrice);
  if (barPrice == kBarPrices.end()) {
    return fmt::format("--bar-price: {} is not close, typical or mid",
                       Quoted(options.m_barPrice));
  }
  build.m_barPrice = barPrice->second;
  build.m_bRound = options.m_bRound;
  build.m_bSpread = options.m_bSpread;
  build.m_bSkipBad = options.m_bSkipBad;
  build.m_nMaxLineLength = options.m_nMaxLineLength;
  build.m_columns = options.m_columns;
  // AsksForNodes is also true for a changed smoothing or prominence, so --fold with
  // --node-smoothing 5 is refused even without --nodes.
  if (options.m_nFold > 0 && (options.AsksForOrderFlow() ||
                              options.AsksForNodes())) {
    return "--fold makes rows of unequal height, which show no order flow or "
           "volume nodes: use --rows or --ticks-per-row";
  }
  if (options.m_bSignedSize && !options.m_columns.m_side.empty()) {
    return "--signed-size and --side-column both say the side: give one";
  }
  // Exactly 1 is refused. NaN fails the comparison; infinity passes it and is caught by isfinite.
  if (!(options.m_dImbalanceRatio > 1) ||
      !std::isfinite(options.m_dImbalanceRatio)) {
    return "--imbalance-ratio: the ratio must be above 1";
  }
  if (!(options.m_dImbalanceMinVolume >= 0) ||
      !std::isfinite(options.m_dImbalanceMinVolume)) {
    return "--imbalance-min-volume: the volume must be 0 or more";
  }
  // An odd count has a middle row with equally many on both sides: 3 is one above and one below.
  // Negative odd numbers need the first test, as -3 % 2 is -1, not 0.
  if (options.m_nNodeSmoothing < 1 ||
      options.m_nNodeSmoothing > kMaxSmoothingRows ||
      options.m_nNodeSmoothing % 2 == 0) {
    return fmt::format("--node-smoothing: the rows must be odd, 1 to {}",
                       kMaxSmoothingRows);
  }
  if (!(options.m_dNodeProminence >= 0 && options.m_dNodeProminence <= 100)) {
    return "--node-prominence: the share must be 0 to 100";
  }
  // Folded rows show no order flow, and the options that ask for it were refused with --fold
  // above, so no side column is looked for then.
  build.m_sides.m_bFindColumn = options.m_nFold == 0;
  build.m_sides.m_bSignedSize = options.m_bSignedSize;
  build.m_sides.m_classify = options.m_classify == "tick"
                                 ? SideClassification::kTick
                             : options.m_classify == "bar"
                                 ? SideClassification::kBar
                                 : SideClassification::kNone;
  // The last check: its reason, if any, is the result. A delimiter of 0 leaves it to be detected
  // from the header.
  return DelimiterOption(options.m_delimiter, build.m_cDelimiter);
}

} // namespace cli
} // namespace volprofile
