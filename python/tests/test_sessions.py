"""Sessions cut as the tool cuts them, and profiles per symbol and session."""

import numpy as np
import pandas as pd
import pytest

import volprofile as vp


def chicago(*texts):
    return pd.Series(pd.to_datetime(list(texts))).dt.tz_localize("America/Chicago")


@pytest.mark.parametrize(
    "times, options, names",
    [
        # A 17:00 start names a session by the day it ends, through the
        # change to daylight saving time on 2024-03-10 (a 23-hour day).
        (chicago("2024-03-08 16:59", "2024-03-08 17:00", "2024-03-10 16:59",
                 "2024-03-10 17:00", "2024-03-11 16:59"),
         dict(start="17:00", zone="America/Chicago"),
         ["2024-03-08", "2024-03-09", "2024-03-10", "2024-03-11", "2024-03-11"]),
        (chicago("2024-03-11 09:29", "2024-03-11 09:30", "2024-03-11 15:59",
                 "2024-03-11 16:00"),
         dict(hours="09:30-16:00", zone="America/Chicago"),
         [None, "2024-03-11", "2024-03-11", None]),
        (chicago("2024-12-29 12:00", "2024-12-30 12:00", "2025-01-05 12:00"),
         dict(kind="week", zone="America/Chicago"),
         ["2024-W52", "2025-W01", "2025-W01"]),
        (pd.Series(pd.to_datetime(["2024-01-31 23:59", "2024-02-01 00:00"])),
         dict(kind="month"), ["2024-01", "2024-02"]),
        (np.array([0, 86_400 * 10**9], dtype=np.int64), {}, ["1970-01-01", "1970-01-02"]),
        (np.array(["2024-05-01T23:00"], dtype="datetime64[s]"), dict(kind="none"), [""]),
    ],
)
def test_session_names(times, options, names):
    got = vp.sessions(times, **options)
    assert [None if pd.isna(name) else name for name in got] == names


def test_session_refusals():
    times = np.array([0], dtype=np.int64)
    for options, message in [(dict(kind="year"), "session"),
                             (dict(start="25:00"), "start"),
                             (dict(hours="09:30"), "hours"),
                             (dict(zone="Mars/Olympus"), "sessions")]:
        with pytest.raises(ValueError, match=message):
            vp.sessions(times, **options)
    with pytest.raises(TypeError, match="datetimes or integer nanoseconds"):
        vp.sessions(np.array([1.5]))
    with pytest.raises(ValueError, match="NaT"):
        vp.sessions(pd.Series(pd.to_datetime(["2024-01-01", None])))


def test_profiles_per_symbol_and_session():
    rng = np.random.default_rng(41)
    count = 20_000
    times = pd.Timestamp("2024-03-04", tz="UTC") + pd.to_timedelta(
        np.sort(rng.integers(0, 5 * 86_400, count)), unit="s")
    df = pd.DataFrame({"symbol": rng.choice(["ES", "NQ"], count), "time": times,
                       "price": rng.integers(18000, 18100, count) * 0.25,
                       "volume": rng.integers(1, 10, count)})
    df["session"] = vp.sessions(df["time"], hours="08:00-20:00")
    profiles = vp.profiles_by(df, key=["symbol", "session"], tick_size="0.25")
    kept = df.dropna(subset=["session"])
    assert len(profiles) == 10  # two symbols, five days
    for (symbol, session), rows in kept.groupby(["symbol", "session"], observed=True):
        expected = rows.groupby("price")["volume"].sum()
        levels = profiles[(symbol, session)].levels()
        np.testing.assert_array_equal(levels["price"], expected.index)
        np.testing.assert_array_equal(levels["volume"], expected.to_numpy())
        hours = rows["time"].dt.hour
        assert hours.min() >= 8 and hours.max() < 20
