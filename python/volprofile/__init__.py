"""Volume profiles: the distribution of traded volume over price.

The core is the volprofile C++ library; this package adds numpy, pandas and
Dask around it:

- ``Profile``: a profile with an exact decimal tick size, built from numpy
  arrays (``add_ticks``, ``add_bars``), analysed (``point_of_control``,
  ``value_area``, ``rows``, ``fold``), merged (``a + b``, ``sum(...)``),
  pickled through the library's archive form, saved as the tool's files.
- ``read_csv``: one CSV file read by the command-line tool's own reader.
- ``profiles_by``: profiles per key of a pandas DataFrame.
- ``merge``: many profiles merged in a fixed order.
- ``volprofile.dask``: the same on a Dask cluster.
"""

from __future__ import annotations

import os
from typing import Dict, Hashable, Iterable, Optional, Sequence, Union

import numpy as np

from ._volprofile import ArchiveError, Profile, ValueArea
from ._volprofile import _order_flow_rows, _session_codes
from ._volprofile import read_csv as _read_csv

__all__ = [
    "ArchiveError",
    "Profile",
    "ValueArea",
    "merge",
    "order_flow",
    "profiles_by",
    "read_csv",
    "sessions",
    "to_frame",
]


def read_csv(
    path: Union[str, os.PathLike],
    *,
    tick_size=None,
    price_column: Optional[str] = None,
    volume_column: Optional[str] = None,
    high_column: Optional[str] = None,
    low_column: Optional[str] = None,
    bar_price: str = "close",
    spread: bool = False,
    round: bool = False,
    skip_bad: bool = False,
    delimiter: Optional[str] = None,
    max_line_length: Optional[int] = None,
) -> Profile:
    """Reads one CSV file of ticks or bars with the volprofile tool's reader.

    The options are the tool's: without ``tick_size`` the unit is the finest
    decimal step among the prices; columns are found by their usual header
    names (price/last/close, volume/size/qty/...; high and low for bars)
    unless named; ``bar_price`` is ``"close"``, ``"typical"`` or ``"mid"``;
    ``spread`` spreads a bar's volume over its ticks; ``round`` rounds
    off-grid prices instead of refusing them; ``max_line_length`` bounds a
    line (default 1 MiB); ``skip_bad`` skips bad rows
    (``read_csv_counted`` also returns their number). Errors: ``OSError`` when the file cannot be
    read, ``ValueError`` with the tool's message (``file:line:column: what``)
    for bad input.
    """
    profile, _ = read_csv_counted(
        path,
        tick_size=tick_size,
        price_column=price_column,
        volume_column=volume_column,
        high_column=high_column,
        low_column=low_column,
        bar_price=bar_price,
        spread=spread,
        round=round,
        skip_bad=skip_bad,
        delimiter=delimiter,
        max_line_length=max_line_length,
    )
    return profile


def read_csv_counted(path, **options):
    """``read_csv``, returning ``(profile, number of skipped rows)``."""
    text_options = {
        name: options.get(name) or ""
        for name in (
            "price_column",
            "volume_column",
            "high_column",
            "low_column",
            "delimiter",
        )
    }
    return _read_csv(
        os.fspath(path),
        tick_size=options.get("tick_size"),
        bar_price=options.get("bar_price", "close"),
        spread=bool(options.get("spread", False)),
        round=bool(options.get("round", False)),
        skip_bad=bool(options.get("skip_bad", False)),
        max_line_length=options.get("max_line_length"),
        **text_options,
    )


def merge(profiles: Iterable[Profile]) -> Profile:
    """The profiles merged one after another, in the order given.

    Per price: the highest high, the lowest low, the volumes added in that
    order. The same profiles in the same order always give the same result,
    bit for bit; for whole-number volumes (or a ``volume_decimals`` profile)
    it is also the profile of all their inputs added in one go.
    """
    result: Optional[Profile] = None
    for profile in profiles:
        if result is None:
            result = profile.copy()
        else:
            result += profile
    if result is None:
        raise ValueError("merge needs at least one profile")
    return result


def _key_columns(key) -> list:
    return list(key) if isinstance(key, (list, tuple)) else [key]


def profiles_by(
    df,
    key: Union[Hashable, Sequence[Hashable]] = "symbol",
    price: str = "price",
    volume: str = "volume",
    *,
    tick_size,
    volume_decimals: Optional[int] = None,
) -> Dict[Hashable, Profile]:
    """One profile per value of ``key`` (a column or a list of columns).

    Rows are added in their order in ``df``. Returns a dict from the key (a
    tuple for several columns) to its profile, in ascending key order. Rows
    whose key is missing (NaN) are left out, as ``DataFrame.groupby`` does.
    """
    columns = _key_columns(key)
    # observed=True: categorical keys make groups of the combinations that
    # occur, not of every combination of their categories.
    groups = df.groupby(columns if len(columns) > 1 else columns[0], sort=True,
                        observed=True)
    # Rows of a missing key have no group (-1; NaN in some pandas versions).
    codes = np.nan_to_num(groups.ngroup().to_numpy(dtype=float), nan=-1)
    codes = codes.astype(np.int64)
    keys = list(groups.size().index)
    prices = df[price].to_numpy()
    volumes = df[volume].to_numpy()
    kept = codes >= 0
    order = np.argsort(np.where(kept, codes, len(keys)), kind="stable")
    counts = np.bincount(codes[kept], minlength=len(keys))
    result: Dict[Hashable, Profile] = {}
    start = 0
    for group_key, count in zip(keys, counts):
        rows = order[start : start + count]
        start += count
        profile = Profile(tick_size, volume_decimals=volume_decimals)
        profile.add_ticks(prices[rows], volumes[rows])
        result[group_key] = profile
    return result


def to_frame(profiles: Dict[Hashable, Profile], key="symbol", *, ticks=False):
    """The levels of profiles per key as one pandas DataFrame, with the key
    in its own column(s) before price, high, low and volume."""
    import pandas as pd

    columns = _key_columns(key)
    frames = []
    for group_key, profile in profiles.items():
        frame = profile.to_pandas(ticks=ticks)
        values = group_key if isinstance(group_key, tuple) else (group_key,)
        for column, value in reversed(list(zip(columns, values))):
            frame.insert(0, column, value)
        frames.append(frame)
    if not frames:
        return pd.DataFrame(columns=columns + ["price", "high", "low", "volume"])
    return pd.concat(frames, ignore_index=True)


def order_flow(
    prices,
    volumes,
    sides,
    *,
    tick_size,
    ticks_per_row: Optional[int] = None,
    imbalance_ratio: float = 3.0,
    diagonal: bool = True,
    min_volume: float = 0.0,
):
    """Volume by aggressor side on rows of equal height, as a DataFrame.

    ``sides`` holds one number per trade: above 0 where the buyer was the
    aggressor, below 0 for the seller, 0 for unknown. The rows are those of
    ``Profile.rows(ticks_per_row=...)`` (default: the profile's default
    height). Columns: low and high (the row's edges), total, buying, selling,
    unknown, delta (buying - selling), and whether the row is a buying or a
    selling imbalance: a side of at least ``imbalance_ratio`` times the other
    (``diagonal``: against the row below for buying and above for selling,
    as footprint charts compare; else the row's own other side) and at least
    ``min_volume``.
    """
    import pandas as pd

    prices = np.asarray(prices)
    volumes = np.asarray(volumes)
    sides = np.asarray(sides)
    if not (len(prices) == len(volumes) == len(sides)):
        raise ValueError("prices, volumes and sides differ in length")
    if sides.dtype.kind not in "iuf":
        raise TypeError(f"sides must be numbers (+1, -1, 0), not {sides.dtype}")
    profiles = []
    for mask in (slice(None), sides > 0, sides < 0, sides == 0):
        profile = Profile(tick_size)
        profile.add_ticks(prices[mask], volumes[mask])
        profiles.append(profile)
    if ticks_per_row is None:
        ticks_per_row = profiles[0].rows().ticks_per_row
    rows = _order_flow_rows(*profiles, ticks_per_row, imbalance_ratio,
                            diagonal, min_volume)
    return pd.DataFrame(rows)


def sessions(
    times,
    kind: str = "day",
    *,
    start: Optional[str] = None,
    hours: Optional[str] = None,
    zone: str = "UTC",
):
    """The session of every time, as the tool cuts sessions, as a pandas
    Categorical of session names (missing outside the trading hours).

    ``times``: datetime64 values (naive ones are UTC), tz-aware pandas
    datetimes, or integer nanoseconds since the epoch. ``kind`` is "day",
    "week", "month" or "none"; ``start`` the session start ("17:00", on the
    zone's wall clock); ``hours`` trading hours ("09:30-16:00"); ``zone`` an
    IANA zone ("America/New_York"). Day sessions are named YYYY-MM-DD, weeks
    YYYY-Www, months YYYY-MM. With ``profiles_by``, profiles per symbol and
    session::

        df["session"] = volprofile.sessions(df["time"], start="17:00",
                                            zone="America/Chicago")
        profiles = volprofile.profiles_by(df, key=["symbol", "session"], ...)
    """
    import pandas as pd

    values = pd.Series(times) if not isinstance(times, pd.Series) else times
    if pd.api.types.is_datetime64tz_dtype(values.dtype):
        values = values.dt.tz_convert("UTC").dt.tz_localize(None)
    if pd.api.types.is_datetime64_any_dtype(values.dtype):
        if values.isna().any():
            raise ValueError("times hold a missing value (NaT)")
        instants = values.to_numpy(dtype="datetime64[ns]").view(np.int64)
    elif np.issubdtype(values.dtype, np.integer):
        instants = values.to_numpy(dtype=np.int64)
    else:
        raise TypeError(f"times must be datetimes or integer nanoseconds, not {values.dtype}")
    codes, names = _session_codes(np.ascontiguousarray(instants), kind,
                                  start or "", hours or "", zone)
    return pd.Categorical.from_codes(codes, categories=pd.Index(names, dtype=object))
