// The volprofile Python module: profiles from numpy arrays, files and
// DataFrames, their analysis, merging and pickling.
#include "array_input.h"
#include "bindings.h"
#include "cpu_count.h"
#include "profile.h"
#include "tick_feed.h"
#include "thread_limit.h"
#include "trade_side.h"
#include "tool_defaults.h"
#include "tool_io.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

namespace py = pybind11;

namespace volprofile {
namespace python {

// One level as levels() returns it: prices in price units.
struct PriceLevel {
  // The member names become the numpy field names through PYBIND11_NUMPY_DTYPE at the end of the
  // file, and to_pandas and to_series look up "price" and "volume" by name, so renaming one
  // changes what Python callers see. Levels fills the struct by position, so the order of the
  // members matters there too.
  double price;
  double high;
  double low;
  double volume;
};
// One level in ticks of the tick size.
struct TickLevel {
  // The same fields in the same order as PriceLevel, so that levels() differs only in the type of
  // its prices. On a tick size of 0.25, a price of 100.25 is stored here as 401.
  std::int32_t price;
  std::int32_t high;
  std::int32_t low;
  double volume;
};

// One row of an order-flow grid, prices in price units.
struct OrderFlowRecord {
  // OrderFlowRows fills this struct by position in one braced list, low first and the two flags
  // last. A member moved here without moving its value there would put numbers under the wrong
  // names without an error, since seven neighbours are doubles.
  double low;
  double high;
  double total;
  double buying;
  double selling;
  double unknown;
  double delta;
  bool buying_imbalance;
  bool selling_imbalance;
};

// The mutex is taken while the returned lock is being built, before release is destroyed and takes
// the GIL back. The thread may thus wait for the GIL with the mutex held, which cannot deadlock as
// long as nobody waits for this mutex while holding the GIL. The caller must hold the GIL on
// entry.
std::unique_lock<std::mutex> Lock(ProfileHandle &handle) {
  py::gil_scoped_release release;
  return std::unique_lock<std::mutex>(handle.m_mutex);
}

py::object PriceObject(std::int64_t nTicks, const Decimal &unit, bool bTicks) {
  if (bTicks) {
    return py::int_(nTicks);
  }
  return py::float_(TicksToPrice(nTicks, unit));
}

Decimal TickSizeFromObject(const py::handle &tickSize) {
  // Through Python's decimal, so that 0.25, "0.25", Decimal("0.25") and
  // 1e-05 all give their shortest exact decimal text.
  py::module_ decimal = py::module_::import("decimal");
  py::object text = py::isinstance<py::float_>(tickSize)
                        ? py::object(py::repr(tickSize))
                        : py::object(py::str(tickSize));
  Decimal unit;
  // A text Decimal cannot read raises a Python exception, which the empty catch below drops; a
  // number ParseTickSize refuses just falls out of the block. Both then reach the one ValueError
  // at the end, which shows the argument as the caller wrote it.
  try {
    py::object value = decimal.attr("Decimal")(text);
    // The "f" format writes a Decimal without an exponent: 1E-5 becomes 0.00001 and 1E+2 becomes
    // 100, so ParseTickSize is given plain digits.
    std::string plain =
        py::str(py::module_::import("builtins").attr("format")(value, "f"));
    if (ParseTickSize(plain, unit)) {
      return unit;
    }
  } catch (py::error_already_set &) {
  }
  throw py::value_error("tick_size must be a positive decimal such as 0.25 "
                        "(at most 18 digits), not " +
                        std::string(py::repr(tickSize)));
}

// A str or os.PathLike argument as a file name.
std::string PathArgument(const py::object &path) {
  // os.fspath returns a str unchanged and asks a path object for its text. For an int or None it
  // raises TypeError, which passes through to the caller.
  std::string name = py::str(py::module_::import("os").attr("fspath")(path));
  if (name.find('\0') != std::string::npos) {
    // The system would read the name only up to the NUL: another file.
    throw py::value_error("path " + std::string(py::repr(path)) +
                          " holds a NUL character");
  }
  return name;
}

int ThreadsArgument(const py::handle &threads) {
  // In Python bool is a subclass of int, so without the second test threads=True would be read as
  // one thread.
  if (!py::isinstance<py::int_>(threads) ||
      py::isinstance<py::bool_>(threads)) {
    throw py::type_error("threads must be an integer, not " +
                         std::string(py::repr(threads)));
  }
  const py::int_ value = py::reinterpret_borrow<py::int_>(threads);
  // The bounds are compared as Python ints, which have no size limit. A value such as 10**30
  // therefore gets this ValueError instead of failing in the conversion to int below, and that
  // conversion is left with values known to fit.
  if (value < py::int_(1) || value > py::int_(cli::kMaxThreads)) {
    throw py::value_error("threads must be 1 to " +
                          std::to_string(cli::kMaxThreads) + ", not " +
                          std::string(py::repr(threads)));
  }
  return value.cast<int>();
}

// The view borrows the array's memory, so the array must outlive it. It carries no stride or byte
// order either: the array has to be contiguous and native, as NumericArray returns it. m_bTicks
// stays false here; PriceView sets it.
NumericView View(const py::array &array) {
  NumericView view;
  view.m_pData = array.data();
  view.m_cKind = array.dtype().kind();
  view.m_nItemSize = static_cast<int>(array.itemsize());
  view.m_nCount = static_cast<std::size_t>(array.size());
  return view;
}

// A one-dimensional, contiguous numeric array of the argument, or TypeError
// or ValueError naming it.
py::array NumericArray(const py::handle &object, const char *name) {
  // The c_style flag asks for contiguous memory, which View relies on. A slice with a step such as
  // prices[::2] is copied to get it, while an array that is contiguous already comes back without
  // a copy.
  py::array array = py::array::ensure(object, py::array::c_style);
  if (!array) {
    PyErr_Clear();
    throw py::type_error(std::string(name) + " must be a numeric array");
  }
  if (array.ndim() == 1 && std::string("OUS").find(array.dtype().kind()) !=
                               std::string::npos) {
    // Nullable pandas columns, texts and decimal.Decimal values: made
    // numeric by the package (volprofile._numeric_values).
    array = py::array::ensure(
        py::module_::import("volprofile")
            .attr("_numeric_values")(object, name),
        py::array::c_style);
  }
  // Read only now, so that the package's converted values pass the same checks as a numeric array
  // given directly. Bool, complex and datetime arrays have other kinds and end in the TypeError,
  // and so does an array of objects with two dimensions, which the branch above leaves alone.
  const char cKind = array.dtype().kind();
  if (cKind != 'i' && cKind != 'u' && cKind != 'f') {
    throw py::type_error(std::string(name) +
                         " must be an array of integers or floats, not " +
                         std::string(py::str(array.dtype())));
  }
  // Half and extended precision floats also have kind 'f', so the kind alone does not settle the
  // element type; the size has to be tested with it.
  if (cKind == 'f' && array.itemsize() != 4 && array.itemsize() != 8) {
    throw py::type_error(std::string(name) +
                         " must be float32 or float64, not " +
                         std::string(py::str(array.dtype())));
  }
  // The conversion changes only the order of the bytes, not the kind or the size, so the checks
  // made above still hold for the new array.
  if (!array.dtype().attr("isnative").cast<bool>()) {
    // Bytes in the other order ('>f8' on this machine): a native copy.
    array = py::array::ensure(
        array.attr("astype")(array.dtype().attr("newbyteorder")("=")),
        py::array::c_style);
  }
  // This also refuses a single number: prices=5 becomes an array of no dimensions and is reported
  // as 0-dimensional.
  if (array.ndim() != 1) {
    throw py::value_error(std::string(name) + " must be one-dimensional, not " +
                          std::to_string(array.ndim()) + "-dimensional");
  }
  // The limit keeps the element count of one call within int, the type this code also counts
  // levels in.
  if (array.size() > INT_MAX) {
    throw py::value_error(std::string(name) + " has " +
                          std::to_string(array.size()) +
                          " elements, more than 2147483647: add them in "
                          "parts");
  }
  return array;
}

void RequireSameLength(const py::array &a, const char *aName,
                       const py::array &b, const char *bName) {
  // The code that follows takes the element count from one array and reads the others up to it, so
  // equal lengths are a precondition of the loops and not just a courtesy to the caller.
  if (a.size() != b.size()) {
    throw py::value_error(std::string(aName) + " and " + bName +
                          " differ in length (" + std::to_string(a.size()) +
                          " and " + std::to_string(b.size()) + ")");
  }
}

// The message of an input problem, with the element's value.
[[noreturn]] void RaiseInputError(const InputError &error,
                                  const py::array &array, const char *name,
                                  const Decimal &unit, int nVolumeDecimals) {
  const std::string element =
      std::string(name) + "[" + std::to_string(error.m_nIndex) + "]";
  // The element is read from the array again, since InputError carries only its index. item()
  // turns the numpy scalar into a plain Python number, so the message says 100.3 without the numpy
  // type around it. This calls into Python, so the GIL must be held, and the index must lie in the
  // array passed.
  const std::string value =
      py::repr(array[py::int_(error.m_nIndex)].attr("item")());
  const std::string tick = cli::FormatDecimal(unit);
  switch (error.m_problem) {
  case InputProblem::kNotANumber:
    throw py::value_error(element + " is NaN");
  case InputProblem::kOffGrid:
    throw py::value_error(element + " = " + value +
                          " is not a multiple of the tick size " + tick);
  case InputProblem::kOutOfRange:
    if (std::string(name) == "volumes") {
      throw py::value_error(element + " = " + value +
                            " is too large for 64-bit volume units");
    }
    throw py::value_error(element + " = " + value +
                          " is out of range: more than 2^31 ticks of " + tick);
  case InputProblem::kNegative:
    throw py::value_error(element + " = " + value + " is negative");
  case InputProblem::kInfinite:
    throw py::value_error(element + " is infinite");
  case InputProblem::kNotWhole:
    throw py::value_error(element + " = " + value +
                          " is not a whole number of units of 10^-" +
                          std::to_string(nVolumeDecimals));
  // The text names low itself, so this problem has to be raised with the array and name of the
  // highs: high[3] = 99.5 is below low[3].
  case InputProblem::kHighBelowLow:
    throw py::value_error(element + " = " + value + " is below low[" +
                          std::to_string(error.m_nIndex) + "]");
  case InputProblem::kPriceOutsideBar:
    throw py::value_error(element + " = " + value +
                          " lies outside the bar's range low to high");
  // The problem concerns a bar's high and low together, so the message gives the bar's index and
  // uses neither the name nor the value of an element. AddBars can leave the name empty for it.
  case InputProblem::kSpreadTooWide:
    throw py::value_error("the bar at index " + std::to_string(error.m_nIndex) +
                          " spans more than " +
                          std::to_string(kMaxSpreadTicks) +
                          " ticks, more than spread spreads a bar over");
  // Listed so that the switch names each enumerator. Callers come here only with a problem set;
  // the throw after the switch keeps the promise of [[noreturn]] even if one did not.
  case InputProblem::kNone:
    break;
  }
  throw py::value_error(element + " is not a valid input");
}

// The caller owns the raw pointer: a bound function that returns it leaves it to pybind11, which
// deletes it with the Python object. No Python object is touched here, so this may be called with
// the GIL released, as the bindings of rows and fold do.
ProfileHandle *NewHandle(std::unique_ptr<Profile> pProfile) {
  return new ProfileHandle(std::move(pProfile));
}

// Unlike NewHandle this creates a Python object, so the GIL must be held. The object takes
// ownership of the handle.
py::object TakeProfile(std::unique_ptr<Profile> pProfile) {
  return py::cast(NewHandle(std::move(pProfile)),
                  py::return_value_policy::take_ownership);
}

namespace {

// The parts an array of nCount elements is converted and added in: the
// threads asked for (None: DefaultThreads(), at most kMostParts), one for
// arrays too small to be worth a thread.
constexpr int kMostParts = 8;
// 2^19 is 524,288 elements. The division in PartsFor rounds down, so an array is split in two only
// from 1,048,576 elements on, and no part of an even split is smaller than this.
constexpr std::size_t kElementsPerPart = std::size_t{1} << 19;

// The threads argument is checked before the array's size is looked at, so a wrong value is
// refused for small arrays too. For 2,000,000 elements and no argument on a machine where
// DefaultThreads() gives 16, 8 threads are wanted, 2,000,000 / 524,288 makes 3 worth it, and the
// result is 3. An empty array still gives 1.
int PartsFor(std::size_t nCount, const py::object &threadsObject) {
  std::optional<int> threads;
  if (!threadsObject.is_none()) {
    threads = ThreadsArgument(threadsObject);
  }
  const int nWanted =
      threads ? *threads : std::min<int>(kMostParts, cli::DefaultThreads());
  const std::size_t nWorth =
      std::max<std::size_t>(1, nCount / kElementsPerPart);
  return static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(nWanted), nWorth));
}

// With bTicks, an integer array of ticks, marked so on its view.
NumericView PriceView(const py::array &prices, bool bTicks) {
  // Floats are refused with bTicks even when they are whole: 401.0 could be a price as well as a
  // tick number. Signed and unsigned integers of any size pass, and ToTicks checks that they fit
  // 32 bits.
  NumericView view = View(prices);
  if (bTicks && view.m_cKind == 'f') {
    throw py::type_error("ticks=True takes integer arrays of ticks, not " +
                         std::string(py::str(prices.dtype())));
  }
  view.m_bTicks = bTicks;
  return view;
}

// Arguments are converted and compared in length before the profile's lock is taken, so a wrong
// one is refused without waiting. The adding then runs with the lock held and the GIL released. It
// only records what went wrong, because Python exceptions can be raised only once the inner block
// has ended and the GIL is back.
void AddTicks(ProfileHandle &handle, const py::handle &pricesObject,
              const py::handle &volumesObject, bool bTicks,
              const py::object &threads) {
  // These locals keep the arrays alive, possibly as converted copies, while the views made below
  // point into their memory. They must stay in scope until the adding is done and the message has
  // been written.
  const py::array prices = NumericArray(pricesObject, "prices");
  const py::array volumes = NumericArray(volumesObject, "volumes");
  RequireSameLength(prices, "prices", volumes, "volumes");
  const NumericView priceView = PriceView(prices, bTicks);
  const NumericView volumeView = View(volumes);
  const int nParts = PartsFor(priceView.m_nCount, threads);
  auto lock = Lock(handle);
  Profile &profile = *handle.m_pProfile;
  FeedProblem problem;
  bool bOverflows = false;
  {
    py::gil_scoped_release release;
    // A negative VolumeDecimals() marks a plain profile of doubles. Profiles of whole units are
    // not tested here, since their volumes are bounded by 64-bit units instead.
    if (profile.VolumeDecimals() < 0) {
      // Plain sums are doubles: past the largest one a level would become
      // infinite. Checked on the whole input, so that nothing is added; a
      // level's sum is at most the total, whose rounding the margin covers.
      const double dLimit = std::numeric_limits<double>::max() * 0.999999;
      const double dSum = VolumeSum(volumeView);
      // The first comparison catches input that is too large by itself, the second input that is
      // too large on top of what the profile holds. With a NaN among the volumes dSum is NaN and
      // both comparisons are false, so such input goes on to AddTickArrays like any other.
      if (dSum > dLimit || dSum + profile.TotalVolume() > dLimit) {
        VolumeSummary summary;
        // A sum past the limit may come from one infinite volume rather than from many large ones.
        // This pass converts nothing (null target) and only looks for a bad element: [1, inf] is
        // reported as volumes[1] being infinite, while [1e308, 1e308] has no bad element, so its
        // sum is to blame and bOverflows is set.
        problem = {ToPlainVolumes(volumeView, nullptr, 0,
                                  volumeView.m_nCount, summary),
                   true};
        bOverflows = !problem;
      }
    }
    if (!problem && !bOverflows) {
      problem = AddTickArrays(profile, priceView, volumeView, nParts);
    }
  }
  if (bOverflows) {
    throw py::value_error("volumes: their sums would overflow a double "
                          "(more than 1.8e308 in all); scale them down, or "
                          "use volume_decimals for exact sums");
  }
  // The flag tells which array the index belongs to; the wrong array here would print an unrelated
  // value. Prices pass -1 for the decimals, which only the message on volumes that are not whole
  // units uses.
  if (problem && problem.m_bInVolumes) {
    RaiseInputError(problem.m_error, volumes, "volumes", profile.Unit(),
                    profile.VolumeDecimals());
  }
  if (problem) {
    RaiseInputError(problem.m_error, prices, "prices", profile.Unit(), -1);
  }
}

// Whole-array conversions, for the bars.
InputError AllTicks(const NumericView &view, const Decimal &unit,
                    std::vector<std::int32_t> &ticks) {
  // The whole array is converted at once, from 0, so an index in the returned error needs no
  // offset before it goes into a message.
  ticks.resize(view.m_nCount);
  return ToTicks(view, unit, ticks.data(), 0, view.m_nCount);
}

// Nothing is added until all input has passed: high, low and price are converted whole, then each
// bar's prices are compared, then the volumes are checked, and only then is the profile changed by
// a single call. A new check belongs before that call, or a refused input could leave part of its
// bars behind.
void AddBars(ProfileHandle &handle, const py::handle &highObject,
             const py::handle &lowObject, const py::handle &volumeObject,
             const py::object &priceObject, bool bSpread, bool bTicks) {
  const py::array highs = NumericArray(highObject, "high");
  const py::array lows = NumericArray(lowObject, "low");
  const py::array volumes = NumericArray(volumeObject, "volume");
  RequireSameLength(highs, "high", lows, "low");
  RequireSameLength(highs, "high", volumes, "volume");
  std::optional<py::array> prices;
  if (!priceObject.is_none()) {
    prices = NumericArray(priceObject, "price");
    RequireSameLength(highs, "high", *prices, "price");
  }
  auto lock = Lock(handle);
  Profile &profile = *handle.m_pProfile;
  // A volume of 1 spread over 3 ticks gives a third per tick, which is a whole number of units for
  // no count of decimals. The test needs the profile's settings, so it comes after the lock.
  if (bSpread && profile.VolumeDecimals() >= 0) {
    throw py::value_error("spread divides volumes, which a profile of whole "
                          "volume units (volume_decimals) cannot hold "
                          "exactly");
  }
  const NumericView highView = PriceView(highs, bTicks);
  const NumericView lowView = PriceView(lows, bTicks);
  const NumericView volumeView = View(volumes);
  // Without a price argument this is an empty view. It is never read then, since the conversion
  // below tests prices first.
  const NumericView priceView =
      prices ? PriceView(*prices, bTicks) : NumericView{};
  std::vector<std::int32_t> highTicks;
  std::vector<std::int32_t> lowTicks;
  std::vector<std::int32_t> priceTicks;
  std::vector<double> plain;
  std::vector<std::int64_t> units;
  InputError error;
  const char *name = "";
  // The name and this pointer travel with error: a step that finds a problem in another array sets
  // both, so that RaiseInputError shows the element from the right one. The highs are the starting
  // value, which suits the high conversion and the checks that compare high with low.
  const py::array *pArray = &highs;
  {
    py::gil_scoped_release release;
    const Decimal &unit = profile.Unit();
    const std::size_t n = highView.m_nCount;
    if ((error = AllTicks(highView, unit, highTicks))) {
      name = "high";
    } else if ((error = AllTicks(lowView, unit, lowTicks))) {
      name = "low";
      pArray = &lows;
    } else if (prices && (error = AllTicks(priceView, unit, priceTicks))) {
      name = "price";
      pArray = &*prices;
    }
    // The loop stops at the first problem, whether found here or in the conversions before it. In
    // the latter case it does not run at all, which matters because some tick vectors may then
    // still be empty.
    for (std::size_t i = 0; !error && i < n; ++i) {
      if (highTicks[i] < lowTicks[i]) {
        error = {InputProblem::kHighBelowLow, i};
        name = "high";
      } else if (bSpread && std::int64_t{highTicks[i]} - lowTicks[i] + 1 >
                                kMaxSpreadTicks) {
        // The count includes both ends, so low 100 and high 103 make 4 ticks. It is taken in 64
        // bits, because the extremes of 32-bit ticks are 2^32 ticks apart, and after the test for
        // high below low, so it is at least 1 here.
        error = {InputProblem::kSpreadTooWide, i};
      } else if (prices && (priceTicks[i] < lowTicks[i] ||
                            priceTicks[i] > highTicks[i])) {
        // A price equal to the bar's low or high is inside the bar.
        error = {InputProblem::kPriceOutsideBar, i};
        name = "price";
        pArray = &*prices;
      }
    }
    if (!error && !prices) {
      // The middle of the bar, a half to the lower tick.
      priceTicks.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        // For high 401 and low 398 the sum is 799 and the middle 399. Below zero, -3 and -4 sum to
        // -7 and give -4, where plain integer division would round up to -3. The sum needs 64
        // bits, but the result lies between low and high and so fits 32 again.
        priceTicks[i] = static_cast<std::int32_t>(
            cli::FloorDiv(std::int64_t{highTicks[i]} + lowTicks[i], 2));
      }
    }
    if (!error) {
      const double *pVolumes = nullptr;
      if (profile.VolumeDecimals() < 0) {
        VolumeSummary summary;
        // An array of doubles is read where it lies: the vector stays empty and ToPlainVolumes
        // gets a null target, so it only checks. Other types, float32 included, are converted into
        // the vector, and pVolumes points there.
        const bool bInPlace =
            volumeView.m_cKind == 'f' && volumeView.m_nItemSize == 8;
        plain.resize(bInPlace ? 0 : n);
        pVolumes = bInPlace ? static_cast<const double *>(volumeView.m_pData)
                            : plain.data();
        if ((error =
                 ToPlainVolumes(volumeView, bInPlace ? nullptr : plain.data(),
                                0, n, summary))) {
          name = "volume";
          pArray = &volumes;
        } else if (bSpread) {
          // Only high and low go into the spread. A price argument given along with it has still
          // been converted and checked against its bar above, but takes no part in where the
          // volume goes.
          profile.AddSpreadBars(highTicks.data(), lowTicks.data(), pVolumes, n);
        } else {
          profile.AddRanges(priceTicks.data(), highTicks.data(),
                            lowTicks.data(), pVolumes, n);
        }
      } else if ((units.resize(n),
                  error = ToScaledVolumes(volumeView, profile.VolumeDecimals(),
                                          units.data(), 0, n))) {
        name = "volume";
        pArray = &volumes;
      } else {
        // Spread bars never get here, as they were refused above for a profile of whole units. The
        // units vector was sized within the condition above, before ToScaledVolumes wrote n
        // elements into it.
        profile.AddScaledRanges(priceTicks.data(), highTicks.data(),
                                lowTicks.data(), units.data(), n);
      }
    }
  }
  // The GIL is back here and the profile's lock is still held, so its unit can be read for the
  // message.
  if (error) {
    RaiseInputError(error, *pArray, name, profile.Unit(),
                    profile.VolumeDecimals());
  }
}

py::array Levels(ProfileHandle &handle, bool bTicks) {
  auto lock = Lock(handle);
  Profile &profile = *handle.m_pProfile;
  // The levels are the profile's own, not a copy, and pLevels points into their storage. The lock
  // therefore has to last until the loop has copied the final one.
  CLevels &levels = profile.Merged();
  const int n = levels.fnGetSize();
  const CSession *pLevels = levels.Levels().GetData();
  if (bTicks) {
    py::array_t<TickLevel> out(n);
    TickLevel *pOut = out.mutable_data();
    for (int i = 0; i < n; ++i) {
      pOut[i] = {pLevels[i].m_nPrice, pLevels[i].m_nHigh, pLevels[i].m_nLow,
                 pLevels[i].m_dVolume};
    }
    return std::move(out);
  }
  // The numpy array is allocated while the GIL is held; only the filling below runs without it.
  // That is possible because no other thread can know of the array yet, and the loop makes no
  // Python calls.
  py::array_t<PriceLevel> out(n);
  PriceLevel *pOut = out.mutable_data();
  const Decimal unit = profile.Unit();
  {
    py::gil_scoped_release release;
    for (int i = 0; i < n; ++i) {
      pOut[i] = {TicksToPrice(pLevels[i].m_nPrice, unit),
                 TicksToPrice(pLevels[i].m_nHigh, unit),
                 TicksToPrice(pLevels[i].m_nLow, unit), pLevels[i].m_dVolume};
    }
  }
  return std::move(out);
}

// Runs f on the two profiles, each locked once.
template <class F> auto WithBoth(ProfileHandle &a, ProfileHandle &b, F &&f) {
  // std::mutex must not be locked twice by one thread, and p + p or p == p passes the same handle
  // for both sides, so that case takes the lock once.
  if (&a == &b) {
    auto lock = Lock(a);
    py::gil_scoped_release release;
    return f();
  }
  std::unique_lock<std::mutex> lockA(a.m_mutex, std::defer_lock);
  std::unique_lock<std::mutex> lockB(b.m_mutex, std::defer_lock);
  py::gil_scoped_release release;
  // std::lock takes both mutexes without a fixed order and without deadlock, so one thread may
  // compute a + b while another computes b + a. The GIL is released first, as for any wait on
  // these locks. f also runs without the GIL and must not touch Python objects; the callers return
  // a bool, an int or a raw handle.
  std::lock(lockA, lockB);
  return f();
}

py::bytes ToBytes(ProfileHandle &handle) {
  auto lock = Lock(handle);
  std::string bytes;
  {
    py::gil_scoped_release release;
    bytes = handle.m_pProfile->ToBytes();
  }
  // py::bytes copies the string into a Python object, which needs the GIL, so it happens after the
  // block that built the string without it.
  return py::bytes(bytes);
}

ProfileHandle *FromBytes(const py::bytes &data) {
  // The bytes are copied out of the Python object before the GIL is released. No lock is needed,
  // because the new profile is not reachable from any other thread. If reading fails, the
  // exception passes the end of the block, which takes the GIL back before pybind11 translates it.
  std::string bytes = data;
  std::unique_ptr<Profile> pProfile;
  {
    py::gil_scoped_release release;
    pProfile = Profile::FromBytes(bytes);
  }
  return NewHandle(std::move(pProfile));
}

bool Equal(ProfileHandle &a, ProfileHandle &b) {
  return WithBoth(a, b, [&] {
    Profile &x = *a.m_pProfile;
    Profile &y = *b.m_pProfile;
    // Levels hold tick numbers, which can be compared only on the same tick size: tick 4 is 1.00
    // at 0.25 but 2.00 at 0.5. Testing the settings first also spares profiles that differ in them
    // the walk over their levels.
    if (x.Unit().m_nMantissa != y.Unit().m_nMantissa ||
        x.Unit().m_nScale != y.Unit().m_nScale ||
        x.TicksPerRow() != y.TicksPerRow() || x.IsFolded() != y.IsFolded()) {
      return false;
    }
    CLevels &levelsX = x.Merged();
    CLevels &levelsY = y.Merged();
    if (levelsX.fnGetSize() != levelsY.fnGetSize()) {
      return false;
    }
    // The sizes are equal by now, so one index serves both sides. Volumes are compared with no
    // tolerance: two plain profiles whose sums were rounded differently count as different.
    for (int i = 0; i < levelsX.fnGetSize(); ++i) {
      const CSession &l = levelsX.fnGetSession(i);
      const CSession &r = levelsY.fnGetSession(i);
      if (l.m_nPrice != r.m_nPrice || l.m_nHigh != r.m_nHigh ||
          l.m_nLow != r.m_nLow || l.m_dVolume != r.m_dVolume) {
        return false;
      }
    }
    return true;
  });
}

// The reverse of the constructor, which stores None as -1.
py::object VolumeDecimalsObject(const Profile &profile) {
  if (profile.VolumeDecimals() < 0) {
    return py::none();
  }
  return py::int_(profile.VolumeDecimals());
}

// A copy of the profile's merged levels, taken under its lock, so that
// several profiles (maybe one and the same) are read without holding two
// locks at once.
void CopyLevels(ProfileHandle &handle, CLevels &copy, Decimal &unit) {
  auto lock = Lock(handle);
  Profile &profile = *handle.m_pProfile;
  // Levels of rows or folds stand for ranges of prices, whereas the grid's rows are to be cut from
  // single prices.
  if (profile.TicksPerRow() > 0 || profile.IsFolded()) {
    throw py::value_error(
        "order flow: the profiles must be per price, not rows or folded");
  }
  unit = profile.Unit();
  // The levels are appended, so copy must come in empty. A result of 0 is taken as a lack of
  // memory.
  if (copy.fnAppendArray(profile.Merged()) == 0) {
    throw MemoryFailure("order flow: out of memory");
  }
}

// The order flow of four profiles of one input (all trades, and those of
// each aggressor side) on rows of nTicksPerRow ticks.
py::array OrderFlowRows(ProfileHandle &total, ProfileHandle &buying,
                        ProfileHandle &selling, ProfileHandle &unknown,
                        int nTicksPerRow, double dRatio, bool bDiagonal,
                        double dMinVolume) {
  CLevels levels[4];
  Decimal units[4];
  // The order is that of the arguments of grid.Build below, and index 0, the total, is the
  // reference: its unit is compared with those of the three sides and later turns the rows into
  // prices.
  ProfileHandle *handles[4] = {&total, &buying, &selling, &unknown};
  for (int i = 0; i < 4; ++i) {
    CopyLevels(*handles[i], levels[i], units[i]);
    if (units[i].m_nMantissa != units[0].m_nMantissa ||
        units[i].m_nScale != units[0].m_nScale) {
      throw py::value_error("order flow: the profiles differ in tick size");
    }
  }
  if (levels[0].fnGetSize() == 0) {
    throw py::value_error("order flow: the profile is empty");
  }
  CImbalanceRule rule;
  rule.m_dRatio = dRatio;
  rule.m_dMinVolume = dMinVolume;
  rule.m_comparison = bDiagonal ? ImbalanceComparison::kDiagonal
                                : ImbalanceComparison::kHorizontal;
  // This setting has no argument of its own; it is taken from the tool's defaults, so that it
  // stays the same as in the tool's reports.
  rule.m_againstZero = ToolReportDefaults().m_imbalance.m_againstZero;
  COrderFlowGrid grid;
  std::vector<OrderFlowRecord> rows;
  {
    py::gil_scoped_release release;
    try {
      grid.Build(levels[0], levels[1], levels[2], levels[3], nTicksPerRow);
      const Decimal &unit = units[0];
      for (int i = 0; i < grid.GetRowCount(); ++i) {
        const COrderFlowRow row = grid.GetRow(i);
        const CRowImbalance imbalance = FindRowImbalance(grid, i, rule);
        // The values must follow the order of the members of OrderFlowRecord. They are collected
        // in a plain vector because the numpy array can only be made once the GIL is held again,
        // after this block.
        rows.push_back(
            {TicksToPrice(row.m_nLow, unit), TicksToPrice(row.m_nHigh, unit),
             row.m_dTotal, row.m_dBuying, row.m_dSelling, row.m_dUnknown,
             row.m_dDelta, imbalance.m_bBuying, imbalance.m_bSelling});
      }
    } catch (CException *e) {
      // The library throws CException by pointer, a type the exception translator of this module
      // has no case for. It is passed on here together with the conditions the arguments may have
      // broken.
      RaiseLibraryFailure(e, "order flow (the sides' prices must lie in the "
                             "total's rows; ratio above 1, minimum volume "
                             "not below 0)");
    }
  }
  py::array_t<OrderFlowRecord> out(static_cast<py::ssize_t>(rows.size()));
  std::copy(rows.begin(), rows.end(), out.mutable_data());
  return std::move(out);
}

// The fewest decimals d (at most nMost) for which every volume is a whole
// number of 10^-d units, as a profile of volume_decimals=d takes them; None
// when there are none, or a volume is negative, NaN or infinite.
py::object ExactVolumeDecimals(const py::handle &volumesObject, int nMost) {
  const py::array volumes = NumericArray(volumesObject, "volumes");
  const NumericView view = View(volumes);
  // Converting in steps of 4096 keeps the scratch buffer small and lets a try at too few decimals
  // end soon after the first volume that does not fit. The converted units are overwritten step by
  // step; only the error matters.
  constexpr std::size_t kStep = 4096;
  std::vector<std::int64_t> units(std::min(kStep, view.m_nCount));
  int nFound = -1;
  {
    py::gil_scoped_release release;
    // Decimals are tried upwards, so the first that fits is the fewest. For [0.5, 0.25], d = 0
    // fails on 0.5, d = 1 fails on 0.25 (2.5 units), and d = 2 gives 50 and 25, so the result is
    // 2. An empty array has nothing to fail on and gives 0.
    for (int d = 0; d <= std::min(nMost, cli::kMaxDecimalDigits) && nFound < 0;
         ++d) {
      bool bWhole = true;
      bool bRefused = false;
      for (std::size_t b = 0; b < view.m_nCount && bWhole; b += kStep) {
        const InputError error = ToScaledVolumes(
            view, d, units.data(), b, std::min(view.m_nCount, b + kStep));
        bWhole = !error;
        // Only a volume that is not whole can be cured by more decimals. A negative, NaN or
        // infinite one stays bad at any d, and one beyond 64-bit units only grows with d, so the
        // search ends there and the result is None.
        bRefused = error && error.m_problem != InputProblem::kNotWhole;
      }
      if (bRefused) {
        break;
      }
      nFound = bWhole ? d : -1;
    }
  }
  return nFound < 0 ? py::object(py::none()) : py::object(py::int_(nFound));
}

// Sides of trades as the command reads a side column's fields ("B", "sell",
// "bid", "1", "" for unknown): 1 buy, -1 sell, 0 unknown.
py::array_t<std::int8_t> TradeSideCodes(const std::vector<std::string> &texts) {
  py::array_t<std::int8_t> codes(static_cast<py::ssize_t>(texts.size()));
  std::int8_t *pCodes = codes.mutable_data();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    cli::TradeSide side = cli::TradeSide::kUnknown;
    // A null result means success, with the side stored in the last argument. Otherwise it is the
    // reason, which completes the message after the text that was refused.
    if (const char *why = cli::ParseTradeSide(
            texts[i], cli::SideColumnKind::kSide, side)) {
      throw py::value_error("sides[" + std::to_string(i) + "] = " +
                            std::string(py::repr(py::str(texts[i]))) +
                            " " + why);
    }
    pCodes[i] = side == cli::TradeSide::kBuy    ? 1
                : side == cli::TradeSide::kSell ? -1
                                                : 0;
  }
  return codes;
}

// The plain library path, for the tests: ticks added one by one to a
// session array and sorted and merged.
py::array SessionArrayLevels(const py::array_t<std::int32_t> &prices,
                             const py::array_t<double> &volumes) {
  if (prices.size() != volumes.size()) {
    throw py::value_error("prices and volumes differ in length");
  }
  CLevels levels;
  const std::int32_t *pPrices = prices.data();
  const double *pVolumes = volumes.data();
  for (py::ssize_t i = 0; i < prices.size(); ++i) {
    // A result of 0 means the tick was not added for lack of memory.
    if (levels.fnAddTick(pPrices[i], pVolumes[i]) == 0) {
      throw MemoryFailure("out of memory");
    }
  }
  try {
    levels.fnSortAndMerge();
  } catch (CException *e) {
    RaiseLibraryFailure(e, "sort and merge");
  }
  const int n = levels.fnGetSize();
  py::array_t<TickLevel> out(n);
  TickLevel *pOut = out.mutable_data();
  for (int i = 0; i < n; ++i) {
    const CSession &level = levels.fnGetSession(i);
    pOut[i] = {level.m_nPrice, level.m_nHigh, level.m_nLow, level.m_dVolume};
  }
  return std::move(out);
}

// The library's own time for ticks already in the library's types: the
// level accumulator fed one tick at a time, then its levels laid out (or the
// session array's add and sort-and-merge). Seconds, for the benchmark.
double TimeLibrary(const py::array_t<std::int32_t> &prices,
                   const py::array_t<double> &volumes, bool bSessionArray) {
  const std::int32_t *pPrices = prices.data();
  const double *pVolumes = volumes.data();
  // The shorter length is used, so that arrays of different sizes are not read past their end.
  const py::ssize_t n = std::min(prices.size(), volumes.size());
  py::gil_scoped_release release;
  // The clock starts after pybind11 has converted the arguments and the GIL is released, so
  // neither is counted. It is a steady clock, which does not jump when the system time is set.
  const auto start = std::chrono::steady_clock::now();
  CLevels levels;
  if (bSessionArray) {
    for (py::ssize_t i = 0; i < n; ++i) {
      levels.fnAddTick(pPrices[i], pVolumes[i]);
    }
    try {
      levels.fnSortAndMerge();
    } catch (CException *e) {
      RaiseLibraryFailure(e, "sort and merge");
    }
  } else {
    CLevelAccumulator accumulator;
    for (py::ssize_t i = 0; i < n; ++i) {
      accumulator.fnAddTick(pPrices[i], pVolumes[i]);
    }
    accumulator.fnAppendTo(levels);
  }
  // Read while levels still exists, so freeing it is not timed. The accumulator has gone out of
  // scope by now, so its release is part of the time.
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

// One developing step of a session as read_csv_report gives it.
struct DevelopingRecord {
  // Taken over unchanged from the tool's developing point, while the three prices after it are
  // converted from ticks to price units. ReadFilesBinding fills the struct by position.
  std::int64_t end;
  double point_of_control;
  double value_area_low;
  double value_area_high;
};

// The tool's option of a keyword of read_csv: where its value goes.
void SetToolOption(cli::Options &options, const std::string &key,
                   const py::handle &value) {
  // The maps lead from a keyword to a pointer to the member that holds its value, so one
  // assignment below serves a whole group. Another keyword of the same type needs only another
  // entry. They are static and thus built once, on the first call.
  static const std::map<std::string, std::string cli::Options::*> kTexts = {
      {"bar_price", &cli::Options::m_barPrice},
      {"delimiter", &cli::Options::m_delimiter},
      {"classify", &cli::Options::m_classify}};
  static const std::map<std::string, std::string cli::ColumnNames::*>
      kColumns = {{"price_column", &cli::ColumnNames::m_price},
                  {"volume_column", &cli::ColumnNames::m_volume},
                  {"high_column", &cli::ColumnNames::m_high},
                  {"low_column", &cli::ColumnNames::m_low},
                  {"side_column", &cli::ColumnNames::m_side},
                  {"open_column", &cli::ColumnNames::m_open}};
  static const std::map<std::string, std::string cli::TimeCommandLine::*>
      kTimeTexts = {{"time_column", &cli::TimeCommandLine::m_timeColumn},
                    {"date_column", &cli::TimeCommandLine::m_dateColumn},
                    {"tz", &cli::TimeCommandLine::m_zone},
                    {"session_tz", &cli::TimeCommandLine::m_sessionZone},
                    {"epoch_unit", &cli::TimeCommandLine::m_epochUnit},
                    {"time_format", &cli::TimeCommandLine::m_timeFormat},
                    {"session", &cli::TimeCommandLine::m_session},
                    {"session_start", &cli::TimeCommandLine::m_sessionStart},
                    {"session_hours", &cli::TimeCommandLine::m_sessionHours},
                    {"time_from", &cli::TimeCommandLine::m_from},
                    {"time_to", &cli::TimeCommandLine::m_to},
                    {"symbol", &cli::TimeCommandLine::m_symbol},
                    {"developing", &cli::TimeCommandLine::m_developing}};
  static const std::map<std::string, bool cli::Options::*> kFlags = {
      {"round", &cli::Options::m_bRound},
      {"spread", &cli::Options::m_bSpread},
      {"skip_bad", &cli::Options::m_bSkipBad},
      {"signed_size", &cli::Options::m_bSignedSize},
      {"two_row_steps", &cli::Options::m_bTwoRows}};
  if (auto it = kTexts.find(key); it != kTexts.end()) {
    // The value is stored as its str(), so a number given for a text option is taken as its text.
    options.*(it->second) = py::str(value);
  } else if (auto column = kColumns.find(key); column != kColumns.end()) {
    options.m_columns.*(column->second) = py::str(value);
  } else if (auto text = kTimeTexts.find(key); text != kTimeTexts.end()) {
    options.m_time.*(text->second) = py::str(value);
  } else if (auto flag = kFlags.find(key); flag != kFlags.end()) {
    // Python's own truth test decides, so 1 or a non-empty string sets the flag just as True does,
    // and "no" would set it as well.
    options.*(flag->second) = PyObject_IsTrue(value.ptr()) == 1;
  } else if (key == "day_first") {
    options.m_time.m_bDayFirst = PyObject_IsTrue(value.ptr()) == 1;
  } else if (key == "tick_size") {
    // Options keeps the tick size as text. Going through the exact decimal checks it here and
    // gives 0.25 and "0.25" the same text.
    options.m_tickSize = cli::FormatDecimal(TickSizeFromObject(value));
  } else if (key == "threads") {
    options.m_nThreads = ThreadsArgument(value);
  } else if (key == "max_line_length") {
    options.m_nMaxLineLength = value.cast<std::int64_t>();
    if (options.m_nMaxLineLength < 1 ||
        options.m_nMaxLineLength > cli::kMaxLineLengthLimit) {
      throw py::value_error("max_line_length must be 1 to " +
                            std::to_string(cli::kMaxLineLengthLimit));
    }
  } else if (key == "ticks_per_row") {
    options.m_nTicksPerRow = value.cast<int>();
  } else if (key == "value_area") {
    options.m_dShare = value.cast<double>();
  } else if (key == "load") {
    // Saved profiles (a list of paths), loaded after the CSV files.
    for (const py::handle &path : value) {
      // Iterating yields borrowed handles; reinterpret_borrow takes a reference of its own, so
      // that the path stays alive while PathArgument works on it.
      options.m_loads.push_back(
          PathArgument(py::reinterpret_borrow<py::object>(path)));
    }
  } else {
    throw py::type_error("read_csv got an unexpected keyword '" + key + "'");
  }
}

// Without a priced trade the tick number means nothing, and None is returned rather than a price
// made from it. Both branches are wrapped as py::object because the conditional needs one common
// type.
py::object PriceOrNone(bool bPriced, int nTicks, const Decimal &unit) {
  return bPriced ? py::object(py::float_(TicksToPrice(nTicks, unit)))
                 : py::object(py::none());
}

// The files read by the tool's code with the tool's options, as a dict of
// plain Python values for volprofile.read_csv_report.
py::dict ReadFilesBinding(const std::vector<py::object> &paths,
                          const py::dict &keywords) {
  cli::Options options;
  for (const py::object &path : paths) {
    options.m_inputs.push_back(PathArgument(path));
  }
  for (const auto &item : keywords) {
    // A keyword of None counts as not given and leaves the default of Options in place, so the
    // Python wrapper can pass its arguments on without sorting out the unset ones.
    if (!item.second.is_none()) {
      SetToolOption(options, py::str(item.first), item.second);
    }
  }
  // Saved profiles alone are enough: load=[...] with no CSV file passes.
  if (options.m_inputs.empty() && options.m_loads.empty()) {
    throw py::value_error("read_csv needs at least one file");
  }
  FilesRead read;
  {
    // By now the arguments are plain C++ values in options, so the reading needs no Python object
    // and can run without the GIL.
    py::gil_scoped_release release;
    read = ReadFiles(options);
  }
  // Copied before the next lines move the profile out of read: m_pProfile is null afterwards,
  // while the sessions below still need the unit for their prices.
  const Decimal unit = read.m_pProfile->Unit();
  py::dict result;
  result["profile"] = TakeProfile(std::move(read.m_pProfile));
  result["per_session"] = read.m_bPerSession;
  result["volume_read"] = read.m_dVolumeRead;
  result["skipped_rows"] = read.m_nSkippedRows;
  result["skipped_messages"] = py::cast(read.m_skippedMessages);
  // The first side stands for all three: when it is set, the others are handed over with it, in
  // the order in which read holds them.
  if (read.m_pSides[0]) {
    result["sides"] = py::make_tuple(TakeProfile(std::move(read.m_pSides[0])),
                                     TakeProfile(std::move(read.m_pSides[1])),
                                     TakeProfile(std::move(read.m_pSides[2])));
  } else {
    result["sides"] = py::none();
  }
  py::list sessions;
  // A non-const reference, because each session's profile is moved into its own Python object.
  for (SessionRead &session : read.m_sessions) {
    py::dict entry;
    entry["symbol"] = session.m_symbol;
    entry["session"] = session.m_name;
    entry["start"] = session.m_nStart;
    entry["end"] = session.m_nEnd;
    entry["profile"] = TakeProfile(std::move(session.m_pProfile));
    entry["volume_read"] = session.m_dVolumeRead;
    entry["open"] = PriceOrNone(session.m_bPriced, session.m_nOpen, unit);
    entry["high"] = PriceOrNone(session.m_bPriced, session.m_nHigh, unit);
    entry["low"] = PriceOrNone(session.m_bPriced, session.m_nLow, unit);
    entry["close"] = PriceOrNone(session.m_bPriced, session.m_nClose, unit);
    py::array_t<DevelopingRecord> points(
        static_cast<py::ssize_t>(session.m_developing.size()));
    // The pointer advances once per developing point, and the array was made with exactly that
    // many elements. A session without such points gets an empty array rather than None.
    DevelopingRecord *pPoint = points.mutable_data();
    for (const cli::DevelopingPoint &point : session.m_developing) {
      *pPoint++ = {point.m_nEnd, TicksToPrice(point.m_nPointOfControl, unit),
                   TicksToPrice(point.m_nAreaLow, unit),
                   TicksToPrice(point.m_nAreaHigh, unit)};
    }
    entry["developing"] = points;
    sessions.append(entry);
  }
  result["sessions"] = sessions;
  return result;
}

} // namespace

} // namespace python
} // namespace volprofile

using volprofile::python::DevelopingRecord;
using volprofile::python::OrderFlowRecord;
using volprofile::python::PriceLevel;
using volprofile::python::TickLevel;

PYBIND11_MODULE(_volprofile, m) {
  using namespace volprofile;
  using namespace volprofile::python;
  m.doc() = "Volume profiles: traded volume over price (C++ core).";
  m.attr("__version__") = VOLPROFILE_VERSION;

  // An array_t of a struct can be created only after its dtype has been registered; otherwise
  // pybind11 throws when the function runs. Registering here, while the module loads, puts that
  // before any call.
  PYBIND11_NUMPY_DTYPE(PriceLevel, price, high, low, volume);
  PYBIND11_NUMPY_DTYPE(TickLevel, price, high, low, volume);
  PYBIND11_NUMPY_DTYPE(DevelopingRecord, end, point_of_control,
                       value_area_low, value_area_high);
  PYBIND11_NUMPY_DTYPE(OrderFlowRecord, low, high, total, buying, selling,
                       unknown, delta, buying_imbalance, selling_imbalance);

  // Static, because the translator below is passed as a plain function pointer and so cannot
  // capture it. With ValueError as its base, code that catches ValueError also catches a damaged
  // archive.
  static py::exception<ArchiveFailure> archiveError(m, "ArchiveError",
                                                    PyExc_ValueError);
  // Rethrowing is how the type of the exception is found. One that matches none of these cases
  // leaves the lambda again, and pybind11 tries its other translators, which handle
  // py::value_error and the standard exceptions.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) {
        std::rethrow_exception(p);
      }
    } catch (const MemoryFailure &e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const FileFailure &e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const ArchiveFailure &e) {
      // The exception object is created by hand so that the cause can be attached as an attribute;
      // PyErr_SetString would take only the text.
      py::object type = py::reinterpret_borrow<py::object>(archiveError.ptr());
      py::object error = type(e.what());
      error.attr("cause") = e.m_nCause;
      PyErr_SetObject(archiveError.ptr(), error.ptr());
    }
  });

  py::class_<ValueAreaResult>(m, "ValueArea",
                              "The run of levels around the point of "
                              "control that holds a share of the volume.")
      .def_readonly("point_of_control", &ValueAreaResult::point_of_control,
                    "Price (or row) of the point of control")
      .def_readonly("low", &ValueAreaResult::low,
                    "Price of the area's lowest level (a grid: its row's "
                    "low edge)")
      .def_readonly("high", &ValueAreaResult::high,
                    "Price of the area's highest level (a grid: its row's "
                    "label)")
      .def_readonly("low_edge", &ValueAreaResult::low_edge,
                    "Lowest price the area covers")
      .def_readonly("high_edge", &ValueAreaResult::high_edge,
                    "Highest price the area covers")
      .def_readonly("volume", &ValueAreaResult::volume,
                    "Volume inside the area")
      .def_readonly("total_volume", &ValueAreaResult::total_volume,
                    "Volume of the whole profile")
      .def_readonly("levels", &ValueAreaResult::levels,
                    "Number of levels (rows) in the area")
      .def("__repr__", [](const ValueAreaResult &area) {
        // The prices are Python objects, ints or floats, and show by their own repr. The volumes
        // go through std::to_string, which always writes six decimals: 1500 appears as
        // 1500.000000.
        return "ValueArea(point_of_control=" +
               std::string(py::repr(area.point_of_control)) +
               ", low=" + std::string(py::repr(area.low)) +
               ", high=" + std::string(py::repr(area.high)) +
               ", volume=" + std::to_string(area.volume) +
               ", total_volume=" + std::to_string(area.total_volume) + ")";
      });

  // pybind11's default holder is a unique_ptr, so the Python object deletes the handle that
  // NewHandle made. The mutex makes ProfileHandle neither copyable nor movable, which is why
  // handles are passed by pointer or reference throughout.
  py::class_<ProfileHandle> profileClass(m, "Profile", R"doc(
A volume profile: traded volume per price level, on a grid of a decimal tick
size.

Profile(tick_size, *, volume_decimals=None)

tick_size is kept exactly as a decimal (0.25, "0.25" or Decimal("0.25")).
With volume_decimals=None volumes are doubles added in input order; with an
integer d (0 to 18) every volume must be a whole number of 10^-d units and the
sums are exact whatever the order of adding and merging.
)doc");
  profileClass
      .def(py::init([](const py::object &tickSize,
                       std::optional<int> volumeDecimals) {
             // -1 is the internal mark for plain volumes, so without this test volume_decimals=-1
             // would silently make a profile of doubles instead of being refused.
             if (volumeDecimals &&
                 (*volumeDecimals < 0 ||
                  *volumeDecimals > cli::kMaxDecimalDigits)) {
               throw py::value_error(
                   "volume_decimals must be None or 0 to 18, not " +
                   std::to_string(*volumeDecimals));
             }
             return NewHandle(std::make_unique<Profile>(
                 TickSizeFromObject(tickSize), volumeDecimals.value_or(-1)));
           }),
           py::arg("tick_size"), py::kw_only(),
           py::arg("volume_decimals") = py::none())
      .def_property_readonly(
          "tick_size",
          [](ProfileHandle &self) {
            // Built from the decimal text, not from a double, so that a tick size such as 0.1
            // comes back exactly.
            return py::module_::import("decimal").attr("Decimal")(
                cli::FormatDecimal(self.m_pProfile->Unit()));
          },
          "The tick size as a decimal.Decimal")
      .def_property_readonly(
          "volume_decimals",
          [](ProfileHandle &self) {
            return VolumeDecimalsObject(*self.m_pProfile);
          },
          "None for double volumes, else the decimals of the exact units")
      .def_property_readonly(
          "ticks_per_row",
          [](ProfileHandle &self) -> py::object {
            // 0 or less means that the profile is not laid out in rows; here and in __repr__ only
            // a positive number counts as a row height.
            const int n = self.m_pProfile->TicksPerRow();
            return n > 0 ? py::object(py::int_(n)) : py::object(py::none());
          },
          "Row height in ticks of a grid made by rows(), else None")
      .def_property_readonly(
          "folded",
          [](ProfileHandle &self) { return self.m_pProfile->IsFolded(); },
          "Whether the levels were folded by fold()")
      .def("__len__",
           [](ProfileHandle &self) {
             auto lock = Lock(self);
             return self.m_pProfile->LevelCount();
           })
      .def_property_readonly(
          "total_volume",
          [](ProfileHandle &self) {
            auto lock = Lock(self);
            return self.m_pProfile->TotalVolume();
          },
          "The sum of the levels' volumes, in ascending price order")
      .def("add_ticks", &AddTicks, py::arg("prices"), py::arg("volumes"),
           py::kw_only(), py::arg("ticks") = false,
           py::arg("threads") = py::none(),
           R"doc(
Adds ticks, in order.

prices: prices on the tick grid, of any numeric dtype: an integer price must
be a whole number of ticks exactly, a float the float nearest one (ValueError
names the first that is not). With ticks=True, prices is an integer array of
ticks of the tick size instead. volumes: finite, non-negative numbers. Arrays must be one-dimensional and of equal length; nothing is added
when one is refused.

Large arrays are checked on `threads` threads (None: up to 8). Where the sums
are exact (volume_decimals, or whole-number volumes), they are also added in
parts on those threads; otherwise in input order on one. The levels are the
same either way, bit for bit.
)doc")
      .def("add_bars", &AddBars, py::arg("high"), py::arg("low"),
           py::arg("volume"), py::kw_only(), py::arg("price") = py::none(),
           py::arg("spread") = false, py::arg("ticks") = false,
           R"doc(
Adds bars (high, low, volume) in order.

Each bar becomes one level at `price` (default: the middle of the bar, a half
to the lower tick) covering low to high; with spread=True its volume is spread
evenly over the ticks low to high instead (plain profiles only). Prices are
given as in add_ticks (ticks=True: integer ticks).
)doc")
      .def("levels", &Levels, py::kw_only(), py::arg("ticks") = false,
           R"doc(
The levels, ascending by price, as a numpy structured array with fields price,
high, low and volume. Prices are floats (the nearest double to the exact
decimal), or int32 ticks of the tick size with ticks=True.
)doc")
      .def(
          "to_pandas",
          [](ProfileHandle &self, bool bTicks) {
            // Levels takes the profile's lock itself and releases it before returning. This
            // function must not hold the lock as well, since the mutex is not recursive; pandas
            // then works on a copy with no lock held.
            py::array levels = Levels(self, bTicks);
            return py::module_::import("pandas")
                .attr("DataFrame")(levels)
                .attr("set_index")("price");
          },
          py::kw_only(), py::arg("ticks") = false,
          "The levels as a pandas DataFrame indexed by price (columns high, "
          "low, volume); reset_index() makes price a column")
      .def(
          "to_series",
          [](ProfileHandle &self, bool bTicks) {
            py::array levels = Levels(self, bTicks);
            py::module_ pandas = py::module_::import("pandas");
            py::object index = pandas.attr("Index")(levels["price"],
                                                    py::arg("name") = "price");
            return pandas.attr("Series")(levels["volume"], py::arg("index") = index,
                                         py::arg("name") = "volume");
          },
          py::kw_only(), py::arg("ticks") = false,
          "The volumes as a pandas Series indexed by price")
      .def(
          "point_of_control",
          [](ProfileHandle &self, bool bTicks) {
            auto lock = Lock(self);
            Profile &profile = *self.m_pProfile;
            // The index counts in the merged levels, so finding it and reading the price there
            // must happen under the same lock; a tick added in between could shift the levels.
            const int nIndex = profile.PointOfControl();
            return PriceObject(profile.Merged().fnGetSession(nIndex).m_nPrice,
                               profile.Unit(), bTicks);
          },
          py::kw_only(), py::arg("ticks") = false,
          R"doc(
The price of the level of largest volume; ties go to the level nearest the
middle of the price range, then to the lower. ValueError on an empty profile
or one without volume.
)doc")
      .def(
          "value_area",
          [](ProfileHandle &self, double dShare, bool bTwoRows, bool bTicks) {
            auto lock = Lock(self);
            Profile &profile = *self.m_pProfile;
            const CGridValueArea area = profile.ValueArea(dShare, bTwoRows);
            const Decimal &unit = profile.Unit();
            ValueAreaResult result;
            // A folded profile has uneven levels, so the price of the level itself is looked up by
            // its index. In other profiles the area's own low price of the point of control is
            // used.
            result.point_of_control = PriceObject(
                profile.IsFolded()
                    ? profile.Merged()
                          .fnGetSession(area.m_area.m_nPointOfControl)
                          .m_nPrice
                    : area.m_nPointOfControlLow,
                unit, bTicks);
            result.low = PriceObject(area.m_area.m_nLowPrice, unit, bTicks);
            result.high = PriceObject(area.m_area.m_nHighPrice, unit, bTicks);
            result.low_edge = PriceObject(area.m_nLowEdge, unit, bTicks);
            result.high_edge = PriceObject(area.m_nHighEdge, unit, bTicks);
            result.volume = area.m_area.m_dVolume;
            result.total_volume = area.m_area.m_dTotalVolume;
            result.levels = area.m_area.GetLevelCount();
            return result;
          },
          py::arg("share") = 70.0, py::kw_only(), py::arg("two_rows") = false,
          py::arg("ticks") = false,
          R"doc(
The value area holding at least `share` percent (0 < share <= 100) of the
volume, grown from the point of control one row (two_rows=True: two) at a
time toward the side of more volume, as the command grows it. A profile per
price steps tick by tick, a price without volume being an empty row; a grid
(rows()) steps row by row, empty rows included; low_edge/high_edge are the
rows' edges. A folded profile steps level by level.
)doc")
      .def(
          "rows",
          [](ProfileHandle &self, std::optional<int> count,
             std::optional<int> ticksPerRow) {
            // Both tests need only the arguments, so they come before the lock. A count of 0 has
            // to be refused because 0 is what ChooseTicksPerRow gets when no count was given.
            if (count && ticksPerRow) {
              throw py::value_error("give count or ticks_per_row, not both");
            }
            if (count && *count < 1) {
              throw py::value_error("rows: count must be at least 1");
            }
            auto lock = Lock(self);
            Profile &profile = *self.m_pProfile;
            // Declared after the lock and so destroyed before it: the GIL is taken back while the
            // profile is still locked. That is allowed because threads waiting for the lock do not
            // hold the GIL.
            py::gil_scoped_release release;
            const int nTicks =
                ticksPerRow ? *ticksPerRow
                            : profile.ChooseTicksPerRow(count.value_or(0));
            return NewHandle(profile.Rows(nTicks));
          },
          py::kw_only(), py::arg("count") = py::none(),
          py::arg("ticks_per_row") = py::none(),
          R"doc(
The profile laid out on a grid of equal rows: rows of `ticks_per_row` ticks
starting at its multiples, or the finest grid of at most `count` rows, or
(neither) a round row height giving at most 100 rows. Every row between the
lowest and the highest is a level, empty ones with volume 0; a row's price is
its low edge. Returns a new plain profile.
)doc")
      .def(
          "fold",
          [](ProfileHandle &self, int nCount) {
            auto lock = Lock(self);
            py::gil_scoped_release release;
            return NewHandle(self.m_pProfile->Fold(nCount));
          },
          py::arg("count"),
          R"doc(
The profile folded to at most `count` adaptive levels: the interior level of
least volume goes into its nearer neighbour until `count` remain. Empty
levels are dropped first. Returns a new plain profile of price ranges.
)doc")
      .def(
          "copy",
          [](ProfileHandle &self) {
            auto lock = Lock(self);
            py::gil_scoped_release release;
            return NewHandle(self.m_pProfile->Copy());
          },
          "An independent copy")
      .def(
          "__add__",
          [](ProfileHandle &self, ProfileHandle &other) {
            return WithBoth(self, other, [&] {
              return NewHandle(self.m_pProfile->Plus(*other.m_pProfile));
            });
          },
          py::is_operator(),
          "The merged profile: other's input as if added after this one's")
      .def(
          "__radd__",
          [](ProfileHandle &self, const py::object &other) -> py::object {
            // sum() starts from 0.
            if (py::isinstance<py::int_>(other) && other.equal(py::int_(0))) {
              auto lock = Lock(self);
              py::gil_scoped_release release;
              return py::cast(NewHandle(self.m_pProfile->Copy()),
                              py::return_value_policy::take_ownership);
            }
            // NotImplemented rather than an exception leaves the decision to Python, which raises
            // its usual TypeError for an addition such as 5 + profile.
            return py::reinterpret_borrow<py::object>(Py_NotImplemented);
          },
          py::is_operator())
      .def(
          "__iadd__",
          [](const py::object &selfObject, ProfileHandle &other) {
            // The argument is taken as a Python object because a += b binds a to whatever is
            // returned. Handing back the same object keeps other names for it pointing at the
            // merged profile.
            auto &self = selfObject.cast<ProfileHandle &>();
            WithBoth(self, other, [&] {
              self.m_pProfile->Merge(*other.m_pProfile);
              return 0;
            });
            return selfObject;
          },
          py::is_operator())
      .def(
          "__eq__",
          [](ProfileHandle &self, const py::object &other) -> py::object {
            // Comparing with something else gives False instead of an error: on NotImplemented
            // Python falls back to comparing identity. The test must come before the cast, which
            // throws for other types.
            if (!py::isinstance<ProfileHandle>(other)) {
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            }
            return py::bool_(Equal(self, other.cast<ProfileHandle &>()));
          },
          py::is_operator(),
          "Same tick size, layout and levels (prices, ranges and volumes, "
          "bit for bit), whatever the volume_decimals")
      .def("to_bytes", &ToBytes,
           "The profile in the library's archive form (what pickling uses)")
      .def_static("from_bytes", &FromBytes, py::arg("data"),
                  "A profile from to_bytes(); ArchiveError when damaged")
      // Pickled as a call of volprofile._profile_from_bytes, which every
      // protocol (0 to 5) can record. __setstate__ (below) reads the pickles
      // of earlier versions: a new object, then its state.
      .def("__reduce__",
           [](ProfileHandle &self) {
             // A pickle records this function by module and name, so _profile_from_bytes must keep
             // both for stored pickles to load. The one-element tuple after it holds the arguments
             // of that call.
             py::object rebuild =
                 py::module_::import("volprofile").attr("_profile_from_bytes");
             return py::make_tuple(rebuild, py::make_tuple(ToBytes(self)));
           })
      .def("__getstate__",
           [](ProfileHandle &self) { return py::make_tuple(ToBytes(self)); })
      .def(
          "save",
          [](ProfileHandle &self, const py::object &pathObject) {
            const std::string path = PathArgument(pathObject);
            auto lock = Lock(self);
            const Decimal &unit = self.m_pProfile->Unit();
            // Tested before the file is touched, so a refused profile leaves an existing file at
            // that path as it was.
            if (unit.m_nScale > cli::kMaxDecimalDigits) {
              throw py::value_error(
                  "save: a saved profile holds a tick size of at most 18 "
                  "decimals, not " + cli::FormatDecimal(unit));
            }
            py::gil_scoped_release release;
            SaveToolProfile(*self.m_pProfile, path);
          },
          py::arg("path"),
          "Writes the tool's saved profile file (volprofile --load reads it)")
      .def_static(
          "load",
          [](const py::object &pathObject) {
            // The path is turned into a std::string while the GIL is held. No lock is taken for
            // the reading, as the new profile is not shared with any thread yet.
            const std::string path = PathArgument(pathObject);
            py::gil_scoped_release release;
            return NewHandle(LoadToolProfile(path));
          },
          py::arg("path"),
          "Reads a saved profile file of the tool (--save): its levels, "
          "sessions merged; read_csv_report(load=...) keeps its sessions "
          "and sides")
      .def("__repr__", [](ProfileHandle &self) {
        auto lock = Lock(self);
        const Profile &profile = *self.m_pProfile;
        // The text is put together from what applies, for example Profile(tick_size='0.25',
        // levels=12, volume_decimals=2). The optional parts appear only for exact volumes, rows
        // and folds.
        std::string text = "Profile(tick_size='" +
                           cli::FormatDecimal(profile.Unit()) +
                           "', levels=" + std::to_string(profile.LevelCount());
        if (profile.VolumeDecimals() >= 0) {
          text +=
              ", volume_decimals=" + std::to_string(profile.VolumeDecimals());
        }
        if (profile.TicksPerRow() > 0) {
          text += ", ticks_per_row=" + std::to_string(profile.TicksPerRow());
        }
        return text + (profile.IsFolded() ? ", folded)" : ")");
      });

  // Made under another name: pybind11 takes a function named __setstate__
  // for a constructor and ignores it silently on a live object.
  profileClass.attr("__setstate__") = py::cpp_function(
      [](const py::object &self, const py::tuple &state) {
        // The instance is reached through pybind11's internals because an object fresh from
        // __new__ has no profile yet; taking self as a ProfileHandle would raise the TypeError of
        // the type caster in bindings.h.
        auto v_h = reinterpret_cast<py::detail::instance *>(self.ptr())
                       ->get_value_and_holder(
                           py::detail::get_type_info(typeid(ProfileHandle)));
        // Overwriting the pointer of a live object would leave its old handle without an owner,
        // perhaps while another thread holds that handle's lock.
        if (v_h.holder_constructed()) {
          throw py::type_error("__setstate__: this Profile holds a profile "
                               "already; pickle.loads and "
                               "Profile.from_bytes make new ones");
        }
        // The state must have the shape that __getstate__ returns: a tuple of one bytes object.
        if (state.size() != 1 || !py::isinstance<py::bytes>(state[0])) {
          throw py::value_error("bad pickled Profile state");
        }
        // The pointer has to be set first, since init_instance builds the holder around it; from
        // then on the type caster accepts the object. If FromBytes throws, neither step takes
        // place and the object stays uninitialised.
        v_h.value_ptr() = FromBytes(state[0].cast<py::bytes>());
        v_h.type->init_instance(v_h.inst, nullptr);
      },
      py::name("restore_state"), py::is_method(profileClass),
      py::arg("state"));

  // Called after the classes above are defined, because pybind11 writes a function's signature
  // when it is bound and can name only the types registered by then.
  BindAnalysis(m);

  m.def("_read_files", &ReadFilesBinding, py::arg("paths"),
        py::arg("options"),
        "The tool's reading of CSV files (see volprofile.read_csv_report)");

  m.def(
      "_session_codes",
      [](const py::array_t<std::int64_t, py::array::c_style> &instants,
         const std::string &kind, const std::string &start,
         const std::string &hours, const std::string &zone) {
        SessionRequest request;
        request.m_kind = kind;
        request.m_start = start;
        request.m_hours = hours;
        request.m_zone = zone;
        const std::size_t n = static_cast<std::size_t>(instants.size());
        py::array_t<std::int32_t> codes(static_cast<py::ssize_t>(n));
        std::vector<std::string> names;
        // Both data pointers are fetched before the GIL is released; CutSessions then works on
        // plain memory. The c_style flag on the parameter makes the instants contiguous, so n
        // elements can be read from the first one on.
        const std::int64_t *pInstants = instants.data();
        std::int32_t *pCodes = codes.mutable_data();
        {
          py::gil_scoped_release release;
          CutSessions(pInstants, n, request, pCodes, names);
        }
        // The codes and names are returned as a pair, built after the inner block because making
        // Python objects needs the GIL.
        return py::make_tuple(codes, names);
      },
      py::arg("instants"), py::arg("kind"), py::arg("start"), py::arg("hours"),
      py::arg("zone"),
      "Session codes and names of instants (see volprofile.sessions)");
  m.def("_order_flow_rows", &OrderFlowRows, py::arg("total"), py::arg("buying"),
        py::arg("selling"), py::arg("unknown"), py::arg("ticks_per_row"),
        py::arg("ratio"), py::arg("diagonal"), py::arg("min_volume"),
        "The order-flow rows of four profiles (see volprofile.order_flow)");
  m.def("_exact_volume_decimals", &ExactVolumeDecimals, py::arg("volumes"),
        py::arg("most") = 18,
        "The fewest decimals that make every volume whole units, or None");
  m.def("_trade_side_codes", &TradeSideCodes, py::arg("texts"),
        "Sides spelt as the command reads them: 1 buy, -1 sell, 0 unknown");
  m.def("_session_array_levels", &SessionArrayLevels, py::arg("prices"),
        py::arg("volumes"),
        "The library's plain path (add, sort and merge), for the tests");
  m.def("_time_library", &TimeLibrary, py::arg("prices"), py::arg("volumes"),
        py::arg("session_array") = false,
        "Seconds the library takes over int32 ticks, for the benchmark");
}
