// Numeric arrays into ticks and volumes, refusing what does not fit.
#include "array_input.h"

#include "profile.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace volprofile {
namespace python {

namespace {

constexpr std::int64_t kMinTick = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxTick = std::numeric_limits<std::int32_t>::max();

// Calls f with the array's data as a pointer to its element type.
template <class F> InputError Dispatch(const NumericView &view, F &&f) {
  const void *p = view.m_pData;
  switch (view.m_cKind) {
  case 'i':
    switch (view.m_nItemSize) {
    case 1:
      return f(static_cast<const std::int8_t *>(p));
    case 2:
      return f(static_cast<const std::int16_t *>(p));
    case 4:
      return f(static_cast<const std::int32_t *>(p));
    default:
      return f(static_cast<const std::int64_t *>(p));
    }
  case 'u':
    switch (view.m_nItemSize) {
    case 1:
      return f(static_cast<const std::uint8_t *>(p));
    case 2:
      return f(static_cast<const std::uint16_t *>(p));
    case 4:
      return f(static_cast<const std::uint32_t *>(p));
    default:
      return f(static_cast<const std::uint64_t *>(p));
    }
  default:
    if (view.m_nItemSize == 4) {
      return f(static_cast<const float *>(p));
    }
    return f(static_cast<const double *>(p));
  }
}

template <class T> bool FitsTick(T value) {
  if constexpr (std::is_signed_v<T>) {
    return static_cast<std::int64_t>(value) >= kMinTick &&
           static_cast<std::int64_t>(value) <= kMaxTick;
  } else {
    return static_cast<std::uint64_t>(value) <=
           static_cast<std::uint64_t>(kMaxTick);
  }
}

} // namespace

InputError ToTicks(const NumericView &prices, const cli::Decimal &unit,
                   std::vector<std::int32_t> &ticks) {
  ticks.resize(prices.m_nCount);
  std::int32_t *pTicks = ticks.data();
  const std::size_t n = prices.m_nCount;
  const double dScale = DecimalScale(unit.m_nScale);
  const double dMantissa = static_cast<double>(unit.m_nMantissa);
  return Dispatch(prices, [&](auto *pPrices) -> InputError {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(pPrices)>>;
    for (std::size_t i = 0; i < n; ++i) {
      if constexpr (std::is_integral_v<T>) {
        if (!FitsTick(pPrices[i])) {
          return {InputProblem::kOutOfRange, i};
        }
        pTicks[i] = static_cast<std::int32_t>(pPrices[i]);
      } else {
        const T price = pPrices[i];
        if (std::isnan(price)) {
          return {InputProblem::kNotANumber, i};
        }
        const double dTicks =
            std::nearbyint(static_cast<double>(price) * dScale / dMantissa);
        if (!(dTicks >= static_cast<double>(kMinTick) &&
              dTicks <= static_cast<double>(kMaxTick))) {
          return {InputProblem::kOutOfRange, i};
        }
        const auto nTicks = static_cast<std::int32_t>(dTicks);
        // On the grid when the price is the nearest value of its type to
        // the decimal nTicks * unit.
        if (static_cast<T>(TicksToPrice(nTicks, unit)) != price) {
          return {InputProblem::kOffGrid, i};
        }
        pTicks[i] = nTicks;
      }
    }
    return {};
  });
}

InputError ToPlainVolumes(const NumericView &volumes,
                          std::vector<double> &converted,
                          const double *&pVolumes) {
  const std::size_t n = volumes.m_nCount;
  const bool bInPlace = volumes.m_cKind == 'f' && volumes.m_nItemSize == 8;
  if (!bInPlace) {
    converted.resize(n);
  }
  pVolumes = bInPlace ? static_cast<const double *>(volumes.m_pData)
                      : converted.data();
  double *pOut = converted.data();
  return Dispatch(volumes, [&](auto *pIn) -> InputError {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(pIn)>>;
    for (std::size_t i = 0; i < n; ++i) {
      const double dVolume = static_cast<double>(pIn[i]);
      if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(dVolume)) {
          return {InputProblem::kNotANumber, i};
        }
        if (std::isinf(dVolume)) {
          return {InputProblem::kInfinite, i};
        }
      }
      if constexpr (std::is_signed_v<T>) {
        if (dVolume < 0) {
          return {InputProblem::kNegative, i};
        }
      }
      if (!bInPlace) {
        pOut[i] = dVolume;
      }
    }
    return {};
  });
}

InputError ToScaledVolumes(const NumericView &volumes, int nDecimals,
                           std::vector<std::int64_t> &units) {
  const std::size_t n = volumes.m_nCount;
  units.resize(n);
  std::int64_t *pUnits = units.data();
  const std::int64_t nScale = cli::PowerOfTen(nDecimals);
  const double dScale = static_cast<double>(nScale);
  return Dispatch(volumes, [&](auto *pIn) -> InputError {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(pIn)>>;
    for (std::size_t i = 0; i < n; ++i) {
      if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) {
          if (pIn[i] < 0) {
            return {InputProblem::kNegative, i};
          }
        }
        const auto nVolume = static_cast<std::uint64_t>(pIn[i]);
        if (nVolume > static_cast<std::uint64_t>(
                          std::numeric_limits<std::int64_t>::max() / nScale)) {
          return {InputProblem::kOutOfRange, i};
        }
        pUnits[i] = static_cast<std::int64_t>(nVolume) * nScale;
      } else {
        const double dVolume = static_cast<double>(pIn[i]);
        if (std::isnan(dVolume)) {
          return {InputProblem::kNotANumber, i};
        }
        if (std::isinf(dVolume)) {
          return {InputProblem::kInfinite, i};
        }
        if (dVolume < 0) {
          return {InputProblem::kNegative, i};
        }
        const double dUnits = std::nearbyint(dVolume * dScale);
        if (!(dUnits < 9.2e18)) {
          return {InputProblem::kOutOfRange, i};
        }
        const auto nUnits = static_cast<std::int64_t>(dUnits);
        // A whole number of units when the volume is the value nearest to
        // nUnits * 10^-nDecimals.
        if (static_cast<T>(static_cast<double>(nUnits) / dScale) !=
            pIn[i]) {
          return {InputProblem::kNotWhole, i};
        }
        pUnits[i] = nUnits;
      }
    }
    return {};
  });
}

} // namespace python
} // namespace volprofile
