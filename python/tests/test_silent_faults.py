"""Inputs that once gave a wrong result without a word: each must give the
right one or an error."""

import pickle
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import volprofile as vp


@pytest.mark.parametrize("dtype", ["int64", "int32", "int8", "uint16", "float64"])
def test_prices_are_prices_whatever_their_dtype(dtype):
    profile = vp.Profile("0.5")
    profile.add_ticks(pd.Series([45, 46, 45], dtype=dtype), [1, 1, 1])
    assert profile.levels().tolist() == [(45.0, 45.0, 45.0, 2.0),
                                         (46.0, 46.0, 46.0, 1.0)]
    assert profile.levels(ticks=True)["price"].tolist() == [90, 92]


def test_whole_prices_read_by_pandas_give_the_prices():
    frame = pd.DataFrame({"symbol": ["ES"] * 3, "price": [4500, 4501, 4500],
                          "volume": [1, 2, 3]})
    assert frame["price"].dtype == np.int64
    profile = vp.profiles_by(frame, tick_size="0.5")["ES"]
    assert profile.levels()["price"].tolist() == [4500.0, 4501.0]


@pytest.mark.parametrize(
    "tick_size, prices, ticks",
    [(5, [10, -15, 0], [2, -3, 0]),
     ("0.01", [1, -2], [100, -200]),
     ("2.5", [5, 10], [2, 4]),
     ("1e-9", [2], [2_000_000_000])],
)
def test_integer_prices_on_decimal_grids(tick_size, prices, ticks):
    profile = vp.Profile(tick_size)
    profile.add_ticks(np.array(prices), np.ones(len(prices)))
    assert sorted(profile.levels(ticks=True)["price"].tolist()) == sorted(ticks)


@pytest.mark.parametrize(
    "tick_size, prices, message",
    [(5, [10, 12], r"prices\[1\] = 12 is not a multiple of the tick size 5"),
     ("2.5", [5, 6], r"prices\[1\] = 6 is not a multiple of the tick size 2.5"),
     ("0.01", [2**40], r"prices\[0\] = 1099511627776 is out of range"),
     ("1e-30", [0, 1], r"prices\[1\] = 1 is out of range"),
     ("0.25", np.array([2**64 - 1], dtype=np.uint64), r"prices\[0\] = 18446744073709551615 is out of range")],
)
def test_integer_prices_off_the_grid_are_refused(tick_size, prices, message):
    profile = vp.Profile(tick_size)
    with pytest.raises(ValueError, match=message):
        profile.add_ticks(np.array(prices), np.ones(len(prices)))
    assert len(profile) == 0


@pytest.mark.parametrize(
    "tick_size, prices, message",
    [("0.01", [100.00, 100.005, 100.01],
      r"prices\[1\] = 100.005 is not a multiple of the tick size 0.01"),
     ("0.25", [4500.25, 4500.3],
      r"prices\[1\] = 4500.3 is not a multiple of the tick size 0.25")],
)
def test_float_prices_off_the_grid_are_refused(tick_size, prices, message):
    # Float prices are divided by the tick size: a quotient that is not
    # whole is refused, and nothing of the call is added.
    profile = vp.Profile(tick_size)
    with pytest.raises(ValueError, match=message):
        profile.add_ticks(np.array(prices), np.ones(len(prices)))
    assert len(profile) == 0


def test_ticks_only_when_asked():
    profile = vp.Profile("0.5")
    profile.add_ticks(np.array([4500, 4501, 4500]), [1, 1, 1], ticks=True)
    assert profile.levels()["price"].tolist() == [2250.0, 2250.5]
    bars = vp.Profile("0.5")
    bars.add_bars([4502], [4500], [3], ticks=True)
    assert bars.levels(ticks=True).tolist() == [(4501, 4502, 4500, 3.0)]
    with pytest.raises(TypeError, match="ticks=True takes integer arrays"):
        profile.add_ticks(np.array([1.0]), [1], ticks=True)


@pytest.mark.parametrize(
    "prices, volumes",
    [(np.array([1.5, 2.0], dtype=">f8"), np.array([3.0, 4.0], dtype=">f8")),
     (np.array([3, 4], dtype=">i4"), np.array([3, 4], dtype=">i4")),
     (np.array([1.5, 2.0], dtype=">f4"), np.array([3, 4], dtype=">u8"))],
)
def test_big_endian_arrays_are_read_in_their_byte_order(prices, volumes):
    expected = vp.Profile("0.5")
    expected.add_ticks(prices.astype(prices.dtype.newbyteorder("=")),
                       volumes.astype(volumes.dtype.newbyteorder("=")))
    profile = vp.Profile("0.5")
    profile.add_ticks(prices, volumes)
    assert profile == expected
    bars = vp.Profile("0.5")
    bars.add_bars(prices, prices, volumes)
    assert bars.levels()["volume"].tolist() == [3.0, 4.0]


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_every_pickle_protocol_round_trips(protocol):
    profile = vp.Profile("0.25", volume_decimals=2)
    profile.add_ticks([1.0, 1.25], [0.5, 2])
    assert pickle.loads(pickle.dumps(profile, protocol=protocol)) == profile


@pytest.mark.parametrize(
    "use",
    [repr, len, lambda p: p.levels(), lambda p: p.tick_size,
     lambda p: p.add_ticks([1.0], [1]), lambda p: p.copy(),
     lambda p: p + vp.Profile(1), lambda p: vp.Profile(1) + p, pickle.dumps],
)
def test_a_profile_never_initialised_raises_on_use(use):
    blank = vp.Profile.__new__(vp.Profile)
    with pytest.raises((TypeError, ValueError)):
        use(blank)


def test_setstate_on_a_live_profile_is_refused():
    profile = vp.Profile(1)
    profile.add_ticks([1.0], [1])
    other = vp.Profile(1)
    with pytest.raises((TypeError, RuntimeError), match="holds a profile already"):
        profile.__setstate__(other.__getstate__())
    assert len(profile) == 1
    # What the pickles of earlier versions do: a new object, then its state.
    restored = vp.Profile.__new__(vp.Profile)
    restored.__setstate__(profile.__getstate__())
    assert restored == profile


def test_a_missing_side_is_unknown_volume():
    prices = np.array([1.0, 1.0, 2.0, 2.0])
    volumes = np.array([1.0, 2.0, 4.0, 8.0])
    flow = vp.order_flow(prices, volumes, [1.0, np.nan, -1.0, np.nan],
                         tick_size=1, ticks_per_row=1)
    assert flow[["buying", "selling", "unknown"]].to_numpy().tolist() == [
        [1.0, 0.0, 2.0], [0.0, 4.0, 8.0]]
    np.testing.assert_array_equal(
        flow["total"], flow["buying"] + flow["selling"] + flow["unknown"])


@pytest.mark.parametrize(
    "sides",
    [["B", "S", "N", "b"], ["buy", "sell", "", "BUY"], ["ask", "bid", None, "1"],
     pd.Series(["B", "S", pd.NA, "B"], dtype="string"), [1, -1, 0, 1],
     pd.Series([1, -1, None, 1], dtype="Int64")],
)
def test_sides_as_the_command_spells_them(sides):
    flow = vp.order_flow([1.0, 1.0, 1.0, 1.0], [1, 2, 4, 8], sides,
                         tick_size=1, ticks_per_row=1)
    assert flow[["buying", "selling", "unknown"]].to_numpy().tolist() == [
        [9.0, 2.0, 4.0]]


def test_a_side_that_is_no_side_is_refused():
    with pytest.raises(ValueError, match=r"sides\[1\] = 'x' is not a side"):
        vp.order_flow([1.0, 1.0], [1, 1], ["B", "x"], tick_size=1)


@pytest.mark.parametrize(
    "make, error, message",
    [(lambda: vp.Profile(1, volume_decimals=-1), ValueError, "volume_decimals"),
     (lambda: vp.Profile(1, volume_decimals=19), ValueError, "volume_decimals"),
     (lambda: vp.Profile(1).add_ticks([1.0], [1], threads=2**70), ValueError,
      "threads must be 1 to 1024"),
     (lambda: vp.read_csv("a.csv", threads=2**70), ValueError,
      "threads must be 1 to 1024"),
     (lambda: vp.Profile.load("saved\0.vprofile"), ValueError, "NUL"),
     (lambda: vp.read_csv("ticks.csv\0.gz"), ValueError, "NUL")],
)
def test_arguments_out_of_range_are_refused(make, error, message):
    with pytest.raises(error, match=message):
        make()


def test_a_tick_size_a_saved_file_cannot_hold_is_refused(tmp_path):
    profile = vp.Profile("1e-22")
    profile.add_ticks([1e-22], [1])
    with pytest.raises(ValueError, match="at most 18 decimals"):
        profile.save(tmp_path / "fine.vprofile")
    assert not (tmp_path / "fine.vprofile").exists()
    coarse = vp.Profile("1e-18")
    coarse.add_ticks([1e-18], [1])
    coarse.save(tmp_path / "coarse.vprofile")
    assert vp.Profile.load(tmp_path / "coarse.vprofile") == coarse


def test_volumes_whose_sum_overflows_are_refused():
    profile = vp.Profile(1)
    profile.add_ticks([1.0], [1.7e308])
    with pytest.raises(ValueError, match="overflow a double"):
        profile.add_ticks([1.0], [1.7e308])
    with pytest.raises(ValueError, match=r"volumes\[1\] is NaN"):
        profile.add_ticks([1.0, 2.0], [1.7e308, np.nan])
    assert profile.levels()["volume"].tolist() == [1.7e308]
    # Exact units are summed wider than 64 bits: no overflow there.
    exact = vp.Profile(1, volume_decimals=0)
    exact.add_ticks([1.0, 1.0], [5e18, 5e18])
    assert exact.levels()["volume"].tolist() == [1e19]


def test_the_value_area_grows_over_empty_prices_as_the_command_does(tmp_path, run_tool):
    path = tmp_path / "gaps.csv"
    path.write_text("price,volume\n100.00,10\n100.25,10\n101.00,12\n101.25,1\n")
    tool = run_tool(path, "--tick-size", "0.25", "--value-area", "50")["value_area"]
    profile = vp.read_csv(path, tick_size="0.25")
    for area in (profile.value_area(50), profile.rows(ticks_per_row=1).value_area(50)):
        assert (area.low, area.high) == (tool["low"], tool["high"]) == (100.25, 101.25)
        assert area.volume == 23 and area.levels == 5


@pytest.mark.parametrize(
    "key, message",
    [("symbol", "keys are tuples of 2"), (["symbol", "session", "x"], "keys are tuples of 2"),
     (["symbol"], "keys are tuples of 2")],
)
def test_to_frame_refuses_a_key_that_does_not_match(key, message):
    frame = pd.DataFrame({"symbol": ["A", "A", "B"], "session": [1, 2, 1],
                          "price": [1.0, 1.0, 2.0], "volume": [1, 2, 3]})
    profiles = vp.profiles_by(frame, key=["symbol", "session"], tick_size=1)
    with pytest.raises(ValueError, match=message):
        vp.to_frame(profiles, key=key)


def test_to_frame_takes_the_key_names_from_the_profiles():
    frame = pd.DataFrame({"symbol": ["A", "A", "B"], "session": [1, 2, 1],
                          "price": [1.0, 1.0, 2.0], "volume": [1, 2, 3]})
    table = vp.to_frame(vp.profiles_by(frame, key=["symbol", "session"], tick_size=1))
    assert table[["symbol", "session", "price", "volume"]].values.tolist() == [
        ["A", 1, 1.0, 1.0], ["A", 2, 1.0, 2.0], ["B", 1, 2.0, 3.0]]
    single = vp.to_frame(vp.profiles_by(frame, key="session", tick_size=1))
    assert list(single.columns[:2]) == ["session", "price"]


def test_read_csv_does_not_merge_symbols(tmp_path):
    path = tmp_path / "two.csv"
    path.write_text("time,symbol,price,volume\n"
                    "2026-03-02T14:30:00Z,ES,4500.00,1\n"
                    "2026-03-02T14:30:01Z,NQ,18000.00,2\n")
    with pytest.raises(ValueError, match="2 symbols"):
        vp.read_csv(path, tick_size="0.25")
    assert vp.read_csv(path, tick_size="0.25", symbol="NQ").levels()["price"].tolist() == [18000.0]
    assert set(vp.read_csv_report(path, tick_size="0.25").sessions) == {("ES", ""), ("NQ", "")}


def test_profiles_of_equal_levels_compare_equal_and_merge_whatever_their_decimals():
    whole = vp.Profile("0.25", volume_decimals=0)
    whole.add_ticks([1.0, 1.25], [3, 4])
    finer = vp.Profile("0.25", volume_decimals=3)
    finer.add_ticks([1.0, 1.25], [3, 4])
    assert whole == finer
    finer.add_ticks([1.0], [0.125])
    for merged in (whole + finer, finer + whole, vp.merge([whole, finer])):
        assert merged.volume_decimals == 3
        assert merged.levels()["volume"].tolist() == [6.125, 8.0]
    assert whole != finer


@pytest.fixture(scope="module")
def three_decimal_files(tmp_path_factory):
    """The same rows of 3-decimal volumes in one file and in 16."""
    folder = tmp_path_factory.mktemp("rows")
    rng = np.random.default_rng(41)
    count = 40_000
    ticks = 18000 + np.cumsum(rng.integers(-2, 3, count))
    lines = [f"{t * 0.25:.2f},{v / 1000:.3f}"
             for t, v in zip(ticks, rng.integers(1, 5000, count))]
    (folder / "one.csv").write_text("price,volume\n" + "\n".join(lines) + "\n")
    parts = []
    for k, chunk in enumerate(np.array_split(np.array(lines), 16)):
        parts.append(folder / f"part{k:02}.csv")
        parts[-1].write_text("price,volume\n" + "\n".join(chunk) + "\n")
    return folder / "one.csv", parts


def test_the_same_rows_give_the_same_profile_by_every_path(three_decimal_files):
    import dask
    import dask.dataframe as dd
    import volprofile.dask as vpd

    one, parts = three_decimal_files
    expected = vp.read_csv(one, tick_size="0.25")
    frame = pd.read_csv(one)
    exact = vp.Profile("0.25", volume_decimals=3)
    exact.add_ticks(frame["price"], frame["volume"])
    assert exact.levels().tobytes() == expected.levels().tobytes()
    with dask.config.set(scheduler="synchronous"):
        got = {
            "profile_files": vpd.profile_files(parts, tick_size="0.25"),
            "vpd.profile": vpd.profile(dd.from_pandas(frame, npartitions=7),
                                       tick_size="0.25"),
        }
    for path, profile in got.items():
        assert profile.levels().tobytes() == expected.levels().tobytes(), path


@pytest.mark.parametrize(
    "prices, volumes",
    [(pd.Series([1, 2, 1], dtype="Int64"), pd.Series([1, 2, 3], dtype="Int64")),
     (pd.Series([1.0, 2.0, 1.0], dtype="Float64"), pd.Series([1.0, 2, 3], dtype="Float64")),
     (pd.Series(["1.00", "2", " 1.0"], dtype="string"), ["1", "2", "3"]),
     ([Decimal("1.00"), Decimal("2"), Decimal("1")], [Decimal("1"), 2, 3.0])],
)
def test_columns_pandas_gives(prices, volumes):
    profile = vp.Profile("0.25")
    profile.add_ticks(prices, volumes)
    assert profile.levels()[["price", "volume"]].tolist() == [(1.0, 4.0), (2.0, 2.0)]


@pytest.mark.parametrize(
    "prices, error, message",
    [(pd.Series([1, None], dtype="Int64"), ValueError, r"prices\[1\] is NaN"),
     (["1.0", "x"], ValueError, r"prices\[1\] = 'x' is not a number"),
     (pd.Series([True, False], dtype="boolean"), TypeError, "not boolean"),
     ([object(), 1], TypeError, "not object")],
)
def test_columns_pandas_gives_that_are_refused(prices, error, message):
    profile = vp.Profile("0.25")
    with pytest.raises(error, match=message):
        profile.add_ticks(prices, [1, 1])
    assert len(profile) == 0


def test_ties_and_sides_against_nothing_follow_the_command(tmp_path, run_tool):
    # Above and below the point of control (102) the rows hold 20 each: the
    # command takes the side above alone, then 104's 30 before 101's 20. A
    # buying side against no selling below (103, 104) is no imbalance.
    prices, volumes, sides = [100, 101, 102, 103, 104], [10, 20, 60, 20, 30], ["B", "S", "B", "B", "B"]
    path = tmp_path / "tie.csv"
    path.write_text("price,volume,side\n" + "".join(
        f"{p},{v},{s}\n" for p, v, s in zip(prices, volumes, sides)))
    tool = run_tool(path, "--tick-size", "1")
    assert (tool["value_area"]["low"], tool["value_area"]["high"]) == (102, 104)

    profile = vp.Profile("1")
    profile.add_ticks(prices, volumes)
    for area in (profile.value_area(), profile.rows(ticks_per_row=1).value_area()):
        assert (area.low, area.high) == (102, 104)
    developing = vp.developing_levels(prices, volumes, [0] * 5, tick_size="1")
    assert developing["value_area_low"].tolist()[-1] == 102
    assert developing["value_area_high"].tolist()[-1] == 104

    flow = vp.order_flow(prices, volumes, sides, tick_size="1")
    levels = tool["levels"]
    assert flow["buying_imbalance"].tolist() == [level["buying_imbalance"] for level in levels]
    assert flow["selling_imbalance"].tolist() == [level["selling_imbalance"] for level in levels]
    assert flow["buying_imbalance"].tolist() == [False, False, True, False, False]
