"""Module against the C++ library and against pandas, on 10M ticks in numpy
arrays, and read_csv against pandas on the same ticks in a CSV file. Run by
hand (PYTHONPATH at the build's python folder):

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/bench_module.py

Prints the median of several runs of each, and the ratios, all from one run
(the machine may be shared: only ratios of one run compare)."""

import argparse
import os
import statistics
import time
from pathlib import Path

import numpy as np
import pandas as pd

import volprofile as vp
from volprofile import _volprofile


def median_seconds(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ticks", type=int, default=10_000_000)
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--csv", default="/tmp/volprofile-bench-module.csv",
                        help="the CSV file of the same ticks (written once)")
    options = parser.parse_args()

    rng = np.random.default_rng(1)
    n = options.ticks
    # A random walk of ticks around 4500.00 at 0.25, integer sizes.
    ticks = (18000 + np.cumsum(rng.integers(-1, 2, n))).astype(np.int32)
    volumes = rng.integers(1, 100, n).astype(np.float64)
    prices = ticks * 0.25
    frame = pd.DataFrame({"price": prices, "volume": volumes})
    print(f"{n:,} ticks, {len(np.unique(ticks)):,} prices, "
          f"median of {options.repeats}")

    def module(price_array, volume_array=volumes, threads=None):
        as_ticks = price_array.dtype.kind in "iu"

        def run():
            profile = vp.Profile("0.25")
            profile.add_ticks(price_array, volume_array, ticks=as_ticks,
                              threads=threads)
            return profile.levels()
        return run

    fractional = volumes + 0.5
    fractional_frame = pd.DataFrame({"price": prices, "volume": fractional})
    figures = {
        "library: accumulator (C++ loop)": statistics.median(
            _volprofile._time_library(ticks, volumes)
            for _ in range(options.repeats)),
        "library: add + sort-and-merge (C++ loop)": statistics.median(
            _volprofile._time_library(ticks, volumes, session_array=True)
            for _ in range(3)),
        "module: int32 ticks, 1 thread": median_seconds(
            module(ticks, threads=1), options.repeats),
        "module: float prices, 1 thread": median_seconds(
            module(prices, threads=1), options.repeats),
        "module: int32 ticks": median_seconds(module(ticks), options.repeats),
        "module: float prices": median_seconds(module(prices), options.repeats),
        "module: float prices, fractional volumes": median_seconds(
            module(prices, fractional), options.repeats),
        "pandas: groupby('price').sum()": median_seconds(
            lambda: frame.groupby("price")["volume"].sum(), options.repeats),
        "pandas: groupby, fractional volumes": median_seconds(
            lambda: fractional_frame.groupby("price")["volume"].sum(),
            options.repeats),
    }
    base = figures["library: accumulator (C++ loop)"]
    print("(module: add_ticks + levels(); default threads: up to 8)")
    for name, seconds in figures.items():
        print(f"{name:45s} {seconds * 1000:9.1f} ms  {seconds / base:6.2f}x library")
    pandas = figures["pandas: groupby('price').sum()"]
    for name in ("module: int32 ticks, 1 thread", "module: float prices, 1 thread",
                 "module: float prices"):
        seconds = figures[name]
        print(f"{name}: {seconds / base:.2f}x the library (target <= 1.5), "
              f"pandas {pandas / seconds:.1f}x slower (target >= 5)")
    seconds = figures["module: float prices, fractional volumes"]
    print(f"fractional volumes: {seconds / base:.2f}x the library, pandas "
          f"{figures['pandas: groupby, fractional volumes'] / seconds:.1f}x slower")

    csv = Path(options.csv)
    if not csv.exists() or os.path.getsize(csv) == 0:
        frame.to_csv(csv, index=False, float_format="%.2f")
    reads = {
        "read_csv, threads=1": median_seconds(
            lambda: vp.read_csv(csv, tick_size="0.25", threads=1), 3),
        "read_csv (one thread per core)": median_seconds(
            lambda: vp.read_csv(csv, tick_size="0.25"), 3),
        "pandas read_csv + groupby": median_seconds(
            lambda: pd.read_csv(csv).groupby("price")["volume"].sum(), 3),
    }
    print(f"{csv} ({os.path.getsize(csv) / 1e6:.0f} MB):")
    for name, seconds in reads.items():
        print(f"{name:45s} {seconds * 1000:9.1f} ms")
    assert vp.read_csv(csv, tick_size="0.25", threads=1) == vp.read_csv(
        csv, tick_size="0.25")

    profile = vp.Profile("0.25")
    profile.add_ticks(prices, volumes)
    expected = frame.groupby("price")["volume"].sum()
    levels = profile.levels()
    same = (np.array_equal(levels["price"], expected.index.to_numpy())
            and np.array_equal(levels["volume"], expected.to_numpy()))
    print(f"same levels as pandas: {same}")


if __name__ == "__main__":
    main()
