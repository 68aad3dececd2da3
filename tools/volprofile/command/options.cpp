// The option table.
#include "command_line.h"

#include "decimal.h"
#include "failure.h"
#include "help_text.h"
#include "message_output.h"
#include "option_groups.h"
#include "option_suggestion.h"
#include "quoted_text.h"
#include "thread_limit.h"
#include "version_text.h"

#include <volprofile/volprofile.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace volprofile {
namespace cli {

namespace {

// Binds each option to a field of `options`, which CLI11 fills while parsing. The table keeps
// references to those fields, so `options` must outlive `app`. The field's value at this moment is
// also what capture_default_str shows as the default, so defaults have to be in place before the
// call.
void DeclareOptions(CLI::App &app, Options &options) {
  // Inputs and columns.
  app.add_option("files", options.m_inputs,
                 "CSV files of ticks (price, volume) or bars (price or close, "
                 "high, low, volume); - reads standard input. Several files "
                 "make one composite profile.")
      ->type_name("FILE")
      ->group(kInputGroup);
  // One file per --load, so that a CSV file after it stays an input.
  app.add_option("--load", options.m_loads,
                 "Add a profile saved with --save, with the order flow it "
                 "was saved with (repeatable)")
      ->allow_extra_args(false)
      ->type_name("FILE")
      ->group(kInputGroup);
  app.add_option("--delimiter", options.m_delimiter,
                 "Field delimiter; \"tab\" for a tab (default: detected from "
                 "the header)")
      ->type_name("CHAR")
      ->group(kInputGroup);
  // The default here is a choice among several headers, so the help text spells it out; the
  // columns with one default name give it to default_str instead.
  app.add_option("--price-column", options.m_columns.m_price,
                 "Header of the price column (default: price, last or close)")
      ->type_name("NAME")
      ->group(kInputGroup);
  app.add_option("--volume-column", options.m_columns.m_volume,
                 "Header of the volume column (default: volume, size, qty, "
                 "quantity or amount)")
      ->type_name("NAME")
      ->group(kInputGroup);
  // default_str sets only the default that the help shows and writes nothing to m_high. The name
  // here has to stay the same as the one used when the option is not given.
  app.add_option("--high-column", options.m_columns.m_high,
                 "Header of the bars' high column")
      ->type_name("NAME")
      ->default_str("high")
      ->group(kInputGroup);
  app.add_option("--low-column", options.m_columns.m_low,
                 "Header of the bars' low column")
      ->type_name("NAME")
      ->default_str("low")
      ->group(kInputGroup);
  app.add_option("--open-column", options.m_columns.m_open,
                 "Header of the bars' open column, for --classify bar")
      ->type_name("NAME")
      ->default_str("open")
      ->group(kInputGroup);
  // The buyer-maker flag reads the other way round from a side: true means the buyer's order was
  // resting in the book, so the seller was the aggressor and the trade counts as a sell.
  app.add_option("--side-column", options.m_columns.m_side,
                 "Header of the column that says which side was aggressive "
                 "(default: side, aggressor, aggressor_side or taker_side; "
                 "is_buyer_maker, buyer_maker or isBuyerMaker for a "
                 "buyer-maker flag). A buy: B, buy, ask, 1; a sell: S, sell, "
                 "bid, -1; unknown: N or empty; in a buyer-maker column true "
                 "or 1 is a sell, false or 0 a buy. Any other value is a bad "
                 "row")
      ->type_name("NAME")
      ->group(kInputGroup);

  // Prices and rows.
  app.add_option("--tick-size", options.m_tickSize,
                 "Price of one tick, as a decimal (default: the finest "
                 "decimal step among the prices and the units of loaded "
                 "profiles)")
      ->type_name("DECIMAL")
      ->group(kPriceGroup);
  app.add_flag("--round", options.m_bRound,
               "Round prices off the tick grid to the nearest tick instead "
               "of refusing them")
      ->group(kPriceGroup);
  // CLI::Range includes both ends, so 0 and negative numbers end the parse with a usage error and
  // cannot reach LayOutRows from the command line.
  app.add_option("--ticks-per-row", options.m_nTicksPerRow,
                 "Rows of this many ticks each (default: the smallest of 1, "
                 "2, 5, 10, 20, 50, ... ticks that gives at most 100 rows)")
      ->check(CLI::Range(1, INT_MAX))
      ->group(kPriceGroup);
  // Goes to LayOutRows together with --ticks-per-row and --fold; the upper end is the library's
  // own limit on the rows of a grid.
  app.add_option("--rows", options.m_nRows,
                 "At most this many rows of equal height: the smallest row "
                 "height that covers the prices in so many")
      ->check(CLI::Range(1, volprofile::kMaxGridRows))
      ->group(kPriceGroup);
  app.add_flag("--common-rows", options.m_bCommonRows,
               "Per session: lay every session of a symbol on one row "
               "height, found over all of their prices, so that they compare "
               "row for row (default: each session its own height, as "
               "--rows or the default rule gives it)")
      ->group(kPriceGroup);
  // A fold needs at least 2 levels; 1 << 30 is the largest power of two that a 32-bit int holds.
  app.add_option("--fold", options.m_nFold,
                 "Fold the profile to this many levels with the library's "
                 "adaptive shrink: rows of unequal height that keep the busy "
                 "parts' detail (of the rows of --ticks-per-row, if given)")
      ->check(CLI::Range(2, 1 << 30))
      ->group(kPriceGroup);
  // capture_default_str reads m_dShare now, so the default in the help follows the field's initial
  // value without being repeated here.
  app.add_option("--value-area", options.m_dShare,
                 "Share of the volume in the value area, in percent (above 0, "
                 "at most 100)")
      ->capture_default_str()
      ->type_name("PERCENT")
      ->group(kPriceGroup);
  app.add_flag("--two-row-steps", options.m_bTwoRows,
               "Grow the value area by comparing two rows on each side")
      ->group(kPriceGroup);
  // CLI::IsMember does two jobs: it refuses any other word during the parse, and OptionChoices
  // reads the list back from it to show {above,both}. A new choice therefore has to be added to
  // this list, and to the code that interprets the field.
  app.add_option("--value-area-tie", options.m_valueAreaTie,
                 "When the rows above and below hold the same volume: above "
                 "takes the side above alone (default), "
                 "both takes both in one step")
      ->check(CLI::IsMember({"above", "both"}))
      ->group(kPriceGroup);
  app.add_option("--bar-price", options.m_barPrice,
                 "Price a bar is stored at: close, typical (high+low+close)/3 "
                 "or mid (high+low)/2")
      ->capture_default_str()
      ->check(CLI::IsMember({"close", "typical", "mid"}))
      ->group(kPriceGroup);
  app.add_flag("--spread", options.m_bSpread,
               "Spread each bar's volume evenly over every tick of its range")
      ->group(kPriceGroup);

  // Order flow and nodes.
  app.add_flag("--signed-size", options.m_bSignedSize,
               "The volume's sign says the side: negative for a sell, "
               "positive for a buy, 0 unknown (a side column is then not "
               "read)")
      ->group(kOrderFlowGroup);
  app.add_option("--classify", options.m_classify,
                 "Give trades of files without a side column a side: tick "
                 "(the tick rule: above the previous trade's price a buy, "
                 "below a sell, at the same price the previous side) or bar "
                 "(bars closing above their open are buying, below selling; "
                 "needs an open column)")
      ->check(CLI::IsMember({"tick", "bar"}))
      ->group(kOrderFlowGroup);
  // With a ratio of 3, 90 bought against 30 sold is an imbalance and 89 is not, as the comparison
  // is "at least".
  app.add_option("--imbalance-ratio", options.m_dImbalanceRatio,
                 "A row's side is an imbalance when it is at least this many "
                 "times the other (above 1)")
      ->capture_default_str()
      ->type_name("RATIO")
      ->group(kOrderFlowGroup);
  app.add_option("--imbalance-compare", options.m_imbalanceCompare,
                 "What a row's side is compared with: diagonal (its buying "
                 "with the selling of the row below, its selling with the "
                 "buying of the row above) or horizontal (its own other side)")
      ->capture_default_str()
      ->check(CLI::IsMember({"diagonal", "horizontal"}))
      ->group(kOrderFlowGroup);
  app.add_option("--imbalance-min-volume", options.m_dImbalanceMinVolume,
                 "The least volume of the side that outweighs the other")
      ->capture_default_str()
      ->type_name("VOLUME")
      ->group(kOrderFlowGroup);
  // With a ratio of 3 and nothing on the opposite side, a side of 2 is no imbalance under skip or
  // one (2 is less than 3 times 1), but is one under any. A side of 3 is one under both one and
  // any.
  app.add_option("--imbalance-zero", options.m_imbalanceZero,
                 "A side against an opposite side of no volume: skip (no "
                 "imbalance), one (the 0 "
                 "compared as 1) or any (any positive side is one)")
      ->capture_default_str()
      ->check(CLI::IsMember({"skip", "one", "any"}))
      ->group(kOrderFlowGroup);
  // MakeReportInput also turns the marks on whenever there is an order flow grid, so the flag
  // makes a difference there only for a profile without sides.
  app.add_flag("--nodes", options.m_bNodes,
               "Mark the high- and low-volume nodes in the table, the CSV and "
               "the SVG (they are always in the JSON; marked by default with "
               "order flow)")
      ->group(kOrderFlowGroup);
  app.add_option("--node-smoothing", options.m_nNodeSmoothing,
                 "Rows of the moving average the profile is smoothed with "
                 "before its nodes are found (odd, 1 to 99)")
      ->capture_default_str()
      ->group(kOrderFlowGroup);
  // Measured against the busiest row: if the point of control holds 2000, 5 percent asks a node to
  // stand out by 100.
  app.add_option("--node-prominence", options.m_dNodeProminence,
                 "How far a node must stand out from the troughs (or peaks) "
                 "on both sides, in percent of the point of control's volume")
      ->capture_default_str()
      ->type_name("PERCENT")
      ->group(kOrderFlowGroup);

  // The time options live in a table of their own but bind to m_time of the same Options, so they
  // too need it to outlive `app`.
  DeclareTimeOptions(app, options.m_time);

  // TPO.
  app.add_option("--period", options.m_period,
                 "Length of a TPO period (--profile tpo), as 30m, 1h or 90s; "
                 "periods are laid from each session's start and lettered "
                 "A-Z, a-z, then A2, B2, ...")
      ->type_name("LENGTH")
      ->default_str("30m")
      ->group(kTpoGroup);
  // With periods of 30m, 1h is 2 periods and 90m is 3, while 45m would not be a whole number of
  // them. As with --period, default_str is only the text shown.
  app.add_option("--initial-balance", options.m_initialBalance,
                 "The TPO initial balance: a length of time from the "
                 "session's start, as 1h or 90m (a whole number of periods), "
                 "or a count of periods, as 2")
      ->type_name("LENGTH")
      ->default_str("1h")
      ->group(kTpoGroup);

  // Outputs.
  app.add_option("--profile", options.m_profile,
                 "What the table and the SVG draw: volume, delta (buying "
                 "minus selling), bidask (selling and buying back to back) "
                 "or tpo (a letter per period at each price it traded; needs "
                 "a time column); delta and bidask need sides")
      ->capture_default_str()
      ->check(CLI::IsMember({"volume", "delta", "bidask", "tpo"}))
      ->group(kOutputGroup);
  app.add_option("--format", options.m_format,
                 "Output: table (for people), csv or json")
      ->capture_default_str()
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->group(kOutputGroup);
  // AddOutputs treats "-" like no -o at all: both mean standard output.
  app.add_option("-o,--output", options.m_output,
                 "Write the output to this file instead of standard output")
      ->type_name("FILE")
      ->group(kOutputGroup);
  app.add_option("--svg", options.m_svg, "Draw the profile into this SVG file")
      ->type_name("FILE")
      ->group(kOutputGroup);
  // AddOutputs builds the page from the same JSON that --format json writes, so a change to that
  // document also reaches the page.
  app.add_option("--html", options.m_html,
                 "Write a page to explore the profile in a browser: one "
                 "self-contained HTML file that fetches nothing")
      ->type_name("FILE")
      ->group(kOutputGroup);
  // ReadBuildAndWrite takes the levels before LayOutRows, so the row options do not change what is
  // saved and a loaded profile can be given other rows. There the sides go into the file only when
  // the run is not split into sessions; a merge of sessions is saved without them.
  app.add_option("--save", options.m_save,
                 "Save the merged profile (before its rows are laid out) for "
                 "--load")
      ->type_name("FILE")
      ->group(kOutputGroup);
  // The table is coloured only when it goes to a terminal and NO_COLOR is unset or empty; the SVG
  // is drawn whatever standard output is.
  app.add_option("--palette", options.m_palette,
                 "Colours of buying and selling in the SVG and on a terminal "
                 "(blue-orange for colour-blind eyes)")
      ->capture_default_str()
      ->check(CLI::IsMember({"green-red", "blue-orange"}))
      ->group(kOutputGroup);
  // The same bounds as in TerminalWidth, which clamps a detected width where this check refuses
  // one. AddOutputs takes a value above 0 as given, and none below 20 passes here, so 0 is free to
  // mean "use the terminal's".
  app.add_option("--width", options.m_nWidth,
                 "Width of the table in columns (default: the terminal's)")
      ->check(CLI::Range(20, 1000))
      ->type_name("COLUMNS")
      ->group(kOutputGroup);

  // Reading and limits.
  app.add_flag("--skip-bad", options.m_bSkipBad,
               "Skip bad rows and report how many were skipped")
      ->group(kReadingGroup);
  // CLI::Range takes both ends as one type, so the 1 is spelled as std::int64_t to match the
  // limit; a plain 1 would not compile.
  app.add_option("--max-line-length", options.m_nMaxLineLength,
                 "Longest CSV line read, in bytes; a longer one is bad input")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, kMaxLineLengthLimit))
      ->type_name("BYTES")
      ->group(kReadingGroup);
  // The long name is the one NearestOptions can suggest; -j is matched only as typed.
  app.add_option("-j,--threads", options.m_nThreads,
                 "Threads that parse the rows (default: one per CPU the "
                 "process may run on); the "
                 "profile is the same for every number")
      ->check(CLI::Range(1, kMaxThreads))
      ->group(kReadingGroup);
}

} // namespace

// Builds the table without parsing anything, so it can also be read just for its options. The
// returned app refers to `options` and must not be used after it is gone.
std::unique_ptr<CLI::App> MakeOptionTable(Options &options) {
  auto app = std::make_unique<CLI::App>(kCommandSummary, "volprofile");
  app->formatter(std::make_shared<HelpFormatter>());
  // CLI11 calls this from App::exit to word an error, which is how the suggestions get into the
  // text that ParseCommandLine prints.
  app->failure_message(ParseFailureMessage);
  // CLI11 adds the help flag in the App constructor, so it exists already and only needs its
  // group. Left in CLI11's default group, it would be in none of kOptionGroups.
  app->get_help_ptr()->group(kHelpGroup);
  // VersionText is handed over as a function and runs only when --version is met, so other runs do
  // not pay for it.
  app->set_version_flag("--version", VersionText,
                        "Print the versions of the command and the library, "
                        "and what they read compressed and Parquet input and "
                        "time zones with")
      ->group(kHelpGroup);
  DeclareOptions(*app, options);
  return app;
}

// Returns nothing when the run should go on with the filled `options`, and otherwise the status to
// exit with, kExitOk after --help or --version included.
std::optional<int> ParseCommandLine(int argc, const char *const *argv,
                                    Options &options) {
  // The table lives only for this call; the parsed values stay behind in `options`.
  const std::unique_ptr<CLI::App> app = MakeOptionTable(options);
  try {
    // CLI11 reports --help and --version as exceptions too, derived from ParseError with a status
    // of 0, so the handler below serves them as well as real errors.
    app->parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // Its messages quote what was typed: they reach standard error through
    // PrintMessage, escaped.
    std::ostringstream errors;
    // exit writes help and version text to the first stream and error messages to the second, and
    // returns the error's own code.
    const int nStatus = app->exit(e, std::cout, errors);
    PrintMessage(errors.str());
    // --help and --version print on std::cout: a failed write fails them.
    if (nStatus == 0 && !std::cout.flush()) {
      // The flush before this forces buffered text out, so a full disk or a closed pipe shows up
      // here and not after the status has been decided.
      PrintMessage("volprofile: standard output: cannot write\n");
      return kExitCannotWrite;
    }
    // CLI11 has a different code for each kind of parse error; all of them become the one usage
    // status.
    return nStatus == 0 ? kExitOk : kExitUsage;
  }
  return std::nullopt;
}

} // namespace cli
} // namespace volprofile
