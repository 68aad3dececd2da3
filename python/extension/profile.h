#ifndef VOLPROFILE_PYTHON_EXTENSION_PROFILE_H
#define VOLPROFILE_PYTHON_EXTENSION_PROFILE_H

#include "decimal.h"

#include <volprofile/volprofile.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace volprofile {
namespace python {

using cli::Decimal;

// A session array whose levels the module reads and fills directly.
class CLevels : public CSessionArray {
public:
  CArray<CSession, CSession &> &Levels() { return m_arrSession; }
};

// Failures the bindings turn into Python exceptions: a library or tool
// failure keeps its message and its kind.
struct MemoryFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ArchiveFailure : std::runtime_error {
  ArchiveFailure(const std::string &message, int nCause)
      : std::runtime_error(message), m_nCause(nCause) {}
  int m_nCause;
};
struct FileFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws the failure for a library exception raised while doing `what`,
// after disposing of the exception.
[[noreturn]] void RaiseLibraryFailure(CException *pException,
                                      const std::string &what);

// 10^n as a double: exact up to 10^22, the nearest double beyond (a unit
// read from prices may have more decimals than an int64 power holds).
double DecimalScale(int n);

// The most decimals a tick size of the module has.
inline constexpr int kMaxTickDecimals = 60;

// The exact decimal value nTicks * unit, rounded once to the nearest double.
double TicksToPrice(std::int64_t nTicks, const Decimal &unit);

// A volume profile with an exact decimal tick size. Levels are merged as
// they arrive by a level accumulator: plain (double volumes, added in input
// order) or scaled (whole numbers of 10^-decimals units, summed exactly).
// The merged levels are laid out once and kept until the next change.
//
// A profile made by Rows() is a grid of rows of m_nTicksPerRow ticks; its
// analysis reads it row by row with the rows' edges.
class Profile {
public:
  // nVolumeDecimals -1: plain. nTicksPerRow 0: one level per price.
  Profile(const Decimal &unit, int nVolumeDecimals, int nTicksPerRow = 0);

  const Decimal &Unit() const { return m_unit; }
  int VolumeDecimals() const { return m_nVolumeDecimals; }
  int TicksPerRow() const { return m_nTicksPerRow; }
  bool IsFolded() const { return m_bFolded; }

  // Adding validated inputs (see the bindings for the checks): ticks of
  // the unit, plain volumes or scaled units. A memory failure raises
  // MemoryFailure; the inputs before the failing one stay added.
  //
  // Ticks go through accumulators of this profile's kind: either straight
  // into Accumulator(), or into new ones that Absorb() then merges in.
  std::unique_ptr<CLevelAccumulator> NewAccumulator() const;
  CLevelAccumulator &Accumulator() {
    Changed();
    return *m_pAccumulator;
  }
  // Merges parts (accumulators from NewAccumulator, consecutive parts of
  // one input) in their order, then into this profile: it takes the merged
  // part as it is when it has no levels yet, so that a single part gives
  // the one-by-one result bit for bit. A memory failure changes nothing.
  void Absorb(std::vector<std::unique_ptr<CLevelAccumulator>> &parts);
  void AddRanges(const std::int32_t *pPrices, const std::int32_t *pHighs,
                 const std::int32_t *pLows, const double *pVolumes,
                 std::size_t nCount);
  void AddScaledRanges(const std::int32_t *pPrices, const std::int32_t *pHighs,
                       const std::int32_t *pLows, const std::int64_t *pUnits,
                       std::size_t nCount);
  // Spreads each bar's volume evenly over the ticks low to high (plain only).
  void AddSpreadBars(const std::int32_t *pHighs, const std::int32_t *pLows,
                     const double *pVolumes, std::size_t nCount);
  // Adds merged levels as ranges (price, high, low, volume).
  void AddLevels(const CArray<CSession, CSession &> &levels);

  // The merged levels, ascending by price, one per price.
  CLevels &Merged();
  int LevelCount() const { return m_pAccumulator->fnGetSize(); }
  // The sum of the merged levels' volumes, in ascending price order.
  double TotalVolume();

  // A new profile holding this one's levels merged with other's, as if
  // other's input had been added after this one's. Tick sizes and rows must
  // agree, and both volumes be doubles or both exact units
  // (std::invalid_argument otherwise); exact units of different decimals
  // merge in the finer ones.
  std::unique_ptr<Profile> Plus(const Profile &other) const;
  // Merges other into this one.
  void Merge(const Profile &other);
  std::unique_ptr<Profile> Copy() const;

  // The grid of rows of nTicksPerRow ticks (a plain profile).
  std::unique_ptr<Profile> Rows(int nTicksPerRow);
  // The row height for at most nRows rows, or the default height (nRows 0).
  int ChooseTicksPerRow(int nRows);
  // The levels folded to at most nCount adaptive levels (a plain profile).
  std::unique_ptr<Profile> Fold(int nCount);

  // Position of the point of control among Merged()'s levels.
  int PointOfControl();
  // The value area with its rows' edges: of a grid by its rows, of a
  // profile per price by rows of one tick (the empty ones between the
  // levels included), of a folded profile by its levels. The point of
  // control's price is m_nPointOfControlLow, but for a folded profile.
  CGridValueArea ValueArea(double dShare, bool bTwoRows);

  // The module's archive form, and back.
  std::string ToBytes();
  static std::unique_ptr<Profile> FromBytes(const std::string &bytes);

private:
  void Changed() { m_bMergedValid = false; }
  // Exact units brought to nVolumeDecimals, at least the profile's own.
  void Rescale(int nVolumeDecimals);
  void CheckAnalysable();
  void RequireSameKind(const Profile &other) const;

  Decimal m_unit;
  int m_nVolumeDecimals;
  int m_nTicksPerRow;
  bool m_bFolded = false;
  std::unique_ptr<CLevelAccumulator> m_pAccumulator;
  CLevels m_merged;
  bool m_bMergedValid = false;
};

} // namespace python
} // namespace volprofile

#endif // VOLPROFILE_PYTHON_EXTENSION_PROFILE_H
