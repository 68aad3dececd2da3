"""pandas: levels as DataFrames, profiles per key, and the same sums as
groupby().sum()."""

import numpy as np
import pandas as pd
import pytest

import volprofile as vp
from conftest import random_ticks


@pytest.fixture(scope="module")
def trades():
    rng = np.random.default_rng(11)
    count = 40_000
    ticks, volumes = random_ticks(12, count)
    return pd.DataFrame({
        "symbol": rng.choice(["ES", "NQ", "CL"], count),
        "session": rng.integers(0, 3, count),
        "price": ticks * 0.25,
        "volume": volumes,
    })


def test_to_pandas_is_the_levels_indexed_by_price(trades):
    profile = vp.Profile(0.25)
    profile.add_ticks(trades["price"], trades["volume"])
    frame = profile.to_pandas()
    assert frame.index.name == "price" and list(frame.columns) == ["high", "low", "volume"]
    expected = trades.groupby("price")["volume"].sum()
    pd.testing.assert_series_equal(profile.to_series(), expected.astype(float))
    np.testing.assert_array_equal(frame["volume"], expected.to_numpy())
    assert frame.index.dtype == np.float64
    assert np.issubdtype(profile.to_pandas(ticks=True).index.dtype, np.integer)
    assert len(profile) == len(expected)
    assert [level["price"] for level in profile] == expected.index.tolist()
    assert profile[0]["price"] == expected.index[0] and profile[-1]["volume"] == expected.iloc[-1]
    assert np.asarray(profile).tobytes() == profile.levels().tobytes()
    area = profile.value_area()
    low, high = area.low, area.high
    assert (low, high) == tuple(area)[1:3] and area._asdict()["volume"] == area.volume
    assert profile.to_series().loc[low:high].sum() == area.volume


@pytest.mark.parametrize("key", ["symbol", ["symbol", "session"]])
def test_profiles_by_key_are_the_groups_profiles(trades, key):
    profiles = vp.profiles_by(trades, key=key, tick_size="0.25")
    expected = trades.groupby(key)
    assert list(profiles) == list(expected.groups)
    for group_key, rows in expected:
        one = vp.Profile("0.25")
        one.add_ticks(rows["price"].to_numpy(), rows["volume"].to_numpy())
        assert profiles[group_key] == one
    frame = vp.to_frame(profiles, key=key)
    sums = trades.groupby((key if isinstance(key, list) else [key]) + ["price"])["volume"].sum()
    columns = key if isinstance(key, list) else [key]
    np.testing.assert_array_equal(frame["volume"], sums.to_numpy())
    assert list(frame.columns) == columns + ["price", "high", "low", "volume"]


def test_profiles_by_leaves_out_missing_keys():
    frame = pd.DataFrame({"symbol": ["A", None, "A", "B"], "price": [1, 2, 1, 3],
                          "volume": [1, 5, 2, 4]})
    profiles = vp.profiles_by(frame, tick_size=1)
    assert {key: p.levels(ticks=True).tolist() for key, p in profiles.items()} == {
        "A": [(1, 1, 1, 3.0)], "B": [(3, 3, 3, 4.0)]}
