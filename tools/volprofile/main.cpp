// volprofile: builds a volume profile from CSV files of ticks or bars and
// shows it as a table, CSV, JSON or an SVG picture.
#include "command_line.h"
#include "run.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char **argv) {
#if defined(__GLIBC__)
  // Each range of an input is read into accumulators of its own, made and
  // freed range after range, and their windows of levels are hundreds of
  // kilobytes: kept in the heap once freed, the next range's windows reuse
  // them, where mapped one by one each page was faulted in and zeroed again
  // (a tenth of the time of a file of many prices). Buffers beyond 32 MiB
  // are still mapped, and the heap gives back what stays free beyond
  // 64 MiB, so the peak is what it was.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  volprofile::cli::Options options;
  if (const auto status =
          volprofile::cli::ParseCommandLine(argc, argv, options)) {
    return *status;
  }
  return volprofile::cli::Run(options);
}
