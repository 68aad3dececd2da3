"""The library's analysis of sessions through the module: TPO sessions,
developing levels, naked points of control and volume nodes, against
plain reckonings of their rules and against the tool."""

import json
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import volprofile as vp

MINUTE = 60 * 10**9


def test_a_hand_made_tpo_session():
    # Periods of 30 minutes: A 1-3, B 1-5, C 6-7 (beyond the initial
    # balance, one period alone at the top: a selling tail), D 5.
    minutes = np.array([0, 10, 20, 30, 40, 50, 60, 70, 80, 90])
    prices = np.array([1, 2, 3, 2, 1, 5, 6, 7, 6, 5.0])
    session = vp.tpo(minutes * MINUTE, prices, tick_size=1, period="30min",
                     session_start=0)
    assert session.periods[["period", "letter", "low", "high"]].values.tolist() == [
        [0, "A", 1.0, 3.0], [1, "B", 1.0, 5.0], [2, "C", 6.0, 7.0], [3, "D", 5.0, 5.0]]
    assert session.row_letters == ["AB", "AB", "AB", "B", "BD", "C", "C"]
    counts = [2, 2, 2, 1, 2, 1, 1]
    assert session.profile.levels()["tpo_count"].tolist() == counts
    # Counts of periods are named so in every shape a pandas user reaches
    # for, and the profile stays a Profile for what reads one.
    assert session.profile.to_pandas().columns.tolist() == ["high", "low", "tpo_count"]
    assert session.profile.to_pandas()["tpo_count"].tolist() == counts
    assert session.profile.to_series().name == "tpo_count"
    assert session.profile.to_series().tolist() == counts
    assert [level["tpo_count"] for level in session.profile] == counts
    assert np.asarray(session.profile).dtype.names == ("price", "high", "low", "tpo_count")
    assert isinstance(session.profile, vp.Profile)
    assert vp.Profile("1").levels().dtype.names[-1] == "volume"
    assert session.initial_balance == (1.0, 5.0)
    assert session.extensions.values.tolist() == [["above", 2, "C", 6.0, 7.0]]
    assert session.selling_tail == (6.0, 7.0) and session.buying_tail is None
    assert session.single_prints[["low", "high"]].values.tolist() == [[4.0, 4.0]]
    assert session.gaps.empty
    assert (session.poor_high, session.poor_low) == (False, True)
    assert (session.open_row, session.close_row) == (0, 4)
    assert session.point_of_control == session.profile.point_of_control()
    area = session.profile.value_area()
    assert session.value_area == (area.low_edge, area.high_edge)


@pytest.mark.parametrize("ticks_per_row", [1, 3])
def test_tpo_counts_are_the_periods_over_their_rows(ticks_per_row):
    # 130 periods (letters past the first round) of a random walk, times
    # out of order within the session.
    rng = np.random.default_rng(31)
    n = 5000
    times = rng.integers(0, 130 * 5 * MINUTE, n)
    ticks = 1000 + np.cumsum(rng.integers(-3, 4, n))
    session = vp.tpo(times, ticks * 0.5, tick_size="0.5", period=5 * MINUTE,
                     session_start=0, ticks_per_row=ticks_per_row)
    period = times // (5 * MINUTE)
    frame = pd.DataFrame({"period": period, "tick": ticks})
    ranges = frame.groupby("period")["tick"].agg(["min", "max"])
    low_row = ticks.min() // ticks_per_row
    counts = np.zeros(ticks.max() // ticks_per_row - low_row + 1, dtype=int)
    for low, high in zip(ranges["min"], ranges["max"]):
        counts[low // ticks_per_row - low_row: high // ticks_per_row - low_row + 1] += 1
    assert session.profile.levels()["tpo_count"].tolist() == counts.tolist()
    assert [len([c for c in row if c.isalpha()]) for row in session.row_letters] == counts.tolist()
    assert session.periods["letter"].iloc[-1] == "Z3" and len(session.periods) == 130
    assert session.periods["period"].tolist() == ranges.index.tolist()


def test_tpo_refusals():
    with pytest.raises(ValueError, match="tpo"):
        vp.tpo(np.array([0, MINUTE]), [1.0, 2.0], tick_size=1, period="30min",
               session_start=pd.Timestamp(5 * MINUTE))
    with pytest.raises(ValueError, match="differ in length"):
        vp.tpo(np.array([0]), [1.0, 2.0], tick_size=1)
    with pytest.raises(ValueError, match=r"prices\[1\] = 1.1 is not a multiple"):
        vp.tpo(np.array([0, 1]), [1.0, 1.1], tick_size="0.5")


@pytest.mark.parametrize("ticks_per_row, two_rows", [(1, False), (4, True)])
def test_developing_levels_are_the_value_area_of_the_ticks_so_far(ticks_per_row, two_rows):
    rng = np.random.default_rng(41)
    n = 3000
    ticks = 500 + np.cumsum(rng.integers(-2, 3, n))
    volumes = rng.integers(0, 30, n)
    steps = np.sort(rng.integers(0, 40, n))
    got = vp.developing_levels(ticks * 0.25, volumes, steps, tick_size="0.25",
                               ticks_per_row=ticks_per_row, value_area=68.0,
                               two_rows=two_rows)
    expected = []
    for step in np.unique(steps):
        upto = np.searchsorted(steps, step, side="right")
        profile = vp.Profile("0.25")
        profile.add_ticks(ticks[:upto], volumes[:upto], ticks=True)
        if profile.total_volume == 0:
            continue
        area = profile.rows(ticks_per_row=ticks_per_row).value_area(
            68.0, two_rows=two_rows)
        expected.append((step, area.point_of_control, area.low_edge, area.high_edge))
    assert list(got.itertuples(index=False, name=None)) == expected


def _minute_steps(zone):
    # Steps of 10:00 to 10:03 UTC, naive (as UTC) or in another zone.
    utc = pd.Series(pd.to_datetime("2024-03-08 10:00") + pd.to_timedelta(
        [0, 0, 1, 2, 2, 3], unit="min"))
    return utc if zone is None else utc.dt.tz_localize("UTC").dt.tz_convert(zone)


@pytest.mark.parametrize("steps", [
    _minute_steps(None),
    _minute_steps(None).to_numpy(),
    _minute_steps(None).to_numpy().astype("datetime64[s]"),
    _minute_steps("America/New_York"),
    pd.DatetimeIndex(_minute_steps("Asia/Tokyo")),
], ids=["naive", "numpy", "numpy-seconds", "new-york", "tokyo-index"])
def test_developing_levels_take_datetimes_as_their_instants_in_utc(steps):
    prices = [1.0, 3.0, 3.0, 2.0, 1.0, 1.0]
    volumes = [2, 1, 2, 5, 4, 1]
    nanoseconds = _minute_steps(None).to_numpy().view(np.int64)
    by_nanoseconds = vp.developing_levels(prices, volumes, nanoseconds, tick_size=1)
    got = vp.developing_levels(prices, volumes, steps, tick_size=1)
    assert got["step"].tolist() == pd.to_datetime(
        by_nanoseconds["step"], utc=True).tolist()
    assert got["step"].iloc[0] == pd.Timestamp("2024-03-08 10:00", tz="UTC")
    columns = ["point_of_control", "value_area_low", "value_area_high"]
    assert got[columns].equals(by_nanoseconds[columns]) and len(got) == 4


def test_developing_levels_refusals():
    with pytest.raises(ValueError, match="NaT"):
        vp.developing_levels([1, 2], [1, 1], pd.Series(
            [pd.Timestamp("2024-03-08"), pd.NaT]), tick_size=1)
    with pytest.raises(ValueError, match="differ in length"):
        vp.developing_levels([1, 2], [1, 1], [0], tick_size=1)
    with pytest.raises(TypeError, match="steps must be integers"):
        vp.developing_levels([1], [1], [0.5], tick_size=1)
    with pytest.raises(ValueError, match=r"volumes\[1\] = -1 is negative"):
        vp.developing_levels([1, 2], [1, -1], [0, 0], tick_size=1)
    with pytest.raises(ValueError, match="ticks_per_row"):
        vp.developing_levels([1], [1], [0], tick_size=1, ticks_per_row=0)
    with pytest.raises(ValueError, match="would number more than"):
        vp.developing_levels([0, 2**30], [1, 1], [0, 0], tick_size=1)


def test_naked_points_of_control_are_the_first_later_session_in_range():
    rng = np.random.default_rng(51)
    for _ in range(50):
        count = rng.integers(1, 30)
        low = rng.integers(0, 100, count)
        high = low + rng.integers(0, 40, count)
        point = low + (rng.random(count) * (high - low + 1)).astype(int)
        got = vp.naked_points_of_control(point * 0.25, low * 0.25, high * 0.25,
                                         tick_size="0.25")
        expected = [next((j for j in range(i + 1, count)
                          if low[j] <= point[i] <= high[j]), -1)
                    for i in range(count)]
        assert got.tolist() == expected
    with pytest.raises(ValueError, match="low at most"):
        vp.naked_points_of_control([1], [2], [1], tick_size=1)


def test_volume_nodes_are_the_tools(data_dir):
    completed = subprocess.run(
        [os.environ["VOLPROFILE_TOOL"], data_dir / "synthetic_ticks.csv",
         "--tick-size", "0.25", "--rows", "200", "--node-smoothing", "3",
         "--node-prominence", "2", "--format", "json"],
        capture_output=True, text=True, check=True)
    expected = json.loads(completed.stdout)["volume_nodes"]
    profile = vp.read_csv(data_dir / "synthetic_ticks.csv", tick_size="0.25")
    nodes = profile.rows(count=200).volume_nodes(smoothing_rows=3, prominence=2)
    assert len(expected) >= 10
    columns = ["kind", "first_row", "last_row", "low", "high", "volume",
               "smoothed", "prominence"]
    assert nodes[columns].to_dict("records") == [
        {**{k: node[k] for k in columns[:1] + columns[3:]},
         "first_row": node["first_index"], "last_row": node["last_index"]}
        for node in expected]
    assert nodes["row"].tolist() == [node["index"] for node in expected]


def test_volume_nodes_refusals():
    profile = vp.Profile(1)
    profile.add_ticks([1, 2, 3, 4, 5], [1, 5, 1, 5, 1])
    assert profile.volume_nodes(smoothing_rows=1)["kind"].tolist() == ["high", "low", "high"]
    with pytest.raises(ValueError, match="smoothing_rows odd"):
        profile.volume_nodes(smoothing_rows=2)
    with pytest.raises(ValueError, match="folded"):
        profile.fold(3).volume_nodes()


def test_tpo_of_bars_is_the_tpo_of_their_ticks():
    # A bar counts in the period of its start with its whole range: the same
    # periods as trades at its open, high, low and close at that time.
    rng = np.random.default_rng(61)
    starts = np.arange(90) * MINUTE
    low = 100 + np.cumsum(rng.integers(-2, 3, 90))
    high = low + rng.integers(0, 4, 90)
    open_ = low + (rng.random(90) * (high - low + 1)).astype(int)
    close = low + (rng.random(90) * (high - low + 1)).astype(int)
    bars = vp.tpo(starts, open=open_, high=high, low=low, close=close,
                  tick_size=1, period="30min", bar_length="1min", session_start=0)
    times = np.repeat(starts, 4)
    prices = np.column_stack([open_, high, low, close]).ravel()
    ticks = vp.tpo(times, prices, tick_size=1, period="30min", session_start=0)
    assert bars.row_letters == ticks.row_letters
    assert (bars.open_row, bars.close_row) == (ticks.open_row, ticks.close_row)
    assert bars.profile == ticks.profile
    with pytest.raises(ValueError, match="longer than the period"):
        vp.tpo(starts, open=open_, high=high, low=low, close=close,
               tick_size=1, period="30min", bar_length="1h")
    with pytest.raises(ValueError, match="bar 1: open and close must lie within"):
        vp.tpo(starts[:2], open=[1, 5], high=[2, 4], low=[1, 3], close=[2, 3],
               tick_size=1)
    with pytest.raises(TypeError, match="not both"):
        vp.tpo(starts[:1], [1], open=[1], high=[1], low=[1], close=[1], tick_size=1)
