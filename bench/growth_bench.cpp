// Growing session arrays by single fnAddTick calls to millions of levels: one
// array on one thread, and eight threads each growing an array of its own.
// Each growth of an array's buffer goes through the raw storage, so this is
// where its reallocations (and the process-wide memory-map lock behind large
// ones) show.
#include "support/harness.h"
#include "support/inputs.h"
#include "support/session_access.h"

#include <memory>
#include <thread>
#include <vector>

namespace bench {
namespace {

constexpr int kThreads = 8;

void FillFromTicks(CSessionArray &profile, const std::vector<Level> &ticks) {
  for (const Level &tick : ticks) {
    profile.fnAddTick(tick.price, tick.volume);
  }
}

void Grow(const Options &options, int n) {
  const auto &ticks = Ticks(Shape::kWalk, n);
  Register(options, "grow", "one_array", "volprofile", n,
           [&ticks](benchmark::State &state) {
             OpenSessionArray profile;
             RunTimed(
                 state, [&] { profile.fnRemoveAll(); },
                 [&] { FillFromTicks(profile, ticks); });
             state.counters["digest"] = Digest(profile.m_arrSession);
           });
  Register(options, "grow", "eight_threads", "volprofile", n,
           [&ticks](benchmark::State &state) {
             std::vector<std::unique_ptr<OpenSessionArray>> profiles;
             for (int t = 0; t < kThreads; ++t) {
               profiles.push_back(std::make_unique<OpenSessionArray>());
             }
             RunTimed(
                 state,
                 [&] {
                   for (auto &profile : profiles) {
                     profile->fnRemoveAll();
                   }
                 },
                 [&] {
                   std::vector<std::thread> threads;
                   for (auto &profile : profiles) {
                     OpenSessionArray *p = profile.get();
                     threads.emplace_back([p, &ticks] { FillFromTicks(*p, ticks); });
                   }
                   for (std::thread &thread : threads) {
                     thread.join();
                   }
                 });
             state.counters["digest"] = Digest(profiles[0]->m_arrSession);
           });
  // What the same work costs where each thread's vector doubles its
  // capacity: the floor for eight growing buffers.
  Register(options, "grow", "eight_threads", "vector::push_back", n,
           [&ticks](benchmark::State &state) {
             std::vector<std::vector<CSession>> levels(kThreads);
             RunTimed(
                 state,
                 [&] {
                   for (auto &v : levels) {
                     std::vector<CSession>().swap(v);
                   }
                 },
                 [&] {
                   std::vector<std::thread> threads;
                   for (auto &v : levels) {
                     std::vector<CSession> *p = &v;
                     threads.emplace_back([p, &ticks] {
                       for (const Level &tick : ticks) {
                         p->push_back(CSession(tick.price, tick.volume));
                       }
                     });
                   }
                   for (std::thread &thread : threads) {
                     thread.join();
                   }
                 });
             benchmark::DoNotOptimize(levels[0].data());
           });
}

} // namespace

void RegisterBenchmarks(const Options &options) {
  // Four million levels per array (128 MB each); a smoke run takes 1,000.
  const int n = options.smoke ? 1000
                : options.maxSize < 4000000 ? options.maxSize
                                            : 4000000;
  Grow(options, n);
}

} // namespace bench
