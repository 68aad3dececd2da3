// volprofile: builds a volume profile from CSV files of ticks or bars and
// shows it as a table, CSV, JSON or an SVG picture.
#include "options.h"
#include "run.h"

int main(int argc, char **argv) {
  volprofile::cli::Options options;
  if (const auto status =
          volprofile::cli::ParseCommandLine(argc, argv, options)) {
    return *status;
  }
  return volprofile::cli::Run(options);
}
