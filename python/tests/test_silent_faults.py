"""Inputs that once gave a wrong result without a word: each must give the
right one or an error."""

import pickle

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
