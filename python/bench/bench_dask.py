"""volprofile.dask on local clusters: 100M ticks in 16 CSV files, read by the
tool's reader on 1 and on 4 worker processes. Run by hand, with PYTHONPATH at
the build's python folder (the workers inherit it):

    PYTHONPATH=$PWD/build/release/python /usr/bin/python3 python/bench/bench_dask.py

The files are written once into --directory and reused. Prints the median
time of each cluster size, the speed-up, and the cost of the reduction alone
(the partial profiles already on the workers)."""

import argparse
import multiprocessing
import os
import statistics
import time
from pathlib import Path

import dask
import numpy as np
import pandas as pd
from distributed import Client, LocalCluster, wait

import volprofile as vp
import volprofile.dask as vpd


def write_file(job):
    path, seed, count = job
    rng = np.random.default_rng(seed)
    ticks = 18000 + np.cumsum(rng.integers(-1, 2, count))
    frame = pd.DataFrame({"price": ticks * 0.25,
                          "size": rng.integers(1, 100, count)})
    frame.to_csv(path, index=False, float_format="%.2f")
    return path


def ensure_files(directory, total, files):
    directory.mkdir(parents=True, exist_ok=True)
    jobs = [(directory / f"ticks{index:02d}.csv", index, total // files)
            for index in range(files)]
    missing = [job for job in jobs if not job[0].exists()]
    if missing:
        print(f"writing {len(missing)} files into {directory} ...")
        with multiprocessing.Pool(4) as pool:
            pool.map(write_file, missing)
    return [job[0] for job in jobs]


def run(paths, workers, repeats):
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.run(lambda: __import__("volprofile"))
        times = []
        for _ in range(repeats):
            start = time.perf_counter()
            result = vpd.profile_files(paths, tick_size="0.25")
            times.append(time.perf_counter() - start)
        # The reduction alone: the partial profiles computed and kept on the
        # workers first, then only the tree of merges.
        partials = [dask.delayed(vp.read_csv)(os.fspath(path), tick_size="0.25",
                                              threads=1)
                    for path in paths]
        persisted = client.persist(partials)
        wait(persisted)
        reductions = []
        for _ in range(repeats):
            start = time.perf_counter()
            reduced = dask.compute(vpd.tree_merge(persisted))[0]
            reductions.append(time.perf_counter() - start)
        assert reduced == result
        return statistics.median(times), statistics.median(reductions), result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ticks", type=int, default=100_000_000)
    parser.add_argument("--files", type=int, default=16)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--directory", type=Path,
                        default=Path("/tmp/volprofile-bench-dask"))
    options = parser.parse_args()
    paths = ensure_files(options.directory, options.ticks, options.files)
    size = sum(path.stat().st_size for path in paths)
    print(f"{options.ticks:,} ticks in {len(paths)} files, {size / 1e9:.2f} GB")

    results = {}
    for workers in (1, 4):
        seconds, reduction, profile = run(paths, workers, options.repeats)
        results[workers] = (seconds, reduction, profile)
        print(f"{workers} worker(s): {seconds:.2f} s (median of "
              f"{options.repeats}), reduction alone {reduction * 1000:.1f} ms, "
              f"{len(profile)} levels")
    assert results[1][2] == results[4][2]
    print(f"speed-up 4 workers / 1 worker: {results[1][0] / results[4][0]:.2f}x "
          f"(target >= 3); same profile bit for bit: True")

    for threads in (1, None):
        start = time.perf_counter()
        local = vp.merge(vp.read_csv(path, tick_size="0.25", threads=threads)
                         for path in paths)
        print(f"one process without Dask, read_csv threads={threads}: "
              f"{time.perf_counter() - start:.2f} s, "
              f"same profile: {local == results[4][2]}")


if __name__ == "__main__":
    main()
