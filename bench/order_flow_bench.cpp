// What order flow costs beside a plain profile: accumulating the three side
// profiles with the plain one against the plain one alone, laying all four
// out on the grid against BuildRowGrid alone, and finding the volume nodes
// of a long grid with a narrow and with the widest smoothing window.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {
namespace {

// A side for each tick, buy, sell or unknown, from a fixed sequence.
const std::vector<int> &Sides(int n) {
  // One vector serves all callers, so a call with another n changes what earlier references see.
  // The sequence restarts from the same seed, so a longer one begins with the shorter; registering
  // sizes in ascending order leaves each earlier benchmark its own sides, followed by extra
  // entries that AccumulateSides does not read.
  static std::vector<int> sides;
  if (static_cast<int>(sides.size()) != n) {
    sides.resize(static_cast<std::size_t>(n));
    // A xorshift state must not be zero, or it would stay zero for ever.
    std::uint64_t state = 88172645463325252ull;
    for (int &side : sides) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Gives 0, 1 or 2, the index into side[] in AccumulateSides.
      side = static_cast<int>(state % 3);
    }
  }
  return sides;
}

struct SideProfiles {
  OpenSessionArray total, buying, selling, unknown;
  // Run as the untimed setup, so that each timed accumulation starts from empty profiles.
  void Clear() {
    for (CSessionArray *p : {&total, &buying, &selling, &unknown}) {
      p->fnRemoveAll();
    }
  }
};

// Puts each tick into the total and into one side's accumulator, so the three sides together cover
// the same ticks as the total. `sides` must hold at least as many entries as `ticks`, with values
// from 0 to 2.
void AccumulateSides(const std::vector<Level> &ticks,
                     const std::vector<int> &sides, SideProfiles &out) {
  CLevelAccumulator total;
  CLevelAccumulator side[3];
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    total.fnAddTick(ticks[i].price, ticks[i].volume);
    // A tick with side 1 goes to side[1], which ends up in out.selling.
    side[sides[i]].fnAddTick(ticks[i].price, ticks[i].volume);
  }
  total.fnAppendTo(out.total);
  side[0].fnAppendTo(out.buying);
  side[1].fnAppendTo(out.selling);
  side[2].fnAppendTo(out.unknown);
}

void Accumulate(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  const auto &sides = Sides(n);
  Register(options, "order_flow_accumulate", "walk", "plain", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] { AccumulateTicks(ticks, profile); });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(options, "order_flow_accumulate", "walk", "with_sides", n,
           [&ticks, &sides](benchmark::State &state) {
             SideProfiles profiles;
             RunTimed(
                 state, [&] { profiles.Clear(); },
                 [&] { AccumulateSides(ticks, sides, profiles); });
             // Digests the total alone, so the value can be compared with the plain case.
             state.counters["digest"] = Digest(profiles.total.m_arrSession);
           });
}

void Grid(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  const auto &sides = Sides(n);
  Register(options, "order_flow_grid", "walk", "build_row_grid", n,
           [&ticks, &sides](benchmark::State &state) {
             SideProfiles profiles;
             // Built once, before RunTimed, so that only laying out the grid is timed.
             AccumulateSides(ticks, sides, profiles);
             CSessionArray grid;
             RunTimed(
                 state, [] {},
                 [&] { volprofile::BuildRowGrid(profiles.total, 1, grid); });
             state.counters["rows"] = grid.fnGetSize();
           });
  Register(options, "order_flow_grid", "walk", "order_flow_grid", n,
           [&ticks, &sides](benchmark::State &state) {
             SideProfiles profiles;
             AccumulateSides(ticks, sides, profiles);
             volprofile::COrderFlowGrid grid;
             RunTimed(
                 state, [] {},
                 [&] {
                   grid.Build(profiles.total, profiles.buying, profiles.selling,
                              profiles.unknown, 1);
                 });
             state.counters["rows"] = grid.GetRowCount();
           });
}

// A grid of `rows` one-tick rows: slow waves with noise on them.
void Nodes(const Options &options, int rows) {
  for (const int width : {3, volprofile::kMaxSmoothingRows}) {
    Register(
        options, "volume_nodes", "waves", "smoothing_" + std::to_string(width),
        rows, [rows, width](benchmark::State &state) {
          CSessionArray grid;
          std::uint64_t noise = 1;
          for (int i = 0; i < rows; ++i) {
            // A linear congruential step that wraps at 64 bits; its top 8 bits, the best mixed,
            // give noise of 0 to 255.
            noise = noise * 6364136223846793005ull + 1442695040888963407ull;
            // Volumes stay between 400 and 1855: 1000, plus or minus 600, plus the noise. One wave
            // takes about 1885 rows (2 pi times 300), so 1000 rows hold about half of one.
            grid.fnAddRange(i, i, i,
                            1000 + 600 * std::sin(i / 300.0) +
                                static_cast<double>(noise >> 56));
          }
          volprofile::CVolumeNodeRule rule;
          rule.m_nSmoothingRows = width;
          std::size_t found = 0;
          RunTimed(
              state, [] {},
              [&] {
                found = volprofile::FindVolumeNodes(grid, 1, rule).size();
              });
          state.counters["nodes"] = static_cast<double>(found);
        });
  }
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  // Sizes ascend, which the shared vector in Sides relies on.
  for (int n : Sizes(options, 1000, 10000000)) {
    Accumulate(options, n);
    Grid(options, n);
  }
  for (int rows : Sizes(options, 1000, 1000000)) {
    Nodes(options, rows);
  }
}

} // namespace bench
