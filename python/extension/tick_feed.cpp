// Ticks from numpy arrays into a profile.
#include "tick_feed.h"

#include "dense_ticks.h"
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace volprofile {
namespace python {

namespace {

// Ticks converted at a time: small enough to stay in the cache, large
// enough that the conversion loops run long.
constexpr std::size_t kChunk = 4096;

bool IsKind(const NumericView &view, char cKind, int nItemSize) {
  return view.m_cKind == cKind && view.m_nItemSize == nItemSize;
}

// Converts the ticks begin to end - 1 chunk by chunk and adds them to
// pTarget (null: only checks them). Plain volumes that are doubles already
// are checked only with bCheckDoubles; bWhole says whether those that are
// not checked here are whole numbers below the exact limit (see
// VolumeSummary). Sets bOutOfMemory and stops when the target cannot grow.
//
// Plain ticks into a target without levels are summed in a dense window
// first (the same levels, bit for bit), as long as their prices fit one;
// from the first chunk that does not, the sums so far move into the target
// and the rest goes there tick by tick.
FeedProblem FeedRange(const Profile &profile, const NumericView &prices,
                      const NumericView &volumes, bool bCheckDoubles,
                      bool bWhole, CLevelAccumulator *pTarget,
                      std::size_t begin, std::size_t end,
                      std::atomic<bool> &bOutOfMemory) {
  const bool bTicksAsGiven = prices.m_bTicks && IsKind(prices, 'i', 4);
  const bool bVolumesAsGiven = IsKind(volumes, 'f', 8);
  const bool bScaled = profile.VolumeDecimals() >= 0;
  std::vector<std::int32_t> ticks(bTicksAsGiven ? 0 : kChunk);
  std::vector<double> plain(bVolumesAsGiven || bScaled ? 0 : kChunk);
  std::vector<std::int64_t> units(bScaled ? kChunk : 0);
  std::unique_ptr<DenseTickSums> pDense;
  if (!bScaled && pTarget != nullptr && pTarget->fnGetSize() == 0) {
    pDense = std::make_unique<DenseTickSums>(end - begin);
  }
  for (std::size_t chunk = begin; chunk < end; chunk += kChunk) {
    const std::size_t chunkEnd = std::min(end, chunk + kChunk);
    const std::int32_t *pTicks =
        static_cast<const std::int32_t *>(prices.m_pData) + chunk;
    if (!bTicksAsGiven) {
      if (InputError error =
              ToTicks(prices, profile.Unit(), ticks.data(), chunk, chunkEnd)) {
        return {error, false};
      }
      pTicks = ticks.data();
    }
    const double *pVolumes =
        static_cast<const double *>(volumes.m_pData) + chunk;
    bool bChunkWhole = bWhole;
    if (bScaled) {
      if (InputError error = ToScaledVolumes(volumes, profile.VolumeDecimals(),
                                             units.data(), chunk, chunkEnd)) {
        return {error, true};
      }
    } else if (bVolumesAsGiven && bCheckDoubles) {
      VolumeSummary summary;
      if (InputError error =
              ToPlainVolumes(volumes, nullptr, chunk, chunkEnd, summary)) {
        return {error, true};
      }
      bChunkWhole = summary.m_bWhole;
    } else if (!bVolumesAsGiven) {
      VolumeSummary summary;
      if (InputError error =
              ToPlainVolumes(volumes, plain.data(), chunk, chunkEnd, summary)) {
        return {error, true};
      }
      pVolumes = plain.data();
      bChunkWhole = summary.m_bWhole;
    }
    if (pTarget == nullptr) {
      continue;
    }
    const std::size_t n = chunkEnd - chunk;
    if (pDense) {
      if (pDense->Add(pTicks, pVolumes, n, bChunkWhole)) {
        continue;
      }
      const bool bMoved = pDense->MoveTo(*pTarget);
      pDense.reset();
      if (!bMoved) {
        bOutOfMemory = true;
        return {};
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const int nAdded = bScaled ? pTarget->fnAddScaledTick(pTicks[i], units[i])
                                 : pTarget->fnAddTick(pTicks[i], pVolumes[i]);
      if (nAdded == 0) {
        bOutOfMemory = true;
        return {};
      }
    }
  }
  if (pDense && !pDense->MoveTo(*pTarget)) {
    bOutOfMemory = true;
  }
  return {};
}

FeedProblem FirstProblem(const std::vector<FeedProblem> &problems) {
  for (const FeedProblem &problem : problems) {
    if (problem) {
      return problem;
    }
  }
  return {};
}

} // namespace

FeedProblem AddTickArrays(Profile &profile, const NumericView &prices,
                          const NumericView &volumes, int nParts) {
  const std::size_t nCount = prices.m_nCount;
  std::vector<FeedProblem> problems(static_cast<std::size_t>(nParts));
  std::atomic<bool> bOutOfMemory{false};
  bool bExact = profile.VolumeDecimals() >= 0;
  if (nParts == 1 && (bExact || profile.LevelCount() == 0)) {
    // One pass over the input into a new accumulator, the volumes checked
    // chunk by chunk while they are in the cache.
    std::vector<std::unique_ptr<CLevelAccumulator>> parts;
    parts.push_back(profile.NewAccumulator());
    if (FeedProblem problem =
            FeedRange(profile, prices, volumes, true, false, parts[0].get(), 0,
                      nCount, bOutOfMemory)) {
      return problem;
    }
    if (bOutOfMemory) {
      throw MemoryFailure("adding ticks: out of memory");
    }
    profile.Absorb(parts);
    return {};
  }
  if (!bExact) {
    // The plain volumes first: their problems, and whether they are whole.
    std::vector<VolumeSummary> summaries(static_cast<std::size_t>(nParts));
    RunInParts(
        nCount, nParts, [&](int nPart, std::size_t begin, std::size_t end) {
          const auto i = static_cast<std::size_t>(nPart);
          problems[i] = {
              ToPlainVolumes(volumes, nullptr, begin, end, summaries[i]), true};
        });
    if (FeedProblem problem = FirstProblem(problems)) {
      return problem;
    }
    bExact = std::all_of(summaries.begin(), summaries.end(),
                         [](const VolumeSummary &s) { return s.m_bWhole; });
  }
  if (bExact || profile.LevelCount() == 0) {
    // New accumulators, one per part (one in all when the sums are not
    // exact): on a problem they are dropped and the profile is untouched.
    const int nUsed = bExact ? nParts : 1;
    std::vector<std::unique_ptr<CLevelAccumulator>> parts;
    for (int i = 0; i < nUsed; ++i) {
      parts.push_back(profile.NewAccumulator());
    }
    problems.assign(static_cast<std::size_t>(nUsed), FeedProblem{});
    RunInParts(
        nCount, nUsed, [&](int nPart, std::size_t begin, std::size_t end) {
          const auto i = static_cast<std::size_t>(nPart);
          problems[i] = FeedRange(profile, prices, volumes, false, bExact,
                                  parts[i].get(), begin, end, bOutOfMemory);
        });
    if (FeedProblem problem = FirstProblem(problems)) {
      return problem;
    }
    if (bOutOfMemory) {
      throw MemoryFailure("adding ticks: out of memory");
    }
    profile.Absorb(parts);
    return {};
  }
  // Fractional volumes onto existing levels: added one by one in order, so
  // the prices are checked before the first is added.
  RunInParts(
      nCount, nParts, [&](int nPart, std::size_t begin, std::size_t end) {
        problems[static_cast<std::size_t>(nPart)] = FeedRange(profile, prices, volumes, false, false, nullptr, begin,
                      end, bOutOfMemory);
      });
  if (FeedProblem problem = FirstProblem(problems)) {
    return problem;
  }
  FeedRange(profile, prices, volumes, false, false, &profile.Accumulator(), 0,
            nCount, bOutOfMemory);
  if (bOutOfMemory) {
    throw MemoryFailure("adding ticks: out of memory");
  }
  return {};
}

} // namespace python
} // namespace volprofile
