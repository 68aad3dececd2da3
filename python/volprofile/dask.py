"""Volume profiles on a Dask cluster.

A profile over many partitions is a map and a reduction: each partition (or
file) becomes a partial profile on a worker, and the partials are merged by a
tree reduction whose shape and order depend only on the number of
partitions. The same data in the same partitions therefore always gives the
same profile, bit for bit, on any number of workers; for whole-number volumes
(exact sums) it is also the profile one process builds over all rows.

The work runs on Dask's current scheduler: with a ``distributed.Client``
connected (``Client("tcp://scheduler:8786")`` for a cluster, or a
``LocalCluster``), on its workers. Every worker must be able to import
``volprofile`` (install it there, or set ``PYTHONPATH`` for the workers).
"""

from __future__ import annotations

import os
from typing import Dict, Hashable, Optional, Sequence, Union

import dask
import numpy as np

from . import Profile, Profiles, _as_plain, _exact_volume_decimals
from . import _in_exact_units, merge, profiles_by, read_csv

__all__ = ["profile", "profile_files", "tree_merge"]

DEFAULT_SPLIT_EVERY = 8


def _add(merged: Profile, other: Profile) -> Profile:
    """merged + other; a profile of double volumes with one of exact units
    (partitions of automatic decimals) gives double volumes."""
    if (merged.volume_decimals is None) != (other.volume_decimals is None):
        return _as_plain(merged) + _as_plain(other)
    return merged + other


def _merge_partials(partials: list):
    """Merges partial results left to right: profiles, or dicts of them."""
    if isinstance(partials[0], dict):
        merged: Dict[Hashable, Profile] = {}
        for partial in partials:
            for key, value in partial.items():
                merged[key] = _add(merged[key], value) if key in merged else value
        return Profiles(sorted(merged.items()),
                        key_names=getattr(partials[0], "key_names", ()))
    result = partials[0]
    for partial in partials[1:]:
        result = _add(result, partial)
    return result


def tree_merge(partials: list, split_every: int = DEFAULT_SPLIT_EVERY):
    """A delayed tree reduction of ``partials`` (delayed profiles or dicts):
    groups of ``split_every`` consecutive items merged in their order, then
    the groups' results, until one remains."""
    if split_every < 2:
        raise ValueError("split_every must be at least 2")
    if not partials:
        raise ValueError("nothing to merge")
    level = list(partials)
    while len(level) > 1:
        level = [
            dask.delayed(_merge_partials)(level[i : i + split_every])
            for i in range(0, len(level), split_every)
        ]
    return level[0]


def _partition_profile(frame, key, price, volume, tick_size, volume_decimals):
    if volume_decimals == "auto":
        # Exact units wherever the partition's volumes allow them: decimal
        # volumes then sum exactly, in any partitioning.
        volume_decimals = _exact_volume_decimals(frame[volume].to_numpy())
    if key is None:
        partial = Profile(tick_size, volume_decimals=volume_decimals)
        partial.add_ticks(frame[price].to_numpy(), frame[volume].to_numpy())
        return partial
    return profiles_by(
        frame,
        key=key,
        price=price,
        volume=volume,
        tick_size=tick_size,
        volume_decimals=volume_decimals,
    )


def profile(
    ddf,
    *,
    tick_size,
    price: str = "price",
    volume: str = "volume",
    key: Union[None, Hashable, Sequence[Hashable]] = None,
    volume_decimals: Union[None, int, str] = "auto",
    split_every: int = DEFAULT_SPLIT_EVERY,
    compute: bool = True,
):
    """The profile of a Dask DataFrame of ticks, or with ``key`` a dict of
    profiles per key (as ``volprofile.profiles_by``).

    ``volume_decimals="auto"`` sums volumes exactly, as whole units of the
    fewest decimals that hold every volume of a partition (integers: 0;
    0.125: 3), so that decimal volumes give the same profile in any
    partitioning; a partition of other volumes (1/3) makes the result's
    volumes doubles. Give ``None`` or a number of decimals to choose. With
    ``compute=False`` returns the delayed result.
    """
    # Only the columns the profiles need: dd.read_csv then parses no others.
    keys = [] if key is None else (list(key) if isinstance(key, (list, tuple))
                                   else [key])
    needed = list(dict.fromkeys(keys + [price, volume]))
    partials = [
        dask.delayed(_partition_profile)(
            part, key, price, volume, tick_size, volume_decimals
        )
        for part in ddf[needed].to_delayed()
    ]
    result = tree_merge(partials, split_every)
    return _compute(result) if compute else result


def _compute(result):
    """Computes result after checking that every worker of the current
    distributed client, if there is one, imports this package: otherwise
    one clear error here, not a worker that dies in its log."""
    try:
        from distributed import get_client

        client = get_client()
    except (ImportError, ValueError):
        client = None
    if client is not None:
        # eval is a builtin, so the probe itself needs nothing on the worker.
        found = client.run(eval, "__import__('volprofile').__version__",
                           on_error="return")
        missing = {worker: error for worker, error in found.items()
                   if isinstance(error, BaseException)}
        if missing:
            worker, error = sorted(missing.items())[0]
            raise RuntimeError(
                f"volprofile cannot be imported on {len(missing)} of "
                f"{len(found)} workers ({worker}: {error!r}); install it "
                "there or set PYTHONPATH for the workers")
    return dask.compute(result)[0]


def _read_exact(path, **options) -> Profile:
    """A file's profile, in exact units where its sums allow them, so that
    the files' profiles merge to that of one file of all their rows."""
    return _in_exact_units(read_csv(path, **options))


def profile_files(
    paths: Sequence[Union[str, os.PathLike]],
    *,
    tick_size,
    split_every: int = DEFAULT_SPLIT_EVERY,
    compute: bool = True,
    threads: int = 1,
    **read_options,
):
    """The profile of CSV files, each read by ``volprofile.read_csv`` on a
    worker (the same options), merged in the order of ``paths``. The tick
    size is required, so that every file's profile is on the same grid.
    Each file is read on ``threads`` threads (default 1: the workers, one
    file each, are the parallelism; the profile is the same for any
    number). Relative paths are taken from the client's working folder;
    the workers must see the files at those paths."""
    # Relative paths mean the client's folder, not each worker's.
    partials = [
        dask.delayed(_read_exact)(
            os.path.abspath(os.fspath(path)), tick_size=tick_size,
            threads=threads, **read_options
        )
        for path in paths
    ]
    result = tree_merge(partials, split_every)
    return _compute(result) if compute else result
