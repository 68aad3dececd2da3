"""volprofile.dask on a real distributed LocalCluster of two worker
processes: partial profiles on the workers, merged in a fixed order."""

import os

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import volprofile as vp
import volprofile.dask as vpd
from conftest import random_ticks


@pytest.fixture(scope="module")
def client():
    # The workers import volprofile from the PYTHONPATH they inherit.
    assert "PYTHONPATH" in os.environ
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def trades():
    ticks, volumes = random_ticks(21, 120_000)
    rng = np.random.default_rng(22)
    return pd.DataFrame({
        "symbol": rng.choice(["ES", "NQ", "CL", "GC"], len(ticks)),
        "price": ticks * 0.25,
        "volume": volumes,
    })


def one_process(frame, volume_decimals=None):
    profile = vp.Profile("0.25", volume_decimals=volume_decimals)
    profile.add_ticks(frame["price"].to_numpy(), frame["volume"].to_numpy())
    return profile


def test_cluster_profile_is_one_process_bit_for_bit(client, trades):
    ddf = dd.from_pandas(trades, npartitions=13)
    workers = {w["id"] for w in client.scheduler_info()["workers"].values()}
    assert len(workers) == 2
    result = vpd.profile(ddf, tick_size="0.25", split_every=3)
    assert result.volume_decimals == 0  # integer volumes: exact sums
    assert result == one_process(trades, volume_decimals=0)
    plain = vpd.profile(ddf, tick_size="0.25", volume_decimals=None)
    assert plain == one_process(trades)  # whole numbers: exact in doubles too
    # The partial profiles were built on both workers.
    imported = client.run(lambda: "volprofile._volprofile" in __import__("sys").modules)
    assert list(imported.values()) == [True, True]


def test_cluster_profiles_per_key(client, trades):
    ddf = dd.from_pandas(trades, npartitions=9)
    result = vpd.profile(ddf, tick_size="0.25", key="symbol", volume_decimals=None)
    expected = vp.profiles_by(trades, key="symbol", tick_size="0.25")
    assert list(result) == list(expected)
    for key in expected:
        assert result[key] == expected[key]


def test_fractional_volumes_merge_in_a_fixed_order(client, trades):
    # Double sums of fractions depend on grouping: the fixed tree gives the
    # cluster the very result of the same tree run in one thread.
    rng = np.random.default_rng(23)
    frame = trades.assign(volume=rng.random(len(trades)))
    ddf = dd.from_pandas(frame, npartitions=11)
    on_cluster = vpd.profile(ddf, tick_size="0.25", split_every=2)
    with dask.config.set(scheduler="synchronous"):
        in_one_thread = vpd.profile(ddf, tick_size="0.25", split_every=2)
    assert on_cluster == in_one_thread
    assert on_cluster.levels()["volume"].sum() == pytest.approx(frame["volume"].sum())


def test_cluster_profile_of_files(client, trades, tmp_path):
    paths = []
    for index, part in enumerate(np.array_split(trades, 5)):
        path = tmp_path / f"part{index}.csv"
        part[["price", "volume"]].to_csv(path, index=False)
        paths.append(path)
    result = vpd.profile_files(paths, tick_size="0.25", split_every=2)
    assert result == one_process(trades)
    with pytest.raises(ValueError, match=r"part0.csv:2:.*not a multiple"):
        vpd.profile_files(paths[:1], tick_size="0.5")


def test_a_worker_without_the_module_is_one_clear_error(trades):
    forget = ("[__import__('sys').path.remove(p) for p in list(__import__('sys').path)"
              " if __import__('os').path.isdir(__import__('os').path.join(p, 'volprofile'))]"
              " and None or [__import__('sys').modules.pop(m) for m in"
              " list(__import__('sys').modules) if m.startswith('volprofile')] and None")
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.run(eval, forget)
        with pytest.raises(RuntimeError, match="cannot be imported on 1 of 1 workers"):
            vpd.profile(dd.from_pandas(trades, npartitions=2), tick_size="0.25")


def test_profile_files_reads_relative_paths_from_the_client(client, tmp_path, monkeypatch):
    (tmp_path / "a.csv").write_text("price,volume\n1.00,2\n")
    monkeypatch.chdir(tmp_path)
    profile = vpd.profile_files(["a.csv"], tick_size="0.25")
    assert profile.levels()["volume"].tolist() == [2.0]
