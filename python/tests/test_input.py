"""Inputs the module refuses, with the element named, and what it accepts."""

import threading
from decimal import Decimal

import numpy as np
import pytest

import volprofile as vp

INT32_MAX = 2**31 - 1


@pytest.mark.parametrize(
    "prices, volumes, error, message",
    [
        ([4500.0, 4500.1], [1, 1], ValueError,
         r"prices\[1\] = 4500.1 is not a multiple of the tick size 0.25"),
        ([4500.0, np.nan], [1, 1], ValueError, r"prices\[1\] is NaN"),
        ([np.inf], [1], ValueError, r"prices\[0\] = inf is out of range"),
        (np.array([0, INT32_MAX + 1]), [1, 1], ValueError,
         r"prices\[1\] = 2147483648 is out of range"),
        (np.array([2**64 - 1], dtype=np.uint64), [1], ValueError,
         r"prices\[0\] = 18446744073709551615 is out of range"),
        ([1e12], [1], ValueError, r"prices\[0\] = 1000000000000.0 is out of range"),
        ([1, 2], [1, -1], ValueError, r"volumes\[1\] = -1 is negative"),
        ([1, 2], [1, np.nan], ValueError, r"volumes\[1\] is NaN"),
        ([1, 2], [np.inf, 1], ValueError, r"volumes\[0\] is infinite"),
        ([1, 2, 3], [1, 2], ValueError, "differ in length"),
        (np.zeros((2, 2)), np.zeros((2, 2)), ValueError, "one-dimensional"),
        (["4500.1"], [1], ValueError, r"prices\[0\] = 4500.1 is not a multiple"),
        ([True], [1], TypeError, "integers or floats"),
        ([1 + 2j], [1], TypeError, "integers or floats"),
        (np.array([object()], dtype=object), [1], TypeError, "not object"),
        (np.array([1.0], dtype=np.float16), [1], TypeError, "float32 or float64"),
        ([1], ["a"], ValueError, r"volumes\[0\] = 'a' is not a number"),
    ],
)
def test_bad_ticks_raise_and_add_nothing(prices, volumes, error, message):
    profile = vp.Profile("0.25")
    profile.add_ticks([18000], [5], ticks=True)
    with pytest.raises(error, match=message):
        profile.add_ticks(prices, volumes)
    assert profile.levels(ticks=True).tolist() == [(18000, 18000, 18000, 5.0)]


def test_scaled_volumes_must_be_whole_units():
    profile = vp.Profile(1, volume_decimals=2)
    profile.add_ticks([1, 2], [0.25, 3])  # 25 and 300 units
    assert profile.levels()["volume"].tolist() == [0.25, 3.0]
    with pytest.raises(ValueError, match=r"volumes\[1\] = 0.125 is not a whole number of units of 10\^-2"):
        profile.add_ticks([1, 2], [0.5, 0.125])
    with pytest.raises(ValueError, match="too large for 64-bit volume units"):
        profile.add_ticks([1], np.array([2**62], dtype=np.int64))


def test_accepted_dtypes_and_layouts():
    expected = vp.Profile("0.5")
    expected.add_ticks(np.array([1, 3]), np.array([2.0, 4.0]), ticks=True)
    cases = [
        (np.array([1, 3], dtype=np.int8), np.array([2, 4], dtype=np.uint16), True),
        (np.array([0.5, 1.5], dtype=np.float32), np.array([2, 4], dtype=np.float32), False),
        (np.array([0.5, 9, 1.5, 9])[::2], np.array([2.0, 0, 4.0, 0])[::2], False),
        ([0.5, 1.5], (2, 4), False),
    ]
    for prices, volumes, ticks in cases:
        profile = vp.Profile(Decimal("0.5"))
        profile.add_ticks(prices, volumes, ticks=ticks)
        assert profile == expected


@pytest.mark.parametrize(
    "tick_size, text",
    [(0.25, "0.25"), ("0.25", "0.25"), (Decimal("0.250"), "0.25"),
     (1e-05, "0.00001"), (5, "5"), ("1E+1", "10"), ("1e-30", "1E-30")],
)
def test_tick_size_is_kept_exactly(tick_size, text):
    assert str(vp.Profile(tick_size).tick_size) == text


@pytest.mark.parametrize("tick_size", [0, -0.25, "abc", "1.0000000000000000001", float("nan"), None])
def test_bad_tick_sizes(tick_size):
    with pytest.raises(ValueError, match="tick_size must be a positive decimal"):
        vp.Profile(tick_size)


def test_decimal_grid_has_no_binary_drift():
    # 0.1 is not a binary fraction: the prices are the doubles nearest to
    # n * 0.1, which n * 0.1 in floating point does not always give.
    n = np.arange(100_000, 100_100)
    prices = np.array([float(f"{k // 10}.{k % 10}") for k in n])
    profile = vp.Profile("0.1")
    profile.add_ticks(prices, np.ones(len(n)))
    np.testing.assert_array_equal(profile.levels(ticks=True)["price"], n)
    np.testing.assert_array_equal(profile.levels()["price"], prices)


def test_bars_at_a_price_or_the_middle():
    profile = vp.Profile(0.25)
    profile.add_bars([10.0, 11.0], [9.0, 10.5], [100, 50])
    # The middle of 9.00..10.00 (36..40) is tick 38; of 42..44 tick 43.
    assert profile.levels(ticks=True).tolist() == [
        (38, 40, 36, 100.0), (43, 44, 42, 50.0)]
    at_close = vp.Profile(0.25)
    at_close.add_bars([10.0], [9.0], [100], price=[9.75])
    assert at_close.levels(ticks=True).tolist() == [(39, 40, 36, 100.0)]


def test_spread_bars_split_the_volume_over_their_ticks():
    profile = vp.Profile(1)
    profile.add_bars([4, 2], [1, 2], [8.0, 3.0], spread=True)
    assert profile.levels(ticks=True).tolist() == [
        (1, 1, 1, 2.0), (2, 2, 2, 5.0), (3, 3, 3, 2.0), (4, 4, 4, 2.0)]


@pytest.mark.parametrize(
    "kwargs, message",
    [
        (dict(high=[1], low=[2], volume=[1]), r"high\[0\] = 1 is below low\[0\]"),
        (dict(high=[3], low=[1], volume=[1], price=[4]),
         r"price\[0\] = 4 lies outside the bar's range"),
        (dict(high=[2_000_000], low=[0], volume=[1], spread=True),
         "spans more than 1000000 ticks"),
        (dict(high=[3], low=[1], volume=[1, 2]), "differ in length"),
        (dict(high=[3], low=[np.nan], volume=[1]), r"low\[0\] is NaN"),
        (dict(high=[3], low=[1], volume=[-1]), r"volume\[0\] = -1 is negative"),
    ],
)
def test_bad_bars_raise_and_add_nothing(kwargs, message):
    profile = vp.Profile(1)
    with pytest.raises(ValueError, match=message):
        profile.add_bars(**kwargs)
    assert len(profile) == 0


def test_spread_is_refused_on_exact_volume_units():
    with pytest.raises(ValueError, match="spread divides volumes"):
        vp.Profile(1, volume_decimals=0).add_bars([3], [1], [1], spread=True)


def test_threads_adding_to_one_profile_lose_nothing():
    # add_ticks runs without the GIL: the profile's lock must keep two
    # threads from changing it at once.
    profile = vp.Profile(1)
    ticks = np.arange(200_000) % 5000
    volumes = np.ones(len(ticks))

    def add():
        for _ in range(5):
            profile.add_ticks(ticks, volumes)

    threads = [threading.Thread(target=add) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert profile.total_volume == 4 * 5 * len(ticks)
    assert len(profile) == 5000
