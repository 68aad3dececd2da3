// A session's ticks to its TPO profile (periods of 30 minutes, counted on
// rows of one tick and read for letters, value area, initial balance and
// single prints) against the same ticks to a volume profile on the same
// rows: what time at price costs beside volume at price. The ticks are a
// random walk spread evenly over one day.
#include "support/harness.h"
#include "support/inputs.h"

#include <volprofile/volprofile.h>

#include <cstdint>

namespace bench {
namespace {

constexpr std::int64_t kDay = 86400LL * 1000000000LL;
constexpr std::int64_t kPeriod = kDay / 48;

std::int64_t TimeOf(std::size_t i, std::size_t n) {
  return static_cast<std::int64_t>(i) * (kDay / static_cast<std::int64_t>(n));
}

void Profiles(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "session_profile", ShapeName(Shape::kWalk), "volume_rows",
           n, [&ticks](benchmark::State &state) {
             CSessionArray grid;
             RunTimed(
                 state, [] {},
                 [&] {
                   CLevelAccumulator accumulator;
                   for (const Level &tick : ticks) {
                     accumulator.fnAddTick(tick.price, tick.volume);
                   }
                   CSessionArray profile;
                   accumulator.fnAppendTo(profile);
                   volprofile::BuildRowGrid(profile, 1, grid);
                   benchmark::DoNotOptimize(
                       volprofile::FindGridValueArea(grid, 1));
                 });
             state.counters["rows"] = grid.fnGetSize();
           });
  Register(options, "session_profile", ShapeName(Shape::kWalk), "tpo_rows", n,
           [&ticks](benchmark::State &state) {
             CSessionArray grid;
             RunTimed(
                 state, [] {},
                 [&] {
                   volprofile::CTpoPeriodBuilder periods(0, kPeriod);
                   for (std::size_t i = 0; i < ticks.size(); ++i) {
                     periods.AddTick(TimeOf(i, ticks.size()), ticks[i].price);
                   }
                   const volprofile::CTpoSession session =
                       volprofile::AnalyzeTpoSession(
                           periods.GetPeriods(), periods.GetOpen(),
                           periods.GetClose(), volprofile::CTpoOptions(), grid);
                   benchmark::DoNotOptimize(session.m_valueArea);
                 });
             state.counters["rows"] = grid.fnGetSize();
           });
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  for (int n : Sizes(options, 1000, 10000000)) {
    Profiles(options, n);
  }
}

} // namespace bench
