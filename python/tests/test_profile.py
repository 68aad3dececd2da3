"""Building and merging profiles against the library's plain path and
numpy's exact aggregation."""

import pickle

import numpy as np
import pytest

import volprofile as vp
from volprofile import _volprofile
from conftest import random_ticks


def test_levels_are_the_session_arrays_bit_for_bit():
    # Fractional volumes in arrival order: the accumulator's sums must be
    # the very doubles that add + sort-and-merge gives.
    ticks, volumes = random_ticks(1, 50_000, whole=False)
    profile = vp.Profile("0.25")
    profile.add_ticks(ticks, volumes, ticks=True)
    expected = _volprofile._session_array_levels(ticks.astype(np.int32), volumes)
    got = profile.levels(ticks=True)
    assert got.dtype.names == ("price", "high", "low", "volume")
    np.testing.assert_array_equal(got["price"], expected["price"])
    assert got["volume"].tobytes() == expected["volume"].tobytes()


def test_float_prices_give_the_same_levels_as_integer_ticks():
    ticks, volumes = random_ticks(2, 20_000, whole=False)
    by_ticks = vp.Profile("0.25")
    by_ticks.add_ticks(ticks, volumes, ticks=True)
    by_prices = vp.Profile("0.25")
    by_prices.add_ticks(ticks * 0.25, volumes)
    assert by_prices == by_ticks
    np.testing.assert_array_equal(by_prices.levels()["price"],
                                  np.unique(ticks) * 0.25)


@pytest.mark.parametrize("volume_decimals", [None, 0])
def test_whole_volumes_match_bincount(volume_decimals):
    ticks, volumes = random_ticks(3, 100_000)
    profile = vp.Profile(0.01, volume_decimals=volume_decimals)
    profile.add_ticks(ticks, volumes, ticks=True)
    low = ticks.min()
    sums = np.bincount(ticks - low, weights=volumes)
    present = np.bincount(ticks - low) > 0
    levels = profile.levels(ticks=True)
    np.testing.assert_array_equal(levels["price"], np.nonzero(present)[0] + low)
    np.testing.assert_array_equal(levels["volume"], sums[present])
    assert profile.total_volume == volumes.sum()


def test_merging_parts_is_one_profile_over_all_ticks():
    ticks, volumes = random_ticks(4, 60_000)
    whole = vp.Profile(0.25)
    whole.add_ticks(ticks, volumes, ticks=True)
    parts = []
    for chunk in np.array_split(np.arange(len(ticks)), 7):
        part = vp.Profile(0.25)
        part.add_ticks(ticks[chunk], volumes[chunk], ticks=True)
        parts.append(part)
    assert parts[0] + parts[1] + parts[2] + parts[3] + parts[4] + parts[5] + parts[6] == whole
    assert sum(parts) == whole
    assert vp.merge(parts) == whole
    assert vp.merge(parts[::-1]) == whole  # exact sums: order does not matter
    in_place = parts[0].copy()
    for part in parts[1:]:
        in_place += part
    assert in_place == whole
    assert len(parts[0]) < len(whole)  # += on the copy left parts[0] alone


def test_scaled_volumes_are_exact_whatever_the_grouping():
    rng = np.random.default_rng(5)
    ticks = rng.integers(0, 40, 30_000)
    tenths = rng.integers(0, 100, 30_000)
    volumes = tenths / 10  # 0.1, 0.7, ...: not exact in binary
    parts = []
    for chunk in np.array_split(np.arange(len(ticks)), 9):
        part = vp.Profile(1, volume_decimals=1)
        part.add_ticks(ticks[chunk], volumes[chunk], ticks=True)
        parts.append(part)
    sequential = vp.merge(parts)
    tree = vp.merge([vp.merge(parts[:4]), vp.merge(parts[4:])])
    assert sequential == tree
    exact = np.bincount(ticks, weights=tenths) / 10
    np.testing.assert_array_equal(sequential.levels()["volume"], exact)


def test_merging_refuses_profiles_of_different_kinds():
    quarter = vp.Profile(0.25)
    quarter.add_ticks([1], [1])
    with pytest.raises(ValueError, match="different tick sizes"):
        quarter + vp.Profile(0.5)
    with pytest.raises(ValueError, match="volume_decimals"):
        quarter + vp.Profile(0.25, volume_decimals=0)
    with pytest.raises(ValueError, match="layout"):
        quarter + quarter.rows(ticks_per_row=1)
    with pytest.raises(TypeError):
        quarter + 1


def profiles_to_pickle():
    ticks, volumes = random_ticks(6, 5_000, whole=False)
    plain = vp.Profile("0.25")
    plain.add_ticks(ticks, volumes, ticks=True)
    scaled = vp.Profile("0.25", volume_decimals=2)
    scaled.add_ticks(ticks, np.round(volumes, 2), ticks=True)
    return {
        "plain": plain,
        "scaled": scaled,
        "empty": vp.Profile("0.0001"),
        "grid": plain.rows(ticks_per_row=4),
        "folded": plain.fold(12),
    }


@pytest.mark.parametrize("name", list(profiles_to_pickle()))
def test_pickling_round_trips(name):
    profile = profiles_to_pickle()[name]
    for copy in (pickle.loads(pickle.dumps(profile)),
                 vp.Profile.from_bytes(profile.to_bytes())):
        assert copy == profile
        assert copy.tick_size == profile.tick_size
        assert copy.volume_decimals == profile.volume_decimals
        assert copy.ticks_per_row == profile.ticks_per_row
        assert copy.folded == profile.folded
        assert copy.levels().tobytes() == profile.levels().tobytes()


def test_damaged_bytes_raise_archive_error():
    data = profiles_to_pickle()["plain"].to_bytes()
    cases = [
        (data[:-5], 3, "ends too early"),
        (data + b"\0", None, "bytes after the levels"),
        (b"NOTAPROFILE" + data[11:], None, "not a volprofile profile"),
        (b"", None, "not a volprofile profile"),
        (data[:12], 3, "ends too early"),
    ]
    for damaged, cause, message in cases:
        with pytest.raises(vp.ArchiveError, match=message) as raised:
            vp.Profile.from_bytes(damaged)
        if cause is not None:
            assert raised.value.cause == cause
    # Levels out of price order are refused, not re-merged silently.
    one = vp.Profile(1)
    one.add_ticks([1, 2], [1.0, 2.0])
    data = bytearray(one.to_bytes())
    first, second = len(data) - 64, len(data) - 32
    data[first:second], data[second:] = data[second:], data[first:second]
    with pytest.raises(vp.ArchiveError, match="ascending"):
        vp.Profile.from_bytes(bytes(data))


BIG = 1_500_000  # enough for add_ticks to use several threads


@pytest.mark.parametrize("whole", [True, False])
def test_threaded_adding_is_the_one_by_one_result(whole):
    # Whole volumes are added in parts on threads and merged; fractional ones
    # one by one: either way the levels of the library's plain path.
    ticks, volumes = random_ticks(8, BIG, span=5000, whole=whole)
    volumes = volumes.astype(np.float64)
    expected = _volprofile._session_array_levels(ticks.astype(np.int32), volumes)
    for threads in (1, 3, 8):
        profile = vp.Profile("0.01")
        profile.add_ticks(ticks, volumes, ticks=True, threads=threads)
        got = profile.levels(ticks=True)
        np.testing.assert_array_equal(got["price"], expected["price"])
        assert got["volume"].tobytes() == expected["volume"].tobytes()
    # Onto levels already there, in input order too.
    profile = vp.Profile("0.01")
    profile.add_ticks(ticks[:1000], volumes[:1000], ticks=True)
    profile.add_ticks(ticks[1000:], volumes[1000:], ticks=True, threads=4)
    assert profile.levels(ticks=True)["volume"].tobytes() == expected["volume"].tobytes()


@pytest.mark.parametrize("tick_size", ["0.25", "0.01", "5", "0.3"])
def test_threaded_float_prices_are_the_integer_ticks(tick_size):
    # Units of 1/2^k and whole units take a quicker check than others.
    ticks, volumes = random_ticks(9, BIG, span=20000)
    step = vp.Profile(tick_size).tick_size
    prices = np.array([float(step * int(t)) for t in np.unique(ticks)])
    lookup = dict(zip(np.unique(ticks), prices))
    as_prices = np.vectorize(lookup.get)(ticks)
    by_ticks = vp.Profile(tick_size, volume_decimals=0)
    by_ticks.add_ticks(ticks, volumes, ticks=True, threads=1)
    for threads in (1, 4):
        by_prices = vp.Profile(tick_size, volume_decimals=0)
        by_prices.add_ticks(as_prices, volumes, threads=threads)
        assert by_prices == by_ticks


def test_a_problem_in_a_later_part_adds_nothing():
    ticks, volumes = random_ticks(10, BIG)
    prices = ticks * 0.25
    prices[BIG - 3] += 0.1
    volumes_bad = volumes.astype(np.float64)
    volumes_bad[BIG - 7] = -2.0
    fractional = volumes + 0.5
    for volume_decimals, good in ((None, volumes), (None, fractional), (0, volumes)):
        profile = vp.Profile(0.25, volume_decimals=volume_decimals)
        profile.add_ticks([18000], [1], ticks=True)
        with pytest.raises(ValueError, match=rf"prices\[{BIG - 3}\]"):
            profile.add_ticks(prices, good, threads=4)
        with pytest.raises(ValueError, match=rf"volumes\[{BIG - 7}\] = -2.0 is negative"):
            profile.add_ticks(ticks, volumes_bad, ticks=True, threads=4)
        assert profile.levels(ticks=True).tolist() == [(18000, 18000, 18000, 1.0)]
    with pytest.raises(ValueError, match="threads must be 1 to 1024"):
        vp.Profile(1).add_ticks([1], [1], threads=0)


def _dense_cases():
    """Inputs that lead the dense sums of add_ticks through each of their
    turns, with the library's plain path as the oracle."""
    rng = np.random.default_rng(11)
    n = 200_000
    walk = 18000 + np.cumsum(rng.integers(-1, 2, n))
    whole = rng.integers(0, 40, n).astype(np.float64)
    cases = {
        # Whole volumes, then fractional ones from the middle: lanes fold.
        "whole then fractional": (walk, np.concatenate(
            [whole[: n // 2], rng.random(n - n // 2) * 3])),
        # A price far outside any window midway: the sums so far move into
        # the accumulator and the rest goes there.
        "jump beyond the window": (np.concatenate(
            [walk[: n // 2], [walk[0] + 3_000_000], walk[n // 2:]]),
            np.concatenate([whole[: n // 2] + 0.1, [7.0], whole[n // 2:] + 0.3])),
        # A slow drift that makes the window grow many times.
        "drift": (18000 + np.arange(n) // 3 + rng.integers(0, 5, n),
                  rng.random(n)),
        # -0.0 volumes, one price with nothing else, and zero volumes.
        "negative zero": (np.concatenate([walk[:1000], [50, 50, 51], walk[1000:]]),
                          np.concatenate([whole[:1000], [-0.0, -0.0, 0.0],
                                          np.where(whole[1000:] < 5, -0.0,
                                                   whole[1000:])])),
        # Whole volumes too large for every sum to be exact.
        "large whole": (walk, whole * 2.0**40 + 1),
        # The edges of 32-bit ticks.
        "int32 edges": (np.concatenate([np.full(5000, 2**31 - 1), np.full(5000, -2**31),
                                        2**31 - 1 - np.arange(5000) % 7]),
                        rng.random(15000)),
    }
    return cases


@pytest.mark.parametrize("name", list(_dense_cases()))
def test_dense_sums_are_the_plain_paths_bit_for_bit(name):
    ticks, volumes = _dense_cases()[name]
    ticks = ticks.astype(np.int32)
    expected = _volprofile._session_array_levels(ticks, volumes)
    for threads in (1, 4):
        profile = vp.Profile("0.25")
        profile.add_ticks(ticks, volumes, ticks=True, threads=threads)
        got = profile.levels(ticks=True)
        np.testing.assert_array_equal(got["price"], expected["price"])
        assert got["volume"].tobytes() == expected["volume"].tobytes(), threads
    # Float prices (a single part) take the same way after their conversion.
    if np.abs(ticks).max() < 2**30:
        profile = vp.Profile("0.25")
        profile.add_ticks(ticks * 0.25, volumes, threads=1)
        assert profile.levels(ticks=True)["volume"].tobytes() == \
            expected["volume"].tobytes()
