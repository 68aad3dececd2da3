// Choosing a row height: the finest for a number of rows, and the default.
#include <volprofile/analysis/row_height.h>

#include <volprofile/analysis/internal/row_alignment.h>
#include <volprofile/platform/exceptions.h>

#include <algorithm>
#include <cstdint>

namespace volprofile {

namespace {

constexpr std::int64_t kNever = INT64_MAX;

// The rows of height nHeight covering nLow to nHigh, when all their edges fit
// a 32-bit price; 0 when they do not.
std::int64_t UsableRowCount(std::int64_t nLow, std::int64_t nHigh,
                            std::int64_t nHeight) {
  const std::int64_t nFirstRow = internal::RowStart(nLow, nHeight);
  const std::int64_t nLastRow = internal::RowStart(nHigh, nHeight);
  if (nFirstRow < internal::kLowestPrice ||
      nLastRow + nHeight - 1 > internal::kHighestPrice) {
    return 0;
  }
  return (nLastRow - nFirstRow) / nHeight + 1;
}

// The smallest height above nHeight at which floor(nPrice / height) changes,
// or kNever. Below zero, floor(p / K) = -1 - floor((-p - 1) / K).
std::int64_t NextQuotientChange(std::int64_t nPrice, std::int64_t nHeight) {
  const std::int64_t nNumerator = nPrice >= 0 ? nPrice : -nPrice - 1;
  const std::int64_t nQuotient = nNumerator / nHeight;
  return nQuotient == 0 ? kNever : nNumerator / nQuotient + 1;
}

void CheckRange(int nLowPrice, int nHighPrice) {
  if (nLowPrice > nHighPrice) {
    AfxThrowInvalidArgException();
  }
}

} // namespace

int ChooseRowHeight(int nLowPrice, int nHighPrice, int nRows) {
  CheckRange(nLowPrice, nHighPrice);
  if (nRows < 1) {
    AfxThrowInvalidArgException();
  }
  const std::int64_t nLow = nLowPrice;
  const std::int64_t nHigh = nHighPrice;
  const std::int64_t nTicks = nHigh - nLow + 1;
  // No height below ceil(ticks / rows) can cover the range in nRows rows.
  std::int64_t nHeight =
      std::max<std::int64_t>(1, (nTicks + nRows - 1) / nRows);
  // Between two changes of floor(low / K) and floor(high / K) the row count
  // stays the same, and the edges only move outward as K grows (the first
  // row's start down, the last row's end up): if the first height of such a
  // stretch is not usable, none of the stretch is. So the search steps from
  // one change to the next; the steps are few (tens of thousands at most,
  // near the ends of the int range) where the heights are many.
  while (nHeight <= internal::kHighestPrice) {
    const std::int64_t nCount = UsableRowCount(nLow, nHigh, nHeight);
    if (nCount != 0 && nCount <= nRows) {
      return static_cast<int>(nHeight);
    }
    const std::int64_t nNext = std::min(NextQuotientChange(nLow, nHeight),
                                        NextQuotientChange(nHigh, nHeight));
    if (nNext == kNever) {
      break;
    }
    nHeight = nNext;
  }
  AfxThrowInvalidArgException();
}

int ChooseDefaultRowHeight(int nLowPrice, int nHighPrice) {
  CheckRange(nLowPrice, nHighPrice);
  // 1, 2, 5, 10, 20, 50, ... up to 2,000,000,000, the last that fits an int.
  for (std::int64_t nDecade = 1; nDecade <= internal::kHighestPrice;
       nDecade *= 10) {
    for (std::int64_t nStep : {1, 2, 5}) {
      const std::int64_t nHeight = nDecade * nStep;
      if (nHeight > internal::kHighestPrice) {
        break;
      }
      const std::int64_t nCount =
          UsableRowCount(nLowPrice, nHighPrice, nHeight);
      if (nCount != 0 && nCount <= kDefaultMaxRows) {
        return static_cast<int>(nHeight);
      }
    }
  }
  return ChooseRowHeight(nLowPrice, nHighPrice, kDefaultMaxRows);
}

} // namespace volprofile
