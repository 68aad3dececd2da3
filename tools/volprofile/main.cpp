// volprofile: builds a volume profile from CSV files of ticks or bars and
// shows it as a table, CSV, JSON or an SVG picture.
#include "failure.h"
#include "output_file.h"
#include "profile_archive.h"
#include "profile_builder.h"
#include "progress.h"
#include "report.h"

#include <volprofile/volprofile.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace volprofile;
using namespace volprofile::cli;

namespace {

const char *const kExitStatuses =
    "Exit status: 0 success; 1 out of memory or internal failure; 2 bad "
    "options; 3 an input cannot be opened or read; 4 bad CSV input (missing "
    "or ambiguous column, bad row, empty input); 5 damaged saved profile; 6 an "
    "output file cannot be written.";

struct Options {
  std::vector<std::string> m_inputs;
  std::vector<std::string> m_loads;
  std::string m_tickSize;
  bool m_bRound = false;
  int m_nTicksPerRow = 1;
  int m_nRows = 0;
  double m_dShare = 70.0;
  bool m_bTwoRows = false;
  std::string m_barPrice = "close";
  bool m_bSpread = false;
  std::string m_delimiter;
  ColumnNames m_columns;
  std::string m_format = "table";
  std::string m_output;
  std::string m_svg;
  std::string m_save;
  bool m_bSkipBad = false;
  int m_nWidth = 0;
};

int TerminalWidth() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) == 1 &&
      ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char *columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) {
      return n;
    }
  }
  return 100;
}

char DelimiterOption(const std::string &text) {
  if (text.empty()) {
    return 0;
  }
  if (text == "tab" || text == "\\t") {
    return '\t';
  }
  if (text.size() != 1 || text[0] == '"' || text[0] == '\n' ||
      text[0] == '\r') {
    throw Failure(kExitUsage,
                  fmt::format("--delimiter: \"{}\" is not a single character "
                              "(or \"tab\")",
                              text));
  }
  return text[0];
}

BuildOptions MakeBuildOptions(const Options &options) {
  BuildOptions build;
  if (!options.m_tickSize.empty()) {
    Decimal tick;
    if (!ParseDecimal(options.m_tickSize, tick) || tick.m_nMantissa <= 0) {
      throw Failure(kExitUsage,
                    fmt::format("--tick-size: \"{}\" is not a positive decimal "
                                "number",
                                options.m_tickSize));
    }
    build.m_tickSize = tick;
  }
  if (options.m_bSpread && !build.m_tickSize) {
    throw Failure(kExitUsage, "--spread needs --tick-size: the ticks a bar is "
                              "spread over");
  }
  if (!(options.m_dShare > 0 && options.m_dShare <= 100)) {
    throw Failure(kExitUsage, "--value-area: the share must be above 0 and at "
                              "most 100");
  }
  static const std::map<std::string, BarPrice> kBarPrices = {
      {"close", BarPrice::kClose},
      {"typical", BarPrice::kTypical},
      {"mid", BarPrice::kMid}};
  build.m_barPrice = kBarPrices.at(options.m_barPrice);
  build.m_bRound = options.m_bRound;
  build.m_bSpread = options.m_bSpread;
  build.m_bSkipBad = options.m_bSkipBad;
  build.m_cDelimiter = DelimiterOption(options.m_delimiter);
  build.m_columns = options.m_columns;
  return build;
}

void ReadInput(ProfileBuilder &builder, const std::string &path) {
  const bool bStdin = path == "-";
  const std::string name = bStdin ? "<stdin>" : path;
  std::FILE *file = bStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw Failure(kExitCannotOpen, fmt::format("{}: cannot open: {}", path,
                                               std::strerror(errno)));
  }
  struct stat info {};
  std::int64_t nTotal = -1;
  if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    nTotal = info.st_size;
  }
  Progress progress(name, nTotal);
  try {
    builder.ReadCsv(file, name,
                    [&](std::int64_t nBytes) { progress.Update(nBytes); });
  } catch (...) {
    if (!bStdin) {
      std::fclose(file);
    }
    throw;
  }
  if (!bStdin) {
    std::fclose(file);
  }
}

std::string Title(const Options &options) {
  std::vector<std::string> names = options.m_inputs;
  names.insert(names.end(), options.m_loads.begin(), options.m_loads.end());
  std::string title = "Volume profile of ";
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    const std::string &name = names[i] == "-" ? "standard input" : names[i];
    title += (i > 0 ? ", " : "") + name.substr(name.find_last_of('/') + 1);
  }
  if (names.size() > 3) {
    title += fmt::format(" and {} more", names.size() - 3);
  }
  return title;
}

void Emit(const Options &options, const std::string &text) {
  if (options.m_output.empty() || options.m_output == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) {
      throw Failure(kExitCannotWrite,
                    fmt::format("standard output: {}", std::strerror(errno)));
    }
  } else {
    WriteFileAtomically(options.m_output, text);
  }
}

int Run(const Options &options) {
  if (options.m_inputs.empty() && options.m_loads.empty()) {
    throw Failure(kExitUsage, "nothing to read: give CSV files (or - for "
                              "standard input) or --load a saved profile");
  }
  const BuildOptions build = MakeBuildOptions(options);
  CHostProfile profile;
  ProfileBuilder builder(build, profile);
  for (const std::string &input : options.m_inputs) {
    ReadInput(builder, input);
  }
  for (const std::string &path : options.m_loads) {
    CArray<CSession, CSession &> levels;
    Decimal unit;
    LoadProfile(path, levels, unit);
    builder.AddSavedLevels(levels, unit, path);
  }
  if (builder.SkippedRows() > 0) {
    for (const std::string &message : builder.SkippedMessages()) {
      fmt::print(stderr, "skipped {}\n", message);
    }
    fmt::print(stderr, "volprofile: skipped {} bad row{}\n",
               builder.SkippedRows(), builder.SkippedRows() == 1 ? "" : "s");
  }
  profile.Finish();
  if (!profile.GroupRows(options.m_nTicksPerRow)) {
    throw Failure(kExitBadInput, "--ticks-per-row: the rows' prices do not fit "
                                 "the range of prices");
  }
  if (profile.fnGetSize() == 0) {
    throw Failure(kExitBadInput, "empty input: no rows to make a profile of");
  }
  // A row is ticks-per-row ticks wide: that is the unit the outputs show.
  const Decimal unit = builder.Unit();
  if (!options.m_save.empty()) {
    WriteFileAtomically(options.m_save, SaveProfile(profile.Levels(), unit));
  }
  if (options.m_nRows > 0) {
    profile.Shrink(options.m_nRows);
  }
  const Report report = MakeReport(profile, unit, options.m_dShare,
                                   options.m_bTwoRows ? ValueAreaStep::kTwoRows
                                                      : ValueAreaStep::kOneRow,
                                   Title(options));
  if (!options.m_svg.empty()) {
    WriteFileAtomically(options.m_svg, RenderSvg(report));
  }
  if (options.m_format == "csv") {
    Emit(options, RenderCsv(report));
  } else if (options.m_format == "json") {
    Emit(options, RenderJson(report));
  } else {
    Emit(options, RenderTable(report, options.m_nWidth > 0 ? options.m_nWidth
                                                           : TerminalWidth()));
  }
  return kExitOk;
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  CLI::App app{"Builds a volume profile (traded volume over price) from CSV "
               "files of ticks or bars and shows it.",
               "volprofile"};
  app.footer(kExitStatuses);
  app.add_option("files", options.m_inputs,
                 "CSV files of ticks (price, volume) or bars (price or close, "
                 "high, low, volume); - reads standard input. Several files "
                 "make one composite profile.");
  app.add_option("--load", options.m_loads,
                 "Add a profile saved with --save (repeatable)");
  app.add_option("--save", options.m_save,
                 "Save the merged profile (before --rows) for --load");
  app.add_option("--tick-size", options.m_tickSize,
                 "Price of one tick, as a decimal (default: the finest "
                 "decimal step among the prices and the units of loaded "
                 "profiles)");
  app.add_flag("--round", options.m_bRound,
               "Round prices off the tick grid to the nearest tick instead "
               "of refusing them");
  app.add_option("--ticks-per-row", options.m_nTicksPerRow,
                 "Group this many ticks into one row")
      ->check(CLI::PositiveNumber);
  app.add_option("--rows", options.m_nRows,
                 "Shrink the profile to this many levels with the library's "
                 "adaptive shrink")
      ->check(CLI::Range(2, 1 << 30));
  app.add_option("--value-area", options.m_dShare,
                 "Share of the volume in the value area, in percent (above 0, "
                 "at most 100)")
      ->capture_default_str();
  app.add_flag("--two-row-steps", options.m_bTwoRows,
               "Grow the value area by comparing two rows on each side");
  app.add_option("--bar-price", options.m_barPrice,
                 "Price a bar is stored at: close, typical (high+low+close)/3 "
                 "or mid (high+low)/2")
      ->capture_default_str()
      ->check(CLI::IsMember({"close", "typical", "mid"}));
  app.add_flag("--spread", options.m_bSpread,
               "Spread each bar's volume evenly over every tick of its range "
               "(needs --tick-size)");
  app.add_option("--delimiter", options.m_delimiter,
                 "Field delimiter (default: detected from the header; \"tab\" "
                 "for a tab)");
  app.add_option("--price-column", options.m_columns.m_price,
                 "Header of the price column (default: price, last or close)");
  app.add_option("--volume-column", options.m_columns.m_volume,
                 "Header of the volume column (default: volume, size, qty, "
                 "quantity or amount)");
  app.add_option("--high-column", options.m_columns.m_high,
                 "Header of the bars' high column (default: high)");
  app.add_option("--low-column", options.m_columns.m_low,
                 "Header of the bars' low column (default: low)");
  app.add_option("--format", options.m_format,
                 "Output: table (for people), csv or json")
      ->capture_default_str()
      ->check(CLI::IsMember({"table", "csv", "json"}));
  app.add_option("-o,--output", options.m_output,
                 "Write the output to this file instead of standard output");
  app.add_option("--svg", options.m_svg, "Draw the profile into this SVG file");
  app.add_option("--width", options.m_nWidth,
                 "Width of the table in columns (default: the terminal's)")
      ->check(CLI::Range(20, 1000));
  app.add_flag("--skip-bad", options.m_bSkipBad,
               "Skip bad rows and report how many were skipped");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int nStatus = app.exit(e);
    return nStatus == 0 ? kExitOk : kExitUsage;
  }

  try {
    return Run(options);
  } catch (const Failure &failure) {
    fmt::print(stderr, "volprofile: {}\n", failure.what());
    return failure.Status();
  } catch (CMemoryException *e) {
    e->Delete();
    fmt::print(stderr, "volprofile: out of memory\n");
  } catch (CException *e) {
    e->Delete();
    fmt::print(stderr, "volprofile: the library refused the profile\n");
  } catch (const std::bad_alloc &) {
    fmt::print(stderr, "volprofile: out of memory\n");
  }
  return kExitInternal;
}
