// The library's analysis beyond the point of control and value area: volume
// nodes, developing levels, naked points of control and TPO sessions.
#include "bindings.h"

#include "failure.h"
#include "tool_defaults.h"

#include <volprofile/volprofile.h>

#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace volprofile {
namespace python {

namespace {

// Connects the library's analyses to Python: each function turns arrays or a profile into whole
// ticks, runs the analysis, and gives prices back in DataFrames, arrays, tuples or a dict. TicksOf
// and PlainVolumesOf convert the input and name an element they refuse; Prices and TicksToPrice
// lead back from ticks. The long computations run with the GIL released, so input objects are
// unpacked before that scope and results are built after it. Refusals found by the loops inside
// are kept in local variables and raised once the GIL is held again. BindAnalysis registers the
// functions and needs the Profile class to be on the module already.
py::object DataFrame(const py::dict &columns) {
  return py::module_::import("pandas").attr("DataFrame")(columns);
}

py::array_t<double> Prices(const std::vector<int> &ticks,
                           const Decimal &unit) {
  py::array_t<double> out(static_cast<py::ssize_t>(ticks.size()));
  double *pOut = out.mutable_data();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    pOut[i] = TicksToPrice(ticks[i], unit);
  }
  return out;
}

// A whole array of prices as ticks of unit, or ValueError naming the element.
std::vector<std::int32_t> TicksOf(const py::array &array, const char *name,
                                  const Decimal &unit) {
  // The view points into the array's own memory, so the caller's reference must keep the array
  // alive until the conversion is over.
  const NumericView view = View(array);
  std::vector<std::int32_t> ticks(view.m_nCount);
  InputError error;
  {
    // ToTicks reads and writes plain memory only, so other Python threads may run meanwhile. The
    // scope ends before the error is looked at, because raising it uses the array object and needs
    // the GIL.
    py::gil_scoped_release release;
    error = ToTicks(view, unit, ticks.data(), 0, view.m_nCount);
  }
  if (error) {
    RaiseInputError(error, array, name, unit, -1);
  }
  return ticks;
}

// Volumes as doubles, one per element, or a Python error naming the first one that is NaN,
// infinite or negative. The vector is a copy, so it can be read later without the GIL and without
// the array.
std::vector<double> PlainVolumesOf(const py::array &array, const char *name,
                                   const Decimal &unit) {
  const NumericView view = View(array);
  std::vector<double> volumes(view.m_nCount);
  VolumeSummary summary;
  const InputError error =
      ToPlainVolumes(view, volumes.data(), 0, view.m_nCount, summary);
  if (error) {
    RaiseInputError(error, array, name, unit, -1);
  }
  // ToPlainVolumes only checks an array of doubles and writes nothing for it, since such data can
  // be used where it lies. Without this copy the vector would still hold the zeros it was created
  // with.
  if (view.m_cKind == 'f' && view.m_nItemSize == 8) {
    const auto *pIn = static_cast<const double *>(view.m_pData);
    volumes.assign(pIn, pIn + view.m_nCount);
  }
  return volumes;
}

ValueAreaStep StepOf(bool bTwoRows) {
  return bTwoRows ? ValueAreaStep::kTwoRows : ValueAreaStep::kOneRow;
}

// Finds the nodes on a grid of equal rows while holding the profile's lock, then builds the frame
// from copies. The nodes and the unit are declared outside the locked scope so that they outlive
// it, and the profile is not touched afterwards.
py::object VolumeNodes(ProfileHandle &handle, int nSmoothingRows,
                       double dProminence) {
  std::vector<CVolumeNode> nodes;
  Decimal unit;
  {
    auto lock = Lock(handle);
    Profile &profile = *handle.m_pProfile;
    unit = profile.Unit();
    // FindVolumeNodes takes a single row height for the whole grid, which rows of unequal height
    // cannot supply.
    if (profile.IsFolded()) {
      throw py::value_error("volume nodes: a folded profile has rows of "
                            "unequal height; use rows()");
    }
    // Declared after the lock, so on leaving the scope, by an exception too, the GIL is taken back
    // first and the profile's lock is given up last.
    py::gil_scoped_release release;
    // A profile of prices is read as rows of one tick.
    std::unique_ptr<Profile> pRows;
    // pGrid is the profile itself or the temporary one owned by pRows. It must not be used after
    // this scope, where pRows is destroyed.
    Profile *pGrid = &profile;
    if (profile.TicksPerRow() == 0) {
      pRows = profile.Rows(1);
      pGrid = pRows.get();
    }
    CVolumeNodeRule rule;
    rule.m_nSmoothingRows = nSmoothingRows;
    rule.m_dProminencePercent = dProminence;
    try {
      // The row height handed over is at least 1 even if the grid reports 0 ticks per row.
      nodes = FindVolumeNodes(pGrid->Merged(), std::max(1, pGrid->TicksPerRow()),
                              rule);
    } catch (CException *e) {
      RaiseLibraryFailure(e, "volume nodes (an empty profile or one without "
                             "volume; smoothing_rows odd, 1 to " +
                                 std::to_string(kMaxSmoothingRows) +
                                 "; prominence 0 to 100)");
    }
  }
  // The columns are filled in step, one entry per node in each, so that equal positions describe
  // the same node. Lows and highs stay in ticks until Prices converts them.
  py::list kinds;
  std::vector<int> rows, firstRows, lastRows, lows, highs;
  std::vector<double> volumes, smoothed, prominences;
  for (const CVolumeNode &node : nodes) {
    kinds.append(node.m_kind == VolumeNodeKind::kHigh ? "high" : "low");
    rows.push_back(node.m_nRow);
    firstRows.push_back(node.m_nFirstRow);
    lastRows.push_back(node.m_nLastRow);
    lows.push_back(node.m_nLow);
    highs.push_back(node.m_nHigh);
    volumes.push_back(node.m_dVolume);
    smoothed.push_back(node.m_dSmoothed);
    prominences.push_back(node.m_dProminence);
  }
  py::dict columns;
  columns["kind"] = kinds;
  // The cast makes a Python list of the vector and py::array makes a NumPy array of that list, so
  // the column owns its data.
  columns["row"] = py::array(py::cast(rows));
  columns["first_row"] = py::array(py::cast(firstRows));
  columns["last_row"] = py::array(py::cast(lastRows));
  columns["low"] = Prices(lows, unit);
  columns["high"] = Prices(highs, unit);
  columns["volume"] = py::array(py::cast(volumes));
  columns["smoothed"] = py::array(py::cast(smoothed));
  columns["prominence"] = py::array(py::cast(prominences));
  return DataFrame(columns);
}

// Runs through the ticks once, adding each to one growing profile, and reads the levels whenever a
// step ends. With steps 1, 1, 2 the levels of step 1 cover the first two ticks and those of step 2
// cover all three, because the profile is not reset between steps.
py::object DevelopingLevels(const py::handle &pricesObject,
                            const py::handle &volumesObject,
                            const py::handle &stepsObject,
                            const py::object &tickSize, int nTicksPerRow,
                            double dShare, bool bTwoRows) {
  const Decimal unit = TickSizeFromObject(tickSize);
  const py::array prices = NumericArray(pricesObject, "prices");
  const py::array volumes = NumericArray(volumesObject, "volumes");
  const py::array steps = NumericArray(stepsObject, "steps");
  RequireSameLength(prices, "prices", volumes, "volumes");
  RequireSameLength(prices, "prices", steps, "steps");
  // The cast to 64-bit integers below would cut fractions off: 1.2 and 1.7 would both become 1 and
  // their steps would run together.
  if (steps.dtype().kind() == 'f') {
    throw py::type_error("steps must be integers (a step's number or code)");
  }
  if (nTicksPerRow < 1) {
    throw py::value_error("ticks_per_row must be at least 1");
  }
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(dShare > 0 && dShare <= 100)) {
    throw py::value_error("value_area: the share must be above 0 and at "
                          "most 100");
  }
  const std::vector<std::int32_t> ticks = TicksOf(prices, "prices", unit);
  const std::vector<double> plain = PlainVolumesOf(volumes, "volumes", unit);
  // One integer type for every input dtype, so that the loop can compare codes through a raw
  // pointer. stepCodes owns the memory behind pSteps and has to live as long as the loop runs.
  const py::array_t<std::int64_t> stepCodes =
      py::array_t<std::int64_t, py::array::forcecast>::ensure(steps);
  const std::int64_t *pSteps = stepCodes.data();
  const std::size_t n = ticks.size();
  std::vector<std::int64_t> ends;
  std::vector<int> points, areaLows, areaHighs;
  // The index of the tick that could not be added; n means that none failed.
  std::size_t nFailed = n;
  {
    py::gil_scoped_release release;
    try {
      CDevelopingProfile developing(nTicksPerRow);
      // Records the levels of the profile as it stands under the code of the step that has just
      // ended. It returns without an entry when there are no levels, so the frame can have fewer
      // rows than there are steps.
      auto Close = [&](std::int64_t nStep) {
        if (developing.fnGetRowCount() == 0) {
          return;
        }
        CGridValueArea levels;
        try {
          levels = developing.fnFindLevels(dShare, StepOf(bTwoRows),
                                            ToolReportDefaults().m_tie);
        } catch (CException *e) {
          // Rows of volume 0 so far have no point of control yet.
          e->Delete();
          return;
        }
        // The four vectors grow together, and only once the levels were found, which keeps the
        // frame's columns equally long.
        ends.push_back(nStep);
        points.push_back(levels.m_nPointOfControlLow);
        areaLows.push_back(levels.m_nLowEdge);
        areaHighs.push_back(levels.m_nHighEdge);
      };
      for (std::size_t i = 0; i < n; ++i) {
        // The previous step is closed before tick i is added, otherwise its levels would include
        // the first tick of the next one. Only neighbours are compared, so a code that returns
        // later, as in 1, 2, 1, gets a second entry.
        if (i > 0 && pSteps[i] != pSteps[i - 1]) {
          Close(pSteps[i - 1]);
        }
        // A result of 0 means that the tick was not added. The loop stops there and leaves the
        // error to be raised below, under the GIL.
        if (developing.fnAddTick(ticks[i], plain[i]) == 0) {
          nFailed = i;
          break;
        }
      }
      // No change of code follows the last step, so it is closed here. Empty input has no last
      // element to read, and after a failed tick the levels would be incomplete.
      if (nFailed == n && n > 0) {
        Close(pSteps[n - 1]);
      }
    } catch (CException *e) {
      RaiseLibraryFailure(e, "developing levels");
    }
  }
  if (nFailed < n) {
    throw py::value_error(
        "prices[" + std::to_string(nFailed) +
        "]: the developing levels' rows of " + std::to_string(nTicksPerRow) +
        " ticks would number more than " + std::to_string(kMaxGridRows) +
        " (or memory ran out): give a larger ticks_per_row");
  }
  py::dict columns;
  columns["step"] = py::array(py::cast(ends));
  columns["point_of_control"] = Prices(points, unit);
  columns["value_area_low"] = Prices(areaLows, unit);
  columns["value_area_high"] = Prices(areaHighs, unit);
  return DataFrame(columns);
}

// Takes one element per session from each of three equally long arrays and returns positions in
// those arrays, not prices. For points 100, 105, 103 with ranges 98 to 102, 103 to 107 and 99 to
// 104 the result is 2, -1, -1: session 2 is the first later one to hold 100, and none holds 105.
py::array_t<int> NakedPointsOfControl(const py::handle &pointsObject,
                                      const py::handle &lowsObject,
                                      const py::handle &highsObject,
                                      const py::object &tickSize) {
  const Decimal unit = TickSizeFromObject(tickSize);
  const py::array points = NumericArray(pointsObject, "point_of_control");
  const py::array lows = NumericArray(lowsObject, "low");
  const py::array highs = NumericArray(highsObject, "high");
  RequireSameLength(points, "point_of_control", lows, "low");
  RequireSameLength(points, "point_of_control", highs, "high");
  // All three arrays are converted with the same unit, so that points and ranges compare as whole
  // numbers, free of rounding.
  const std::vector<std::int32_t> pointTicks =
      TicksOf(points, "point_of_control", unit);
  const std::vector<std::int32_t> lowTicks = TicksOf(lows, "low", unit);
  const std::vector<std::int32_t> highTicks = TicksOf(highs, "high", unit);
  std::vector<CSessionRange> ranges(pointTicks.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    ranges[i].m_nPointOfControl = pointTicks[i];
    ranges[i].m_nLow = lowTicks[i];
    ranges[i].m_nHigh = highTicks[i];
  }
  py::array_t<int> touchedBy(static_cast<py::ssize_t>(ranges.size()));
  // The pointer is taken while the GIL is held; the search then writes the result straight into
  // the array's memory without touching the Python object.
  int *pTouchedBy = touchedBy.mutable_data();
  {
    py::gil_scoped_release release;
    try {
      FindNakedPointsOfControl(ranges.data(), static_cast<int>(ranges.size()),
                               pTouchedBy);
    } catch (CException *e) {
      RaiseLibraryFailure(e, "naked points of control (every low at most "
                             "its high)");
    }
  }
  return touchedBy;
}

// One frame row per run of neighbouring grid rows, with both its row positions and its price
// edges. No runs give a frame with the same columns and no rows.
py::object RunsFrame(const std::vector<CTpoRowRun> &runs,
                     const Decimal &unit) {
  std::vector<int> firstRows, lastRows, lows, highs;
  for (const CTpoRowRun &run : runs) {
    firstRows.push_back(run.m_nFirstRow);
    lastRows.push_back(run.m_nLastRow);
    lows.push_back(run.m_nLowEdge);
    highs.push_back(run.m_nHighEdge);
  }
  py::dict columns;
  columns["first_row"] = py::array(py::cast(firstRows));
  columns["last_row"] = py::array(py::cast(lastRows));
  columns["low"] = Prices(lows, unit);
  columns["high"] = Prices(highs, unit);
  return DataFrame(columns);
}

// A (low, high) pair of prices, or None. The run's fields are read only when the flag says that it
// is present.
py::object RunOrNone(bool bPresent, const CTpoRowRun &run,
                     const Decimal &unit) {
  if (!bPresent) {
    return py::none();
  }
  return py::make_tuple(TicksToPrice(run.m_nLowEdge, unit),
                        TicksToPrice(run.m_nHighEdge, unit));
}

// Converts the input to ticks, gathers it into periods, analyses them and packs the outcome into a
// dict. Single trades take the same path as bars whose open, high, low and close are equal. Times,
// session start and period length have to share one unit, nanoseconds according to the error text
// below.
py::dict TpoSession(const py::array_t<std::int64_t, py::array::c_style> &times,
                    const py::handle &openObject, const py::handle &highObject,
                    const py::handle &lowObject, const py::handle &closeObject,
                    const py::object &tickSize, std::int64_t nSessionStart,
                    std::int64_t nPeriod, std::int64_t nBarLength,
                    int nTicksPerRow, int nInitialBalance, double dShare,
                    bool bTwoRows) {
  const Decimal unit = TickSizeFromObject(tickSize);
  // Ticks come as one array given as all four.
  const bool bBars = !highObject.is(openObject);
  const char *names[4] = {"open", "high", "low", "close"};
  if (!bBars) {
    // With single trades an error should name the argument that the user gave, not one of four bar
    // columns.
    names[0] = names[1] = names[2] = names[3] = "prices";
  }
  const py::handle objects[4] = {openObject, highObject, lowObject,
                                 closeObject};
  std::vector<std::int32_t> ticks[4];
  for (int k = 0; k < 4; ++k) {
    // The four objects are one array here, so the ticks converted for k = 0 are reused and the
    // array is checked only once.
    if (k > 0 && !bBars) {
      ticks[k] = ticks[0];
      continue;
    }
    const py::array array = NumericArray(objects[k], names[k]);
    // The loop below indexes the times with the positions of the prices, so a shorter times array
    // would be read past its end.
    if (array.size() != times.size()) {
      throw py::value_error(std::string("times and ") + names[k] +
                            " differ in length (" +
                            std::to_string(times.size()) + " and " +
                            std::to_string(array.size()) + ")");
    }
    ticks[k] = TicksOf(array, names[k], unit);
  }
  if (times.size() == 0) {
    throw py::value_error("tpo: no trades");
  }
  const std::int64_t *pTimes = times.data();
  CTpoSession session;
  std::vector<CTpoPeriod> periods;
  CLevels grid;
  // Holds the reason for refusing the input, empty while there is none. It carries the message out
  // of the scope without the GIL, and once it is set neither the loop nor the analysis goes on.
  std::string barRefusal;
  {
    py::gil_scoped_release release;
    try {
      // Single trades have no length to check, and a negative bar length skips the check for bars
      // as well.
      if (bBars && nBarLength >= 0) {
        barRefusal = CheckBarFitsPeriod(0, nBarLength, nPeriod);
      }
      CTpoPeriodBuilder builder(nSessionStart, nPeriod);
      for (std::size_t i = 0; barRefusal.empty() && i < ticks[0].size(); ++i) {
        const int nOpen = ticks[0][i];
        const int nHigh = ticks[1][i];
        const int nLow = ticks[2][i];
        const int nClose = ticks[3][i];
        // Ticks are compared, not prices, so an open equal to the low or high passes exactly. With
        // low 400 and high 404, an open of 405 is refused and 404 is accepted.
        if (nLow > nHigh || nOpen < nLow || nOpen > nHigh || nClose < nLow ||
            nClose > nHigh) {
          barRefusal = "bar " + std::to_string(i) +
                       ": open and close must lie within low to high";
          break;
        }
        builder.AddBar(pTimes[i], nOpen, nHigh, nLow, nClose);
      }
      // The periods are copied out of the builder because they are needed again for the result,
      // after the builder is gone. The open and close are taken from the builder only after the
      // last bar has been added.
      if (barRefusal.empty()) {
        periods = builder.GetPeriods();
        CTpoOptions options;
        options.m_nTicksPerRow = nTicksPerRow;
        options.m_nInitialBalancePeriods = nInitialBalance;
        options.m_dValueAreaPercent = dShare;
        options.m_valueAreaStep = StepOf(bTwoRows);
        session = AnalyzeTpoSession(periods, builder.GetOpen(),
                                    builder.GetClose(), options, grid);
      }
    } catch (CException *e) {
      RaiseLibraryFailure(e, "tpo (times not before the session start, a "
                             "period of at least 1 ns, ticks_per_row and "
                             "initial_balance at least 1, the share above 0 "
                             "and at most 100)");
    }
  }
  if (!barRefusal.empty()) {
    throw py::value_error("tpo: " + barRefusal);
  }
  // The grid that the analysis worked on becomes a Profile of its own with the same unit and row
  // height, so the caller can go on using it independently of this call.
  auto pProfile = std::make_unique<Profile>(unit, -1, nTicksPerRow);
  pProfile->AddLevels(grid.Levels());
  py::dict result;
  result["profile"] = TakeProfile(std::move(pProfile));
  std::vector<int> indexes, highs, lows;
  py::list letters;
  // Only periods that the builder returned are listed. The letter comes from the period's own
  // index, not from its position in the list, so the two agree with the extensions below.
  for (const CTpoPeriod &period : periods) {
    indexes.push_back(period.m_nIndex);
    highs.push_back(period.m_nHigh);
    lows.push_back(period.m_nLow);
    letters.append(TpoLetter(period.m_nIndex));
  }
  py::dict periodColumns;
  periodColumns["period"] = py::array(py::cast(indexes));
  periodColumns["letter"] = letters;
  periodColumns["low"] = Prices(lows, unit);
  periodColumns["high"] = Prices(highs, unit);
  result["periods"] = DataFrame(periodColumns);
  result["row_letters"] = py::cast(session.m_vRowLetters);
  const CGridValueArea &area = session.m_valueArea;
  result["point_of_control"] =
      TicksToPrice(area.m_nPointOfControlLow, unit);
  result["value_area"] =
      py::make_tuple(TicksToPrice(area.m_nLowEdge, unit),
                     TicksToPrice(area.m_nHighEdge, unit));
  const CInitialBalance &balance = session.m_initialBalance;
  // Absence is reported as None, since the low and high would have no meaning without the flag.
  if (balance.m_bPresent) {
    result["initial_balance"] =
        py::make_tuple(TicksToPrice(balance.m_nLow, unit),
                       TicksToPrice(balance.m_nHigh, unit));
  } else {
    result["initial_balance"] = py::none();
  }
  py::list extensions;
  // Both sides share one list, all extensions above first and then those below. Comparing the
  // address of the vector tells which side is being read, and each entry is (side, period, letter,
  // from, to).
  for (const auto *pSide : {&balance.m_vAbove, &balance.m_vBelow}) {
    for (const CTpoExtension &extension : *pSide) {
      extensions.append(py::make_tuple(
          pSide == &balance.m_vAbove ? "above" : "below", extension.m_nPeriod,
          TpoLetter(extension.m_nPeriod), TicksToPrice(extension.m_nFrom, unit),
          TicksToPrice(extension.m_nTo, unit)));
    }
  }
  result["extensions"] = extensions;
  result["single_prints"] = RunsFrame(session.m_vSinglePrints, unit);
  result["gaps"] = RunsFrame(session.m_vGaps, unit);
  // The presence flag is passed along with each tail, so a session without one gives None instead
  // of the prices of an unset run.
  result["selling_tail"] =
      RunOrNone(session.m_bSellingTail, session.m_sellingTail, unit);
  result["buying_tail"] =
      RunOrNone(session.m_bBuyingTail, session.m_buyingTail, unit);
  result["poor_high"] = session.m_bPoorHigh;
  result["poor_low"] = session.m_bPoorLow;
  result["open_row"] = session.m_nOpenRow;
  result["close_row"] = session.m_nCloseRow;
  return result;
}

} // namespace

// Has to run after the Profile class has been bound to the same module, because the first step
// looks it up there and fails if it is missing.
void BindAnalysis(py::module_ &m) {
  // Borrows the existing class object so that a method can be added to it here; declaring the
  // class a second time would try to register the same C++ type twice.
  py::class_<ProfileHandle> profile =
      py::reinterpret_borrow<py::class_<ProfileHandle>>(m.attr("Profile"));
  profile.def("volume_nodes", &VolumeNodes, py::kw_only(),
              py::arg("smoothing_rows") = 3, py::arg("prominence") = 10.0,
              R"doc(
The high- and low-volume nodes, as a pandas DataFrame in ascending row order:
kind ("high" or "low"), row (its position in the grid), first_row and last_row
(a flat top or bottom), low and high (the row's lowest and highest price),
volume, smoothed (the moving average) and prominence.

The rows' volumes are smoothed by a centred moving average of
`smoothing_rows` rows (odd, 1 to 99); a node is a peak or trough of it that
stands out on both sides by at least `prominence` percent of the point of
control's volume. Read on the profile's rows (rows()), or on rows of one tick
for a profile of prices; a folded profile is refused.
)doc");
  m.def("developing_levels", &DevelopingLevels, py::arg("prices"),
        py::arg("volumes"), py::arg("steps"), py::kw_only(),
        py::arg("tick_size"), py::arg("ticks_per_row") = 1,
        py::arg("value_area") = 70.0, py::arg("two_rows") = false,
        R"doc(
The point of control and value area as they stood at the end of each step,
as a pandas DataFrame: step (the step's code), point_of_control (the low
edge of its row), value_area_low and value_area_high (the lowest and the
highest price of the area's rows).

Ticks are added in order to a profile on rows of `ticks_per_row` ticks; a
step ends where `steps` (integers, one per tick: a step's number, a time
floored to the step) changes, and at the end. A step after which no row has
volume has no entry. For one session at a time; the levels equal those of
Profile.rows(ticks_per_row=...).value_area() over the ticks so far whenever
the sums are exact (whole volumes).
)doc");
  m.def("naked_points_of_control", &NakedPointsOfControl,
        py::arg("point_of_control"), py::arg("low"), py::arg("high"),
        py::kw_only(), py::arg("tick_size"),
        R"doc(
For sessions in time order (their points of control and price ranges, on
the tick grid), the position of the first later session whose range holds
each session's point of control, or -1 when none does: that point of control
is naked. The last session has no later one (-1).
)doc");
  // The names are matched to TpoSession's parameters by position, so both lists must change
  // together. There are no defaults: the caller supplies all the arguments, and passes the same
  // array object four times for single trades.
  m.def("_tpo_session", &TpoSession, py::arg("times"), py::arg("open"),
        py::arg("high"), py::arg("low"), py::arg("close"), py::arg("tick_size"),
        py::arg("session_start"), py::arg("period"), py::arg("bar_length"),
        py::arg("ticks_per_row"), py::arg("initial_balance"),
        py::arg("value_area"), py::arg("two_rows"),
        "The TPO analysis of one session (see volprofile.tpo)");
}

} // namespace python
} // namespace volprofile
