// The Python module's profile: a level accumulator with a decimal tick size.
#include "profile.h"
#include "tool_defaults.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace volprofile {
namespace python {

namespace {

// Accumulates traded volume by tick price, merges profiles, lays them out as rows or folded
// levels, finds the value area and stores a profile as bytes. Volumes enter m_pAccumulator through
// the adding and merging methods, which call Changed(); analysis reads them back through Merged(),
// which keeps its layout in m_merged while m_bMergedValid holds. Volumes are either doubles,
// marked by negative m_nVolumeDecimals, or whole units of a power of ten. Rows() and Fold() leave
// their source's volumes alone and return new profiles of double volumes. Library exceptions
// arrive as CException pointers and leave as C++ exceptions through RaiseLibraryFailure().
constexpr char kMagic[8] = {'V', 'P', 'P', 'Y', 'T', 'H', 'O', 'N'};
// FromBytes() accepts this number alone, so a change to the field order or meaning in ToBytes()
// needs a new one.
constexpr std::uint32_t kVersion = 1;
// Up to 2^53 each whole number has a double of its own; 2^53 + 1 already rounds to a neighbour.
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;

std::string ArchiveCause(int nCause) {
  switch (nCause) {
  case CArchiveException::endOfFile:
    return "the data ends too early";
  case CArchiveException::badIndex:
    return "a count does not fit 32 bits";
  case CArchiveException::badClass:
    return "it holds elements of a kind that cannot be loaded";
  case CArchiveException::badSchema:
    return "it is not a volprofile profile of a known version";
  case CArchiveException::genericException:
    return "the stream holding it failed";
  // The number is kept in the text so that a cause without wording here can still be told apart.
  default:
    return "the archive failed (cause " + std::to_string(nCause) + ")";
  }
}

// Writes the low byte first by shifting, so the stored bytes do not depend on the machine's byte
// order: 258 becomes 2, 1 and six zeros. The unsigned copy makes the shifts well defined for
// negative values.
void WriteInt64(CArchive &ar, std::int64_t nValue) {
  unsigned char bytes[8];
  auto u = static_cast<std::uint64_t>(nValue);
  for (unsigned char &byte : bytes) {
    byte = static_cast<unsigned char>(u & 0xFF);
    u >>= 8;
  }
  ar.Write(bytes, sizeof bytes);
}

std::int64_t ReadInt64(CArchive &ar) {
  unsigned char bytes[8];
  // A short read must stop here, as the rest of the array would be uninitialised.
  if (ar.Read(bytes, sizeof bytes) != sizeof bytes) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  std::uint64_t u = 0;
  // Starts at the last byte because WriteInt64() stored the highest one there: 2, 1, 0... builds
  // up to 1 * 256 + 2 = 258.
  for (int i = 7; i >= 0; --i) {
    u = (u << 8) | bytes[i];
  }
  return static_cast<std::int64_t>(u);
}

[[noreturn]] void Damaged(const std::string &why) {
  throw ArchiveFailure("damaged profile bytes: " + why,
                       CArchiveException::badSchema);
}

// The whole number of 10^-nDecimals units a level's volume stands for, when
// the volume is exactly such a number that a double can carry back.
bool VolumeUnits(double dVolume, int nDecimals, std::int64_t &nUnits) {
  // With two decimals 1.25 gives 125 units, and 125 / 100 is 1.25 again, so it passes. 1.257
  // rounds to 126 units, which give 1.26, so it is refused.
  const double dScale = static_cast<double>(cli::PowerOfTen(nDecimals));
  const double dUnits = std::nearbyint(dVolume * dScale);
  // The negated comparison also turns away NaN, and it must come before the cast, which is
  // undefined for a double outside the 64-bit range.
  if (!(std::fabs(dUnits) <= static_cast<double>(kExactDoubleLimit))) {
    return false;
  }
  nUnits = static_cast<std::int64_t>(dUnits);
  return static_cast<double>(nUnits) / dScale == dVolume;
}

} // namespace

// Takes over the caught exception: each path deletes it and then throws, so control does not come
// back to the caller's catch block. That is why value-returning callers have no return after the
// call.
void RaiseLibraryFailure(CException *pException, const std::string &what) {
  if (dynamic_cast<CMemoryException *>(pException) != nullptr) {
    pException->Delete();
    throw MemoryFailure(what + ": out of memory");
  }
  if (auto *pArchive = dynamic_cast<CArchiveException *>(pException)) {
    // Copied out first, since the object must not be read after Delete(). The argument test below
    // is done before Delete() for the same reason.
    const int nCause = pArchive->m_cause;
    pException->Delete();
    throw ArchiveFailure(what + ": " + ArchiveCause(nCause), nCause);
  }
  const bool bArgument =
      dynamic_cast<CInvalidArgException *>(pException) != nullptr;
  pException->Delete();
  if (bArgument) {
    throw std::invalid_argument(what + ": the library refused the profile");
  }
  throw std::runtime_error(what + ": the library failed");
}

// Powers within cli::kMaxDecimalDigits come from integers; larger ones do not fit that table's
// range and are computed in floating point.
double DecimalScale(int n) {
  if (n <= cli::kMaxDecimalDigits) {
    return static_cast<double>(cli::PowerOfTen(n));
  }
  return std::pow(10.0, n);
}

double TicksToPrice(std::int64_t nTicks, const Decimal &unit) {
  const std::int64_t nMagnitude = nTicks < 0 ? -nTicks : nTicks;
  const double dScale = DecimalScale(unit.m_nScale);
  // 10^22 is the largest power of ten a double holds exactly. Dividing the limit by the tick count
  // tests the product without forming it, so it cannot overflow. For 401 ticks of 25 / 10^2 the
  // product is 10025 and the price 100.25.
  if (unit.m_nScale <= 22 &&
      (nMagnitude == 0 || unit.m_nMantissa <= kExactDoubleLimit / nMagnitude)) {
    // Both operands are exact, so the one division rounds correctly.
    return static_cast<double>(nTicks * unit.m_nMantissa) / dScale;
  }
  // Too large for the exact route, so the wider type carries the product. This rounds at more than
  // one step, and the result may differ from the nearest double in its last place.
  const long double dExact = static_cast<long double>(nTicks) *
                             static_cast<long double>(unit.m_nMantissa) /
                             std::pow(10.0L, unit.m_nScale);
  return static_cast<double>(dExact);
}

// Decimals of -1 stand for Python's None and select double volumes; 0 to 18 select whole units of
// 10^-decimals. A positive nTicksPerRow marks the profile as a grid of rows.
Profile::Profile(const Decimal &unit, int nVolumeDecimals, int nTicksPerRow)
    : m_unit(unit), m_nVolumeDecimals(nVolumeDecimals),
      m_nTicksPerRow(nTicksPerRow) {
  if (nVolumeDecimals < -1 || nVolumeDecimals > cli::kMaxDecimalDigits) {
    throw std::invalid_argument("volume_decimals must be None or 0 to 18");
  }
  m_pAccumulator = nVolumeDecimals < 0
                       ? std::make_unique<CLevelAccumulator>()
                       : std::make_unique<CLevelAccumulator>(nVolumeDecimals);
}

// Makes an empty accumulator of the same volume kind as this profile, so that Absorb() can put it
// in place of m_pAccumulator without a mismatch with m_nVolumeDecimals.
std::unique_ptr<CLevelAccumulator> Profile::NewAccumulator() const {
  return m_nVolumeDecimals < 0
             ? std::make_unique<CLevelAccumulator>()
             : std::make_unique<CLevelAccumulator>(m_nVolumeDecimals);
}

// Gathers the parts into parts[0] and then adds that to the profile. There must be at least one
// part, none of them null, and the caller should not use them afterwards, as parts[0] may have
// been moved away.
void Profile::Absorb(std::vector<std::unique_ptr<CLevelAccumulator>> &parts) {
  CLevelAccumulator &whole = *parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (whole.fnMerge(*parts[i]) == 0) {
      throw MemoryFailure("adding ticks: out of memory");
    }
  }
  // With nothing accumulated yet, the gathered part is taken over whole, which saves merging it
  // level by level.
  if (m_pAccumulator->fnGetSize() == 0) {
    Changed();
    m_pAccumulator = std::move(parts[0]);
    return;
  }
  if (m_pAccumulator->fnMerge(whole) == 0) {
    throw MemoryFailure("adding ticks: out of memory");
  }
  Changed();
}

void Profile::AddRanges(const std::int32_t *pPrices, const std::int32_t *pHighs,
                        const std::int32_t *pLows, const double *pVolumes,
                        std::size_t nCount) {
  // Comes before the loop because a failure midway leaves the earlier bars in the accumulator, and
  // a layout made before the call would no longer match it.
  Changed();
  for (std::size_t i = 0; i < nCount; ++i) {
    if (m_pAccumulator->fnAddRange(pPrices[i], pHighs[i], pLows[i],
                                   pVolumes[i]) == 0) {
      throw MemoryFailure("adding bars: out of memory");
    }
  }
}

void Profile::AddScaledRanges(const std::int32_t *pPrices,
                              const std::int32_t *pHighs,
                              const std::int32_t *pLows,
                              const std::int64_t *pUnits, std::size_t nCount) {
  Changed();
  for (std::size_t i = 0; i < nCount; ++i) {
    if (m_pAccumulator->fnAddScaledRange(pPrices[i], pHighs[i], pLows[i],
                                         pUnits[i]) == 0) {
      throw MemoryFailure("adding bars: out of memory");
    }
  }
}

// Shares a bar's volume equally among its ticks, both ends included: a high of 12, a low of 10 and
// a volume of 9 add 3 at each of 10, 11 and 12.
void Profile::AddSpreadBars(const std::int32_t *pHighs,
                            const std::int32_t *pLows, const double *pVolumes,
                            std::size_t nCount) {
  Changed();
  for (std::size_t i = 0; i < nCount; ++i) {
    // Counted in 64 bits, since a bar over the full 32-bit range has 2^32 ticks.
    const std::int64_t nTicks = std::int64_t{pHighs[i]} - pLows[i] + 1;
    const double dShare = pVolumes[i] / static_cast<double>(nTicks);
    // A 64-bit counter can step past the largest int and end the loop; a 32-bit one would overflow
    // when the high is that value.
    for (std::int64_t p = pLows[i]; p <= pHighs[i]; ++p) {
      if (m_pAccumulator->fnAddTick(static_cast<int>(p), dShare) == 0) {
        throw MemoryFailure("adding bars: out of memory");
      }
    }
  }
}

// Adds levels whose volumes are doubles to either kind of profile. Levels ahead of one that fails
// stay added, so callers that need all or nothing must work on a profile they can drop, as
// FromBytes() does.
void Profile::AddLevels(const CArray<CSession, CSession &> &levels) {
  Changed();
  for (int i = 0; i < levels.GetSize(); ++i) {
    const CSession &level = levels[i];
    int nAdded = 0;
    if (m_nVolumeDecimals < 0) {
      nAdded = m_pAccumulator->fnAddRange(level.m_nPrice, level.m_nHigh,
                                          level.m_nLow, level.m_dVolume);
    } else {
      std::int64_t nUnits = 0;
      // An inexact volume is refused rather than rounded, which keeps exact profiles exact.
      // FromBytes() relies on this exception to detect bad volumes.
      if (!VolumeUnits(level.m_dVolume, m_nVolumeDecimals, nUnits)) {
        throw std::invalid_argument(
            "a level's volume is not a whole number of volume units");
      }
      nAdded = m_pAccumulator->fnAddScaledRange(level.m_nPrice, level.m_nHigh,
                                                level.m_nLow, nUnits);
    }
    if (nAdded == 0) {
      throw MemoryFailure("adding levels: out of memory");
    }
  }
}

// Returns the shared layout, not a copy: a reference obtained earlier sees its contents replaced
// when the levels are laid out again.
CLevels &Profile::Merged() {
  if (!m_bMergedValid) {
    m_merged.fnRemoveAll();
    if (m_pAccumulator->fnAppendTo(m_merged) == 0) {
      // Drops a partly filled layout. The flag is still false here, so the next call tries again
      // from the start.
      m_merged.fnRemoveAll();
      throw MemoryFailure("laying out the levels: out of memory");
    }
    m_bMergedValid = true;
  }
  return m_merged;
}

void Profile::RequireSameKind(const Profile &other) const {
  // Compares the stored form, not the value: 25 / 10^2 and 250 / 10^3 count as different tick
  // sizes.
  if (m_unit.m_nMantissa != other.m_unit.m_nMantissa ||
      m_unit.m_nScale != other.m_unit.m_nScale) {
    throw std::invalid_argument(
        "cannot merge profiles of different tick sizes (" +
        cli::FormatDecimal(m_unit) + " and " +
        cli::FormatDecimal(other.m_unit) + ")");
  }
  // Tells only doubles from exact units. Two exact profiles with different decimals pass, and
  // Merge() brings them to the same unit.
  if ((m_nVolumeDecimals < 0) != (other.m_nVolumeDecimals < 0)) {
    throw std::invalid_argument(
        "cannot merge a profile of double volumes (volume_decimals=None) "
        "with one of exact volume units");
  }
  if (m_nTicksPerRow != other.m_nTicksPerRow || m_bFolded != other.m_bFolded) {
    throw std::invalid_argument(
        "cannot merge a grid of rows or a folded profile with a profile "
        "of another layout");
  }
}

std::unique_ptr<Profile> Profile::Copy() const {
  auto pCopy =
      std::make_unique<Profile>(m_unit, m_nVolumeDecimals, m_nTicksPerRow);
  // The constructor has no argument for this flag, and without it the copy would fail
  // RequireSameKind() against its source.
  pCopy->m_bFolded = m_bFolded;
  if (pCopy->m_pAccumulator->fnMerge(*m_pAccumulator) == 0) {
    throw MemoryFailure("copying a profile: out of memory");
  }
  return pCopy;
}

// Merge() calls this on copies only, so a volume that does not fit the finer unit leaves both
// original profiles as they were.
void Profile::Rescale(int nVolumeDecimals) {
  Changed();
  if (m_pAccumulator->fnRescale(1, nVolumeDecimals) == 0) {
    throw std::invalid_argument(
        "merging profiles: a volume is too large in units of 10^-" +
        std::to_string(nVolumeDecimals));
  }
  // Set only after the accumulator has changed over, so the two agree even when the rescale fails.
  m_nVolumeDecimals = nVolumeDecimals;
}

void Profile::Merge(const Profile &other) {
  RequireSameKind(other);
  // Merging a profile with itself doubles its volumes. The copy keeps the accumulator from being
  // read while it is being added to.
  if (&other == this) {
    std::unique_ptr<Profile> pSame = other.Copy();
    Merge(*pSame);
    return;
  }
  // Both are exact here, since RequireSameKind() has refused a mix with -1. Bringing 2 decimals to
  // 3 turns 125 units into 1250, still 1.25. The inner call then finds equal decimals and goes
  // straight to the plain merge.
  if (other.m_nVolumeDecimals < m_nVolumeDecimals) {
    // Exact units of other decimals: the coarser brought to the finer.
    std::unique_ptr<Profile> pFiner = other.Copy();
    pFiner->Rescale(m_nVolumeDecimals);
    Merge(*pFiner);
    return;
  }
  if (other.m_nVolumeDecimals > m_nVolumeDecimals) {
    // This profile is the coarser one, so the work is done on a copy and moved in only once both
    // steps succeed; a failure leaves this profile unchanged.
    std::unique_ptr<Profile> pFiner = Copy();
    pFiner->Rescale(other.m_nVolumeDecimals);
    pFiner->Merge(other);
    m_pAccumulator = std::move(pFiner->m_pAccumulator);
    m_nVolumeDecimals = pFiner->m_nVolumeDecimals;
    Changed();
    return;
  }
  Changed();
  if (m_pAccumulator->fnMerge(*other.m_pAccumulator) == 0) {
    throw MemoryFailure("merging profiles: out of memory");
  }
}

std::unique_ptr<Profile> Profile::Plus(const Profile &other) const {
  // Merge() checks this again, but asking first avoids copying the profile only to refuse the
  // other.
  RequireSameKind(other);
  std::unique_ptr<Profile> pSum = Copy();
  pSum->Merge(other);
  return pSum;
}

void Profile::CheckAnalysable() {
  CLevels &levels = Merged();
  if (levels.fnGetSize() == 0) {
    throw std::invalid_argument("the profile is empty");
  }
  double dTotal = 0.0;
  for (int i = 0; i < levels.fnGetSize(); ++i) {
    dTotal += levels.fnGetSession(i).m_dVolume;
  }
  // Written as a negation so that a NaN total is refused too.
  if (!(dTotal > 0.0)) {
    throw std::invalid_argument("the profile's total volume is zero");
  }
  // Finite volumes can still add up to infinity, as two of 1e308 do.
  if (std::isinf(dTotal)) {
    throw std::invalid_argument(
        "the profile's total volume is too large to add up");
  }
}

std::unique_ptr<Profile> Profile::Rows(int nTicksPerRow) {
  // A grid or folded profile no longer has its volumes per tick, so rows can be built only from
  // the original layout.
  if (m_nTicksPerRow > 0 || m_bFolded) {
    throw std::invalid_argument(
        "rows: the profile is already a grid of rows or folded");
  }
  if (nTicksPerRow < 1) {
    throw std::invalid_argument("rows: ticks_per_row must be at least 1");
  }
  CheckAnalysable();
  CLevels grid;
  try {
    BuildRowGrid(Merged(), nTicksPerRow, grid);
  } catch (CException *e) {
    RaiseLibraryFailure(e, "rows of " + std::to_string(nTicksPerRow) +
                               " ticks (at most " +
                               std::to_string(kMaxGridRows) +
                               " rows, edges within 32-bit ticks)");
  }
  // The -1 makes the grid hold double volumes whatever this profile holds, so AddLevels() takes
  // them without a whole-unit test.
  auto pGrid = std::make_unique<Profile>(m_unit, -1, nTicksPerRow);
  pGrid->AddLevels(grid.Levels());
  return pGrid;
}

// Picks a row height from the price span alone; volumes play no part. An nRows of 0 asks for the
// default height.
int Profile::ChooseTicksPerRow(int nRows) {
  CLevels &levels = Merged();
  if (levels.fnGetSize() == 0) {
    throw std::invalid_argument("rows: the profile is empty");
  }
  // Takes the first and last levels as the lowest and highest prices, which depends on the layout
  // being in ascending order.
  const int nLow = levels.fnGetSession(0).m_nPrice;
  const int nHigh = levels.fnGetSession(levels.fnGetSize() - 1).m_nPrice;
  try {
    return nRows == 0 ? ChooseDefaultRowHeight(nLow, nHigh)
                      : ChooseRowHeight(nLow, nHigh, nRows);
  } catch (CException *e) {
    RaiseLibraryFailure(e, "rows: no row height gives " +
                               std::to_string(nRows) + " rows");
  }
}

std::unique_ptr<Profile> Profile::Fold(int nCount) {
  if (nCount < 2) {
    throw std::invalid_argument("fold: the count must be at least 2");
  }
  if (m_nTicksPerRow > 0) {
    throw std::invalid_argument("fold: the profile is a grid of rows");
  }
  CheckAnalysable();
  CLevels &levels = Merged();
  // The shrink cannot fold toward an empty end level, and would remove the
  // empty levels all the same: they go first.
  CLevels kept;
  for (int i = 0; i < levels.fnGetSize(); ++i) {
    const CSession &level = levels.fnGetSession(i);
    // The zero test comes first, so an empty level is skipped without counting as a failed add.
    if (level.m_dVolume != 0.0 &&
        kept.fnAddRange(level.m_nPrice, level.m_nHigh, level.m_nLow,
                        level.m_dVolume) == 0) {
      throw MemoryFailure("fold: out of memory");
    }
  }
  // A profile that already has nCount levels or fewer is not shrunk: 5 levels folded to 8 stay 5,
  // and the result is still marked as folded.
  if (kept.fnGetSize() > nCount) {
    try {
      kept.fnShrink(nCount);
    } catch (CException *e) {
      RaiseLibraryFailure(e, "fold to " + std::to_string(nCount) + " levels");
    }
  }
  auto pFolded = std::make_unique<Profile>(m_unit, -1);
  pFolded->m_bFolded = true;
  pFolded->AddLevels(kept.Levels());
  return pFolded;
}

// Gives 0 for an empty profile, where the analysis methods throw.
double Profile::TotalVolume() {
  CLevels &levels = Merged();
  double dTotal = 0.0;
  for (int i = 0; i < levels.fnGetSize(); ++i) {
    dTotal += levels.fnGetSession(i).m_dVolume;
  }
  return dTotal;
}

int Profile::PointOfControl() {
  CheckAnalysable();
  try {
    return FindPointOfControl(Merged());
  } catch (CException *e) {
    RaiseLibraryFailure(e, "point of control");
  }
}

CGridValueArea Profile::ValueArea(double dShare, bool bTwoRows) {
  // The share is a percentage, so 70 means 70 and not 0.7. The negation refuses NaN as well.
  if (!(dShare > 0.0 && dShare <= 100.0)) {
    throw std::invalid_argument("value area: share must be above 0 and at "
                                "most 100");
  }
  CheckAnalysable();
  const ValueAreaStep step =
      bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow;
  const ValueAreaTie tie = ToolReportDefaults().m_tie;
  CLevels &levels = Merged();
  try {
    if (m_nTicksPerRow > 0) {
      return FindGridValueArea(levels, m_nTicksPerRow, dShare, step, tie);
    }
    if (!m_bFolded) {
      // Per price, the area grows tick by tick over the prices between the
      // levels too, each an empty row, as the command's rows of one tick.
      CLevels grid;
      BuildRowGrid(levels, 1, grid);
      return FindGridValueArea(grid, 1, dShare, step, tie);
    }
    CGridValueArea area;
    area.m_area = FindValueArea(levels, dShare, step, tie);
    // The edges start at opposite extremes so that the first level replaces both. Levels spanning
    // 10 to 12 and 13 to 15 then give 10 and 15.
    area.m_nLowEdge = std::numeric_limits<int>::max();
    area.m_nHighEdge = std::numeric_limits<int>::min();
    // The area holds level positions, not prices, and its last position is included. All its
    // levels are scanned because a folded level covers a range of ticks.
    for (int i = area.m_area.m_nFirst; i <= area.m_area.m_nLast; ++i) {
      const CSession &level = levels.fnGetSession(i);
      area.m_nLowEdge = std::min(area.m_nLowEdge, level.m_nLow);
      area.m_nHighEdge = std::max(area.m_nHighEdge, level.m_nHigh);
    }
    const CSession &control =
        levels.fnGetSession(area.m_area.m_nPointOfControl);
    area.m_nPointOfControlLow = control.m_nLow;
    area.m_nPointOfControlHigh = control.m_nHigh;
    return area;
  } catch (CException *e) {
    RaiseLibraryFailure(e, "value area");
  }
}

std::string Profile::ToBytes() {
  CLevels &levels = Merged();
  if (m_nVolumeDecimals >= 0) {
    for (int i = 0; i < levels.fnGetSize(); ++i) {
      std::int64_t nUnits = 0;
      // The bytes carry volumes as doubles, and FromBytes() turns them back into units with this
      // same test. Checking before writing avoids producing bytes that could not be loaded.
      if (!VolumeUnits(levels.fnGetSession(i).m_dVolume, m_nVolumeDecimals,
                       nUnits)) {
        throw std::invalid_argument(
            "a level's volume is more than 2^53 volume units, which its "
            "double cannot carry exactly");
      }
    }
  }
  std::stringbuf buffer(std::ios::out | std::ios::binary);
  try {
    CArchive ar(buffer, CArchive::store);
    // The order and width of these fields must match the reads in FromBytes().
    ar.Write(kMagic, sizeof kMagic);
    ar.WriteCount(kVersion);
    WriteInt64(ar, m_unit.m_nMantissa);
    ar.WriteCount(static_cast<std::uint32_t>(m_unit.m_nScale));
    // Shifted by one because a count is unsigned: -1 is stored as 0 and 2 decimals as 3.
    ar.WriteCount(static_cast<std::uint32_t>(m_nVolumeDecimals + 1));
    ar.WriteCount(static_cast<std::uint32_t>(m_nTicksPerRow));
    ar.WriteCount(m_bFolded ? 1 : 0);
    levels.Levels().Serialize(ar);
    // Closed inside the try block, so that a failure to flush is reported, and before the buffer
    // is read, so that its contents are complete.
    ar.Close();
  } catch (CException *e) {
    RaiseLibraryFailure(e, "storing a profile");
  }
  return buffer.str();
}

// Rebuilds a profile from ToBytes() output, testing each header field before it is used. Damaged()
// throws an object rather than a CException pointer, so its errors pass by the handler below
// unchanged.
std::unique_ptr<Profile> Profile::FromBytes(const std::string &bytes) {
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  std::unique_ptr<Profile> pProfile;
  CLevels levels;
  try {
    CArchive ar(buffer, CArchive::load);
    char magic[sizeof kMagic];
    if (ar.Read(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, kMagic, sizeof magic) != 0) {
      Damaged("not a volprofile profile");
    }
    if (ar.ReadCount() != kVersion) {
      Damaged("unknown format version");
    }
    Decimal unit;
    unit.m_nMantissa = ReadInt64(ar);
    const std::uint32_t nScale = ar.ReadCount();
    const std::uint32_t nDecimals = ar.ReadCount();
    const std::uint32_t nTicksPerRow = ar.ReadCount();
    const std::uint32_t nFolded = ar.ReadCount();
    // A multiple of ten is refused when there are decimals, leaving one form per tick size: 25 /
    // 10^2 but not 250 / 10^3. RequireSameKind() needs this, as it compares the form.
    if (unit.m_nMantissa <= 0 ||
        unit.m_nMantissa >= cli::PowerOfTen(cli::kMaxDecimalDigits) ||
        nScale > static_cast<std::uint32_t>(kMaxTickDecimals) ||
        (nScale > 0 && unit.m_nMantissa % 10 == 0)) {
      Damaged("bad tick size");
    }
    unit.m_nScale = static_cast<int>(nScale);
    // Tested while still unsigned, so the casts to int below cannot go out of range. The limit is
    // one above the largest number of decimals because of the shift in ToBytes(). A profile cannot
    // be both folded and a grid.
    if (nDecimals > static_cast<std::uint32_t>(cli::kMaxDecimalDigits) + 1 ||
        nTicksPerRow >
            static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        nFolded > 1 || (nFolded == 1 && nTicksPerRow > 0)) {
      Damaged("bad layout");
    }
    levels.Levels().Serialize(ar);
    if (buffer.in_avail() != 0) {
      Damaged("bytes after the levels");
    }
    ar.Close();
    pProfile = std::make_unique<Profile>(unit, static_cast<int>(nDecimals) - 1,
                                         static_cast<int>(nTicksPerRow));
    pProfile->m_bFolded = nFolded == 1;
  } catch (CException *e) {
    RaiseLibraryFailure(e, "loading a profile");
  }
  const CArray<CSession, CSession &> &stored = levels.Levels();
  for (int i = 0; i < stored.GetSize(); ++i) {
    const double dVolume = stored[i].m_dVolume;
    if (!(std::isfinite(dVolume) && dVolume >= 0.0)) {
      Damaged("a level's volume is negative or not finite");
    }
    // Equal prices are refused along with descending ones, so each price has one stored level.
    if (i > 0 && stored[i].m_nPrice <= stored[i - 1].m_nPrice) {
      Damaged("the levels are not in ascending order of price");
    }
  }
  // To the caller this is bad data rather than a bad argument, so the exception is changed to the
  // one used for other damage.
  try {
    pProfile->AddLevels(stored);
  } catch (const std::invalid_argument &) {
    Damaged("a level's volume is not a whole number of volume units");
  }
  return pProfile;
}

} // namespace python
} // namespace volprofile
