// What reading the trades' sides costs the tool's parallel reader: the same
// ticks read into the plain profile alone ("plain") and with their buying,
// selling and unknown volume ("volprofile"), from a side column, from signed
// sizes and through the tick rule, at one thread and at eight. The file is
// written once to a temporary folder and mapped by each read, as the tool
// reads a file; a read ends with the profiles merged (Finish).
#include "support/harness.h"
#include "support/tool_read.h"

#include "host_profile.h"
#include "input_source.h"
#include "parallel_reader.h"
#include "profile_builder.h"
#include "side_profiles.h"

#include <cstdio>
#include <random>
#include <string>

namespace bench {
namespace {

using namespace volprofile::cli;

// n ticks of a random walk on 0.25 (flat half the time), sizes 1 to 50, and
// a side per tick: time,price,size,side with B and S, or time,price,size,note
// with the sells' sizes negative (bSigned) or not.
std::string Ticks(int n, bool bSideColumn, bool bSigned) {
  std::mt19937 random(5);
  std::string csv =
      bSideColumn ? "time,price,size,side\n" : "time,price,size,note\n";
  csv.reserve(static_cast<std::size_t>(n) * 24);
  int nTicks = 18000;
  char line[80];
  for (int i = 0; i < n; ++i) {
    const unsigned step = random() % 4;
    nTicks += step == 0 ? -1 : step == 1 ? 1 : 0;
    const bool bBuy = random() % 2 == 0;
    const int nSize = 1 + static_cast<int>(random() % 50);
    std::snprintf(line, sizeof line, "%d,%d.%02d,%d,%s\n", i, nTicks / 4,
                  nTicks % 4 * 25, bSigned && !bBuy ? -nSize : nSize,
                  bSideColumn ? (bBuy ? "B" : "S") : "x");
    csv += line;
  }
  return csv;
}

// One read of the file; the rows' total volume, for the digest.
double ReadOnce(const std::string &path, const BuildOptions &options,
                bool bSides, int nThreads) {
  CHostProfile profile;
  SideProfiles sides;
  ProfileBuilder builder(options, profile, bSides ? &sides : nullptr);
  ReadFileInParallel(builder, options, path, nThreads);
  profile.Finish();
  sides.Finish();
  return builder.VolumeRead();
}

void Reading(const Options &options, int n) {
  static BenchFile sided("sides-bench", Ticks(n, true, false));
  static BenchFile plain("sides-bench", Ticks(n, false, false));
  static BenchFile signedSizes("sides-bench", Ticks(n, false, true));
  BuildOptions base;
  Decimal tick;
  ParseDecimal("0.25", tick);
  base.m_tickSize = tick;
  BuildOptions signedOptions = base;
  signedOptions.m_sides.m_bSignedSize = true;
  BuildOptions tickRule = base;
  tickRule.m_sides.m_classify = SideClassification::kTick;
  struct Case {
    const char *shape;
    // The read with sides, and the plain read it is set against: the same
    // file without its sides read, or for signed sizes the same trades with
    // every size positive.
    const BenchFile *file;
    BuildOptions options;
    const BenchFile *plainFile;
  };
  const Case cases[] = {
      {"side_column", &sided, base, &sided},
      {"signed_size", &signedSizes, signedOptions, &plain},
      {"tick_rule", &plain, tickRule, &plain},
  };
  for (int nThreads : {1, 8}) {
    const std::string operation =
        nThreads == 1 ? "sides_read_1_thread" : "sides_read_8_threads";
    for (const Case &c : cases) {
      for (bool bSides : {false, true}) {
        const std::string path = (bSides ? c.file : c.plainFile)->Path();
        const BuildOptions chosen = bSides ? c.options : base;
        Register(options, operation, c.shape, bSides ? "volprofile" : "plain",
                 n,
                 [path, chosen, bSides, nThreads](benchmark::State &state) {
                   double dDigest = 0;
                   RunTimed(
                       state, [] {},
                       [&] {
                         dDigest = ReadOnce(path, chosen, bSides, nThreads);
                       });
                   state.counters["digest"] = dDigest;
                 });
      }
    }
  }
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  const std::vector<int> sizes = Sizes(options, 100000, 10000000);
  if (!sizes.empty()) {
    Reading(options, sizes.back());
  }
}

} // namespace bench
