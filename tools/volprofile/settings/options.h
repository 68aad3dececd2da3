#ifndef VOLPROFILE_TOOLS_SETTINGS_OPTIONS_H
#define VOLPROFILE_TOOLS_SETTINGS_OPTIONS_H

#include "columns.h"
#include "profile_builder.h"
#include "time_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volprofile {
namespace cli {

// The settings of a run as given (on the command line or as the Python
// module's keywords), before they are checked.
struct Options {
  std::vector<std::string> m_inputs; // CSV files; "-" is standard input
  std::vector<std::string> m_loads;  // saved profiles to add
  std::string m_tickSize;            // empty: found from the prices
  bool m_bRound = false;
  int m_nTicksPerRow = 0;     // 0: not given
  int m_nRows = 0;            // 0: not given
  int m_nFold = 0;            // 0: no fold
  bool m_bCommonRows = false; // sessions of a symbol on one row height
  double m_dShare = 70.0;
  bool m_bTwoRows = false;
  std::string m_valueAreaTie = "above"; // --value-area-tie: above or both
  std::string m_barPrice = "close";
  bool m_bSpread = false;
  std::string m_delimiter; // empty: detected from the header
  ColumnNames m_columns;
  std::string m_format = "table";
  std::string m_output; // empty or "-": standard output
  std::string m_svg;
  std::string m_html;
  std::string m_save;
  bool m_bSkipBad = false;
  int m_nWidth = 0;   // 0: the terminal's
  int m_nThreads = 0; // parsing threads; 0: DefaultThreads()
  std::int64_t m_nMaxLineLength = kDefaultMaxLineLength;
  // Order flow and volume nodes.
  bool m_bSignedSize = false;
  std::string m_classify;           // empty, "tick" or "bar"
  std::string m_profile = "volume"; // what the table and SVG draw
  double m_dImbalanceRatio = 3.0;
  std::string m_imbalanceCompare = "diagonal";
  double m_dImbalanceMinVolume = 0.0;
  std::string m_imbalanceZero = "skip"; // --imbalance-zero: skip, one, any
  bool m_bNodes = false; // mark volume nodes in the table, CSV and SVG
  int m_nNodeSmoothing = 3;
  double m_dNodeProminence = 10.0;
  std::string m_palette = "green-red";
  // --profile tpo: the period length (empty: 30m) and the periods of the
  // initial balance (0: not given, 2).
  std::string m_period;
  // --initial-balance: a length of time (1h) or a count of periods; empty:
  // the first hour.
  std::string m_initialBalance;
  // Whether an option asks for order flow or volume nodes (they are then
  // marked in every output, not only in the JSON).
  bool AsksForOrderFlow() const;
  bool AsksForNodes() const;
  // The value area's step (--two-row-steps) and tie rule (--value-area-tie)
  // as the library takes them.
  ValueAreaStep AreaStep() const;
  ValueAreaTie AreaTie() const;
  TimeCommandLine m_time; // sessions, windows, symbols, developing levels
};

// Checks what the option table cannot and fills `build`. Returns the reason
// when the options are unusable together (nothing to read, a bad tick size,
// a share out of range, a bad delimiter, two
// row options that contradict each other).
std::optional<std::string> MakeBuildOptions(const Options &options,
                                            BuildOptions &build);

} // namespace cli
} // namespace volprofile

#endif // VOLPROFILE_TOOLS_SETTINGS_OPTIONS_H
