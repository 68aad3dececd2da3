// Numeric arrays into ticks and volumes, refusing what does not fit.
#include "array_input.h"

#include "profile.h"
#include "vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace volprofile {
namespace python {

namespace {

constexpr std::int64_t kMinTick = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxTick = std::numeric_limits<std::int32_t>::max();
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude
// to the nearest whole number (halves to even), in plain arithmetic that
// the compiler can vectorise.
constexpr double kRoundingMagic = 6755399441055744.0;
constexpr double kExactWholeLimit = 2251799813685248.0; // 2^51
constexpr std::size_t kBlock = 2048;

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

// The exact conversion of one float price, which names the problem.
template <class T>
InputError FloatToTick(T price, std::size_t i, const cli::Decimal &unit,
                       double dTicksPerPrice, std::int32_t &nTick) {
  if (std::isnan(price)) {
    return {InputProblem::kNotANumber, i};
  }
  const double dTicks =
      std::nearbyint(static_cast<double>(price) * dTicksPerPrice);
  if (!(dTicks >= static_cast<double>(kMinTick) &&
        dTicks <= static_cast<double>(kMaxTick))) {
    return {InputProblem::kOutOfRange, i};
  }
  nTick = static_cast<std::int32_t>(dTicks);
  // On the grid when the price is the value of its type nearest to the
  // decimal nTick * unit.
  if (static_cast<T>(TicksToPrice(nTick, unit)) != price) {
    return {InputProblem::kOffGrid, i};
  }
  return {};
}

template <class T>
inline __attribute__((always_inline)) InputError
FloatsToTicks(const T *pPrices, const cli::Decimal &unit,
                         std::int32_t *pTicks, std::size_t begin,
                         std::size_t end) {
  const double dScale = DecimalScale(unit.m_nScale);
  const double dMantissa = static_cast<double>(unit.m_nMantissa);
  const double dTicksPerPrice = dScale / dMantissa;
  // The block loop checks a tick with one multiplication and one division,
  // both exact operands while mantissa * 2^31 < 2^53 and the scale at most
  // 10^22, which is TicksToPrice's correctly rounded value. A block with any
  // doubt is done again one price at a time, which names the problem or
  // finds that the quick rounding was off by one.
  const bool bQuick =
      unit.m_nScale <= 22 && unit.m_nMantissa < (std::int64_t{1} << 22);
  // A unit that is a whole number, or 1 / 2^k (0.25, 0.5, 0.125), gives the
  // same exact value by one multiplication, which is much cheaper.
  double dPriceOfTick = 0.0;
  bool bMultiply = false;
  if (bQuick && unit.m_nScale == 0) {
    dPriceOfTick = dMantissa;
    bMultiply = true;
  } else if (bQuick && unit.m_nScale <= cli::kMaxDecimalDigits &&
             cli::PowerOfTen(unit.m_nScale) % unit.m_nMantissa == 0) {
    const std::int64_t nTicksPerUnit =
        cli::PowerOfTen(unit.m_nScale) / unit.m_nMantissa;
    if ((nTicksPerUnit & (nTicksPerUnit - 1)) == 0) {
      dPriceOfTick = 1.0 / static_cast<double>(nTicksPerUnit);
      bMultiply = true;
    }
  }
  for (std::size_t b = begin; b < end; b += kBlock) {
    const std::size_t e = std::min(end, b + kBlock);
    unsigned nDoubt = 1;
    if (bQuick) {
      // Loops over the block, each of a form the compiler vectorises (one
      // element type per loop, a flag kept as a double): the ticks as
      // doubles, the check that they give the prices back, and the ticks
      // as integers. An out-of-range tick is kept as 0, which gives 0 back:
      // never an out-of-range price, so such a price is in doubt too.
      double kept[kBlock];
      for (std::size_t i = b; i < e; ++i) {
        const double dTicks =
            (static_cast<double>(pPrices[i]) * dTicksPerPrice +
             kRoundingMagic) -
            kRoundingMagic;
        kept[i - b] = (dTicks >= static_cast<double>(kMinTick) &&
                       dTicks <= static_cast<double>(kMaxTick))
                          ? dTicks
                          : 0.0;
      }
      double dDoubt = 0.0;
      if (bMultiply) {
        for (std::size_t i = b; i < e; ++i) {
          const T back = static_cast<T>(kept[i - b] * dPriceOfTick);
          dDoubt = back == pPrices[i] ? dDoubt : 1.0;
        }
      } else {
        for (std::size_t i = b; i < e; ++i) {
          const T back = static_cast<T>(kept[i - b] * dMantissa / dScale);
          dDoubt = back == pPrices[i] ? dDoubt : 1.0;
        }
      }
      for (std::size_t i = b; i < e; ++i) {
        pTicks[i - begin] = static_cast<std::int32_t>(kept[i - b]);
      }
      nDoubt = dDoubt != 0.0 ? 1 : 0;
    }
    if (nDoubt != 0) {
      for (std::size_t i = b; i < e; ++i) {
        if (InputError error = FloatToTick(pPrices[i], i, unit, dTicksPerPrice,
                                           pTicks[i - begin])) {
          return error;
        }
      }
    }
  }
  return {};
}

VOLPROFILE_VECTOR_CLONES
InputError DoublesToTicks(const double *pPrices, const cli::Decimal &unit,
                          std::int32_t *pTicks, std::size_t begin,
                          std::size_t end) {
  return FloatsToTicks(pPrices, unit, pTicks, begin, end);
}

VOLPROFILE_VECTOR_CLONES
InputError SinglesToTicks(const float *pPrices, const cli::Decimal &unit,
                          std::int32_t *pTicks, std::size_t begin,
                          std::size_t end) {
  return FloatsToTicks(pPrices, unit, pTicks, begin, end);
}

// A unit M / 10^S as a reduced fraction of whole numbers: a price p is a
// whole number of ticks exactly when the numerator divides it, and is then
// (p / numerator) * denominator ticks.
struct TickFraction {
  std::int64_t m_nNumerator = 1;
  // The denominator, or 0 when it exceeds 2^31: then only a price of 0 is
  // in range.
  std::int64_t m_nDenominator = 1;
};

TickFraction FractionOf(const cli::Decimal &unit) {
  std::int64_t nNumerator = unit.m_nMantissa;
  int nTwos = unit.m_nScale;
  int nFives = unit.m_nScale;
  while (nTwos > 0 && nNumerator % 2 == 0) {
    nNumerator /= 2;
    --nTwos;
  }
  while (nFives > 0 && nNumerator % 5 == 0) {
    nNumerator /= 5;
    --nFives;
  }
  std::int64_t nDenominator = 1;
  for (int i = 0; i < nTwos && nDenominator != 0; ++i) {
    nDenominator = nDenominator > kMaxTick / 2 ? 0 : nDenominator * 2;
  }
  for (int i = 0; i < nFives && nDenominator != 0; ++i) {
    nDenominator = nDenominator > kMaxTick / 5 ? 0 : nDenominator * 5;
  }
  return {nNumerator, nDenominator};
}

// Integer prices into ticks, exactly.
template <class T>
InputError IntegersToTicks(const T *pPrices, const cli::Decimal &unit,
                           std::int32_t *pTicks, std::size_t begin,
                           std::size_t end) {
  const TickFraction fraction = FractionOf(unit);
  const std::int64_t nNumerator = fraction.m_nNumerator;
  const std::int64_t nDenominator = fraction.m_nDenominator;
  for (std::size_t i = begin; i < end; ++i) {
    const T price = pPrices[i];
    if constexpr (!std::is_signed_v<T>) {
      if (static_cast<std::uint64_t>(price) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return {InputProblem::kOutOfRange, i};
      }
    }
    const auto nPrice = static_cast<std::int64_t>(price);
    if (nPrice % nNumerator != 0) {
      return {InputProblem::kOffGrid, i};
    }
    const std::int64_t nUnits = nPrice / nNumerator;
    if (nUnits == 0) {
      pTicks[i - begin] = 0;
      continue;
    }
    if (nDenominator == 0 || nUnits < kMinTick / nDenominator ||
        nUnits > kMaxTick / nDenominator) {
      return {InputProblem::kOutOfRange, i};
    }
    pTicks[i - begin] = static_cast<std::int32_t>(nUnits * nDenominator);
  }
  return {};
}

} // namespace

InputError ToTicks(const NumericView &prices, const cli::Decimal &unit,
                   std::int32_t *pTicks, std::size_t begin, std::size_t end) {
  return Dispatch(prices, [&](auto *pPrices) -> InputError {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(pPrices)>>;
    if constexpr (std::is_integral_v<T>) {
      if (!prices.m_bTicks) {
        return IntegersToTicks(pPrices, unit, pTicks, begin, end);
      }
      for (std::size_t i = begin; i < end; ++i) {
        if (!FitsTick(pPrices[i])) {
          return {InputProblem::kOutOfRange, i};
        }
        pTicks[i - begin] = static_cast<std::int32_t>(pPrices[i]);
      }
      return {};
    } else if constexpr (std::is_same_v<T, double>) {
      return DoublesToTicks(pPrices, unit, pTicks, begin, end);
    } else {
      return SinglesToTicks(pPrices, unit, pTicks, begin, end);
    }
  });
}

namespace {

// ToPlainVolumes over an array of T, with every volume below dExactLimit
// whole taken as exact.
template <class T>
inline __attribute__((always_inline)) InputError
PlainVolumes(const T *pIn, double *pConverted, std::size_t begin,
             std::size_t end, double dExactLimit, VolumeSummary &summary) {
  // Converted first (when asked), then checked from where they are.
  if constexpr (!std::is_same_v<T, double>) {
    if (pConverted != nullptr) {
      for (std::size_t i = begin; i < end; ++i) {
        pConverted[i - begin] = static_cast<double>(pIn[i]);
      }
    }
  }
  // Flags kept as doubles, so that the compiler vectorises the loop.
  double dBad = 0.0;
  double dNotWhole = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const double dVolume = static_cast<double>(pIn[i]);
    dBad = (dVolume >= 0.0 && dVolume <= std::numeric_limits<double>::max())
               ? dBad
               : 1.0;
    // Above the limit, or NaN, a volume is not taken as exact.
    const double dWhole = (dVolume + kRoundingMagic) - kRoundingMagic;
    dNotWhole = (dWhole == dVolume && dVolume < dExactLimit) ? dNotWhole : 1.0;
  }
  if (dBad != 0.0) {
    for (std::size_t i = begin; i < end; ++i) {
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
    }
  }
  summary.m_bWhole = dNotWhole == 0.0;
  return {};
}

VOLPROFILE_VECTOR_CLONES
InputError PlainDoubleVolumes(const double *pIn, std::size_t begin,
                              std::size_t end, double dExactLimit,
                              VolumeSummary &summary) {
  return PlainVolumes(pIn, nullptr, begin, end, dExactLimit, summary);
}

} // namespace

InputError ToPlainVolumes(const NumericView &volumes, double *pConverted,
                          std::size_t begin, std::size_t end,
                          VolumeSummary &summary) {
  // Below this every volume, and the sum of all of them, is a whole number
  // below 2^52, exact in a double whatever the order of the additions.
  const double dExactLimit = std::min(
      kExactWholeLimit,
      4503599627370496.0 /
          static_cast<double>(std::max<std::size_t>(1, volumes.m_nCount)));
  return Dispatch(volumes, [&](auto *pIn) -> InputError {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(pIn)>>;
    if constexpr (std::is_same_v<T, double>) {
      return PlainDoubleVolumes(pIn, begin, end, dExactLimit, summary);
    } else {
      return PlainVolumes(pIn, pConverted, begin, end, dExactLimit, summary);
    }
  });
}

double VolumeSum(const NumericView &volumes) {
  double dSum = 0.0;
  Dispatch(volumes, [&](auto *pIn) -> InputError {
    // Four running sums, which the compiler keeps in one vector register.
    double dParts[4] = {0.0, 0.0, 0.0, 0.0};
    const std::size_t n = volumes.m_nCount;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      for (std::size_t k = 0; k < 4; ++k) {
        dParts[k] += static_cast<double>(pIn[i + k]);
      }
    }
    for (; i < n; ++i) {
      dParts[0] += static_cast<double>(pIn[i]);
    }
    dSum = (dParts[0] + dParts[1]) + (dParts[2] + dParts[3]);
    return {};
  });
  return dSum;
}

InputError ToScaledVolumes(const NumericView &volumes, int nDecimals,
                           std::int64_t *pUnits, std::size_t begin,
                           std::size_t end) {
  const std::int64_t nScale = cli::PowerOfTen(nDecimals);
  const double dScale = static_cast<double>(nScale);
  return Dispatch(volumes, [&](auto *pIn) -> InputError {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(pIn)>>;
    for (std::size_t i = begin; i < end; ++i) {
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
        pUnits[i - begin] = static_cast<std::int64_t>(nVolume) * nScale;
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
        if (static_cast<T>(static_cast<double>(nUnits) / dScale) != pIn[i]) {
          return {InputProblem::kNotWhole, i};
        }
        pUnits[i - begin] = nUnits;
      }
    }
    return {};
  });
}

} // namespace python
} // namespace volprofile
