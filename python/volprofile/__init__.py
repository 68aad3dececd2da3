"""Volume profiles: the distribution of traded volume over price.

The core is the volprofile C++ library; this package adds numpy, pandas and
Dask around it:

- ``Profile``: a profile with an exact decimal tick size, built from numpy
  arrays (``add_ticks``, ``add_bars``), analysed (``point_of_control``,
  ``value_area``, ``rows``, ``fold``), merged (``a + b``, ``sum(...)``),
  pickled through the library's archive form, saved as the tool's files.
- ``read_csv``, ``read_csv_report``: CSV files read by the command-line
  tool's own reader (threads, compressed files, sides, sessions, windows).
- ``profiles_by``: profiles per key of a pandas DataFrame.
- ``merge``: many profiles merged in a fixed order.
- ``tpo``, ``developing_levels``, ``naked_points_of_control``,
  ``Profile.volume_nodes``: the library's analysis of sessions.
- ``volprofile.dask``: the same on a Dask cluster.
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import (Dict, Hashable, Iterable, NamedTuple, Optional, Sequence,
                    Tuple, Union)

import numpy as np

from ._volprofile import ArchiveError, Profile, __version__
from ._volprofile import _exact_volume_decimals, _order_flow_rows
from ._volprofile import _session_codes, _trade_side_codes
from ._volprofile import _read_files, _tpo_session
from ._volprofile import developing_levels as _developing_levels
from ._volprofile import naked_points_of_control

__all__ = [
    "ArchiveError",
    "CsvReport",
    "Profile",
    "Profiles",
    "TpoSession",
    "ValueArea",
    "developing_levels",
    "merge",
    "naked_points_of_control",
    "order_flow",
    "profiles_by",
    "read_csv",
    "read_csv_counted",
    "read_csv_report",
    "sessions",
    "to_frame",
    "tpo",
    "TpoProfile",
]


_PathOrPaths = Union[str, os.PathLike, Sequence[Union[str, os.PathLike]]]

# The reading options, with the tool's names in snake case (--from and --to
# are time_from and time_to: "from" is a keyword of Python).
_READ_OPTIONS = (
    "tick_size", "threads", "price_column", "volume_column", "high_column",
    "low_column", "side_column", "open_column", "bar_price", "spread",
    "round", "skip_bad", "delimiter", "max_line_length", "signed_size",
    "classify", "time_column", "date_column", "tz", "day_first",
    "epoch_unit", "time_format", "session", "session_start", "session_hours",
    "session_tz", "time_from", "time_to", "symbol", "developing",
    "ticks_per_row", "value_area", "two_row_steps", "load",
)


class ValueArea(NamedTuple):
    """The run of rows around the point of control that holds a share of
    the volume (``Profile.value_area``). Prices are floats, or ticks."""

    point_of_control: Union[float, int]
    low: Union[float, int]
    """The lowest row's price (a grid: its low edge)."""
    high: Union[float, int]
    """The highest row's price (a grid: its label)."""
    low_edge: Union[float, int]
    high_edge: Union[float, int]
    volume: float
    total_volume: float
    levels: int
    """Rows in the area, empty ones included."""


_library_value_area = Profile.value_area


def _value_area(self, share: float = 70.0, *, two_rows: bool = False,
                ticks: bool = False) -> ValueArea:
    area = _library_value_area(self, share, two_rows=two_rows, ticks=ticks)
    return ValueArea(*(getattr(area, name) for name in ValueArea._fields))


_value_area.__doc__ = _library_value_area.__doc__
Profile.value_area = _value_area
# A profile is a sequence of its levels, lowest price first.
Profile.__iter__ = lambda self: iter(self.levels())
Profile.__getitem__ = lambda self, index: self.levels()[index]
Profile.__array__ = lambda self, dtype=None: (
    self.levels() if dtype is None else self.levels().astype(dtype))


def _profile_html(self) -> str:
    frame = self.to_pandas()
    return (f"<p><code>{repr(self)}</code></p>"
            + (frame.head(20)._repr_html_() if len(frame) else ""))


Profile._repr_html_ = _profile_html


def _numeric_values(values, name: str) -> np.ndarray:
    """What pandas and Python give besides numeric numpy arrays, as one:
    nullable Int64/Float64 columns (a missing value is NaN, which the
    checks then name), and texts or decimal.Decimal values read as decimal
    numbers. The array functions call this for arrays of another dtype."""
    import pandas as pd

    if isinstance(values, (pd.Series, pd.Index)):
        array = values.array
    else:
        array = pd.array(np.asarray(values, dtype=object)
                         if not hasattr(values, "dtype") else values)
    dtype = array.dtype
    if pd.api.types.is_bool_dtype(dtype):
        raise TypeError(f"{name} must be an array of integers or floats, not "
                        f"{dtype}")
    if pd.api.types.is_integer_dtype(dtype):
        if not array.isna().any():
            return array.to_numpy(dtype=np.int64)
        return array.to_numpy(dtype=np.float64, na_value=np.nan)
    if pd.api.types.is_float_dtype(dtype):
        return array.to_numpy(dtype=np.float64, na_value=np.nan)
    import decimal

    out = np.empty(len(array), dtype=np.float64)
    for i, value in enumerate(array):
        if value is None or value is pd.NA or (isinstance(value, float) and value != value):
            out[i] = np.nan
        elif isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{name} must be an array of integers or floats, "
                            f"not booleans ({name}[{i}] = {value!r})")
        elif isinstance(value, (int, float, np.integer, np.floating, decimal.Decimal)):
            out[i] = float(value)
        elif isinstance(value, str):
            try:
                out[i] = float(decimal.Decimal(value.strip()))
            except decimal.InvalidOperation:
                raise ValueError(f"{name}[{i}] = {value!r} is not a number") from None
        else:
            raise TypeError(f"{name} must be an array of integers or floats, "
                            f"not {type(value).__name__} ({name}[{i}] = {value!r})")
    return out


def _profile_from_bytes(data: bytes) -> Profile:
    """What unpickling a Profile calls (every pickle protocol records it)."""
    return Profile.from_bytes(data)


def _paths(path: _PathOrPaths) -> list:
    if isinstance(path, (str, bytes, os.PathLike)):
        return [os.fspath(path)]
    return [os.fspath(p) for p in path]


def _read(path: _PathOrPaths, options: dict) -> dict:
    options = dict(options)
    if "sep" in options:
        # pandas' name for the delimiter.
        if options.get("delimiter") is not None:
            raise TypeError("read_csv takes sep or delimiter, not both")
        options["delimiter"] = options.pop("sep")
    unknown = sorted(set(options) - set(_READ_OPTIONS))
    if unknown:
        raise TypeError(f"read_csv got an unexpected keyword '{unknown[0]}'")
    given = {name: value for name, value in options.items()
             if value is not None and value is not False and value != ""}
    if "load" in given:
        given["load"] = _paths(given["load"])
    items = [path] if hasattr(path, "read") else path
    if not isinstance(items, (str, bytes, os.PathLike)) and any(
            hasattr(item, "read") for item in items):
        return _read_with_file_objects(list(items), given)
    return _read_files(_paths(path), given)


def _read_with_file_objects(items: list, given: dict) -> dict:
    """Reads file objects (open files, io.StringIO, io.BytesIO) by writing
    what they hold to files of their names in a temporary folder, which the
    reader's messages then name."""
    import tempfile

    with tempfile.TemporaryDirectory(prefix="volprofile-") as folder:
        paths = []
        for number, item in enumerate(items):
            if not hasattr(item, "read"):
                paths.append(os.fspath(item))
                continue
            data = item.read()
            if isinstance(data, str):
                data = data.encode("utf-8")
            name = os.path.basename(str(getattr(item, "name", "") or "")) or "stream"
            path = os.path.join(folder, f"{number}-{name}")
            with open(path, "wb") as out:
                out.write(data)
            paths.append(path)
        return _read_files(paths, given)


class Profiles(dict):
    """A dict of profiles per key (``profiles_by``, ``read_csv_report``'s
    sessions) that knows the names of its key's parts, so that
    ``to_frame`` names its columns by them."""

    def __init__(self, *args, key_names: Sequence[Hashable] = (), **kwargs):
        super().__init__(*args, **kwargs)
        self.key_names = list(key_names)


def _one_symbol(read: dict, options: dict) -> dict:
    """Refuses a read of several symbols, which one profile would merge."""
    symbols = sorted({s["symbol"] for s in read["sessions"]})
    if len(symbols) > 1 and not options.get("symbol"):
        shown = ", ".join(repr(s) for s in symbols[:3])
        more = ", ..." if len(symbols) > 3 else ""
        raise ValueError(
            f"read_csv: the files hold {len(symbols)} symbols ({shown}{more}), "
            "which one profile would merge: keep one with symbol=..., or "
            "take a profile per symbol from read_csv_report(...).sessions")
    return read


def read_csv(path: _PathOrPaths, **options) -> Profile:
    """Reads CSV files of ticks or bars with the volprofile tool's reader.

    ``path`` is a file or a list of files (read in order into one profile),
    as paths or file objects (an open file, ``io.StringIO``; ``sep`` is
    pandas' name for ``delimiter``); files may be compressed (gzip, zstd, xz: found from their first bytes)
    or Parquet files (found from their magic; read as the tool reads them).
    The keywords are the tool's options (``volprofile --help``), in snake
    case, and mean what they mean there:

    - ``tick_size`` (default: the finest decimal step among the prices),
      ``round`` (round off-grid prices instead of refusing them);
    - ``threads``: parsing threads (default: one per core); the GIL is
      released while the files are read;
    - columns, found by their usual header names unless named:
      ``price_column``, ``volume_column``, ``high_column``, ``low_column``
      (bars), ``side_column``, ``open_column``; ``delimiter``;
      ``bar_price`` ("close", "typical" or "mid"), ``spread`` (a bar's
      volume over its ticks); ``skip_bad``; ``max_line_length``;
    - sides (see ``read_csv_report``): ``signed_size``, ``classify``
      ("tick" or "bar");
    - time: ``time_column``, ``date_column``, ``tz``, ``day_first``,
      ``epoch_unit``, ``time_format``; sessions: ``session`` ("day",
      "week", "month"), ``session_start`` ("17:00"), ``session_hours``
      ("09:30-16:00"), ``session_tz``; the window ``time_from`` and
      ``time_to`` (the tool's --from and --to); ``symbol`` (keep one
      instrument); ``developing``, ``ticks_per_row``, ``value_area``,
      ``two_row_steps`` for the developing levels;
    - ``load``: saved profiles of the tool (``--save``, ``Profile.save``),
      a file or a list, added after the CSV files as the tool's --load adds
      them: their sessions, and the sides of a file saved with them (which
      ``Profile.load`` leaves out). ``path`` may then be an empty list.

    Returns the profile of every row kept (with sessions: all of them
    merged in order, as the tool's --composite). Files of several symbols
    are refused (``ValueError``), as one profile would merge instruments:
    keep one with ``symbol``, or take the profiles per symbol from
    ``read_csv_report``. Errors: ``OSError`` when a file cannot be read,
    ``ValueError`` with the tool's message (``file:line:column: what``) for
    bad input or options.
    """
    return _one_symbol(_read(path, options), options)["profile"]


def read_csv_counted(path: _PathOrPaths, **options):
    """``read_csv``, returning ``(profile, number of skipped rows)``."""
    read = _one_symbol(_read(path, options), options)
    return read["profile"], read["skipped_rows"]


@dataclass(repr=False)
class CsvReport:
    """Everything a read of the tool gives (``read_csv_report``)."""

    profile: Profile
    """Every row kept; with sessions or symbols, all of them merged."""
    sessions: "Profiles"
    """(symbol, session) to its profile, in time order, then symbol; the
    symbol is "" without a symbol column, the session "" without sessions.
    Empty when the rows were not cut into sessions or symbols. As one
    DataFrame: ``to_frame(report.sessions)``."""
    session_table: "pandas.DataFrame"
    """One row per session: symbol, session, start and end (UTC), open,
    high, low, close, volume_read, point_of_control (of the session's
    price levels), point_of_control_reached_by (the first later session
    of the symbol whose range held it; None while it stays naked), and
    value_area_low and value_area_high (the edges of the value area of
    the ``value_area`` share, default 70)."""
    developing: "pandas.DataFrame"
    """With ``developing``: symbol, session, end (UTC), point_of_control,
    value_area_low, value_area_high at the end of each step."""
    sides: Optional[Dict[str, Profile]]
    """"buying", "selling" and "unknown" volume, when sides were read (a
    side column, ``signed_size`` or ``classify``); else None."""
    volume_read: float
    skipped_rows: int
    skipped_messages: list

    def __repr__(self) -> str:
        sides = "" if self.sides is None else ", sides"
        return (f"CsvReport({self.profile!r}, sessions={len(self.sessions)}, "
                f"developing={len(self.developing)}{sides}, "
                f"volume_read={self.volume_read:g}, "
                f"skipped_rows={self.skipped_rows})")

    def _repr_html_(self) -> str:
        return (f"<p><code>{repr(self)}</code></p>"
                + self.session_table.head(20)._repr_html_())

    def order_flow(self, *, ticks_per_row: Optional[int] = None,
                   imbalance_ratio: float = 3.0, diagonal: bool = True,
                   min_volume: float = 0.0):
        """The order-flow rows of the sides read, as ``order_flow`` gives
        them for arrays."""
        if self.sides is None:
            raise ValueError("no sides were read: give a side column, "
                             "signed_size or classify")
        if ticks_per_row is None:
            ticks_per_row = self.profile.rows().ticks_per_row
        import pandas as pd

        rows = _order_flow_rows(self.profile, self.sides["buying"],
                                self.sides["selling"], self.sides["unknown"],
                                ticks_per_row, imbalance_ratio, diagonal,
                                min_volume)
        return pd.DataFrame(rows)


def read_csv_report(path: _PathOrPaths, **options) -> CsvReport:
    """``read_csv`` with everything the tool reads besides the profile:
    profiles per (symbol, session), the sessions' open, high, low and close,
    developing levels, the sides' profiles, the skipped rows."""
    import pandas as pd

    read = _read(path, options)
    sessions = Profiles(((s["symbol"], s["session"]), s["profile"])
                        for s in read["sessions"])
    sessions.key_names = ["symbol", "session"]

    def utc(nanoseconds):
        return pd.to_datetime(np.asarray(nanoseconds, dtype=np.int64),
                              unit="ns", utc=True)

    rows = read["sessions"]
    table = pd.DataFrame({
        "symbol": [s["symbol"] for s in rows],
        "session": [s["session"] for s in rows],
        "start": utc([s["start"] for s in rows]),
        "end": utc([s["end"] for s in rows]),
        "open": [s["open"] for s in rows],
        "high": [s["high"] for s in rows],
        "low": [s["low"] for s in rows],
        "close": [s["close"] for s in rows],
        "volume_read": [s["volume_read"] for s in rows],
        "point_of_control": [_point_of_control_or_none(s["profile"])
                             for s in rows],
    })
    share = options.get("value_area") or 70.0
    areas = [_value_area_or_none(s["profile"], share) for s in rows]
    table["value_area_low"] = [a and a.low_edge for a in areas]
    table["value_area_high"] = [a and a.high_edge for a in areas]
    table["point_of_control_reached_by"] = _reached_by(
        table, read["profile"].tick_size)
    developing = []
    for s in rows:
        frame = pd.DataFrame(s["developing"])
        if len(frame):
            frame["end"] = utc(frame["end"].to_numpy())
            frame.insert(0, "session", s["session"])
            frame.insert(0, "symbol", s["symbol"])
            developing.append(frame)
    developing_frame = (pd.concat(developing, ignore_index=True) if developing
                        else pd.DataFrame(columns=[
                            "symbol", "session", "end", "point_of_control",
                            "value_area_low", "value_area_high"]))
    sides = None
    if read["sides"] is not None:
        sides = dict(zip(("buying", "selling", "unknown"), read["sides"]))
    return CsvReport(
        profile=read["profile"], sessions=sessions, session_table=table,
        developing=developing_frame, sides=sides,
        volume_read=read["volume_read"], skipped_rows=read["skipped_rows"],
        skipped_messages=list(read["skipped_messages"]))


def _reached_by(table, tick_size):
    """Per symbol, the session that first reached each session's point of
    control (None: naked), from the sessions' ranges."""
    reached = [None] * len(table)
    priced = table.dropna(subset=["point_of_control", "low", "high"])
    for _, group in priced.groupby("symbol", sort=False):
        touched = naked_points_of_control(
            group["point_of_control"].to_numpy(), group["low"].to_numpy(),
            group["high"].to_numpy(), tick_size=tick_size)
        names = group["session"].to_numpy()
        for position, by in zip(group.index, touched):
            reached[position] = None if by < 0 else names[by]
    return reached


def _value_area_or_none(profile: Profile, share: float):
    try:
        return profile.value_area(share)
    except ValueError:
        return None


def _point_of_control_or_none(profile: Profile):
    try:
        return profile.point_of_control()
    except ValueError:
        return None


def _in_exact_units(profile: Profile) -> Profile:
    """A plain profile whose level volumes are all whole numbers of
    10^-d units (the exact decimal sums of the rows read, rounded once) as
    the same levels in exact units of the fewest such decimals, which merge
    exactly with others whatever their grouping; else the profile itself."""
    if profile.volume_decimals is not None or profile.ticks_per_row or profile.folded:
        return profile
    levels = profile.levels(ticks=True)
    decimals = _exact_volume_decimals(levels["volume"])
    if decimals is None:
        return profile
    exact = Profile(profile.tick_size, volume_decimals=decimals)
    exact.add_bars(levels["high"], levels["low"], levels["volume"],
                   price=levels["price"], ticks=True)
    return exact


def _as_plain(profile: Profile) -> Profile:
    """The same levels with double volumes (volume_decimals=None)."""
    if profile.volume_decimals is None:
        return profile
    levels = profile.levels(ticks=True)
    plain = Profile(profile.tick_size)
    plain.add_bars(levels["high"], levels["low"], levels["volume"],
                   price=levels["price"], ticks=True)
    return plain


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


def _group_codes(df, columns) -> Tuple[np.ndarray, list]:
    """Each row's group among the combinations of the key columns that
    occur, numbered in ascending key order as ``groupby(sort=True,
    observed=True)`` numbers them (-1: a missing key), and the groups' keys
    (a value for one column, a tuple for several). Each column is factorized
    on its own, which is much quicker than groupby's codes of all columns."""
    import pandas as pd

    combined = np.zeros(len(df), dtype=np.int64)
    missing = np.zeros(len(df), dtype=bool)
    uniques_of = []
    width = 1
    for column in columns:
        codes, uniques = pd.factorize(df[column], sort=True)
        missing |= codes < 0
        combined = combined * max(1, len(uniques)) + codes
        width *= max(1, len(uniques))
        uniques_of.append(uniques)
        if width > 2**40:
            break
    if width > 2**40 or width > 4 * len(df) + (1 << 20):
        # Too many combinations for a table: numbered by a sort.
        groups = df.groupby(columns if len(columns) > 1 else columns[0],
                            sort=True, observed=True)
        codes = np.nan_to_num(groups.ngroup().to_numpy(dtype=float), nan=-1)
        return codes.astype(np.int64), list(groups.size().index)
    present = np.zeros(width, dtype=bool)
    present[combined[~missing]] = True
    number = np.cumsum(present) - 1
    codes = np.where(missing, -1, number[np.where(missing, 0, combined)])
    keys = []
    for value in np.flatnonzero(present):
        parts = []
        for uniques in reversed(uniques_of):
            value, part = divmod(int(value), max(1, len(uniques)))
            parts.append(uniques[part])
        parts.reverse()
        keys.append(tuple(parts) if len(columns) > 1 else parts[0])
    return codes.astype(np.int64), keys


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

    Rows are added in their order in ``df``. Returns a dict (``Profiles``,
    which keeps the key's column names for ``to_frame``) from the key (a
    tuple for several columns) to its profile, in ascending key order. Rows
    whose key is missing (NaN) are left out, as ``DataFrame.groupby`` does.
    """
    columns = _key_columns(key)
    codes, keys = _group_codes(df, columns)
    prices = df[price].to_numpy()
    volumes = df[volume].to_numpy()
    kept = codes >= 0
    # A stable sort of small integers is a radix sort in numpy: linear.
    narrow = np.int16 if len(keys) < 2**15 else np.int64
    order = np.argsort(np.where(kept, codes, len(keys)).astype(narrow),
                       kind="stable")
    counts = np.bincount(codes[kept], minlength=len(keys))
    result = Profiles(key_names=columns)
    start = 0
    for group_key, count in zip(keys, counts):
        rows = order[start : start + count]
        start += count
        profile = Profile(tick_size, volume_decimals=volume_decimals)
        profile.add_ticks(prices[rows], volumes[rows])
        result[group_key] = profile
    return result


def to_frame(profiles: Dict[Hashable, Profile], key=None, *, ticks=False):
    """The levels of profiles per key as one pandas DataFrame, with the key
    in its own column(s) before price, high, low and volume.

    ``key`` names the key's columns (a name, or a list for tuple keys); by
    default the names the dict keeps (``profiles_by``, ``read_csv_report``),
    else "symbol" for a plain dict of single keys. A key whose parts do not
    match the names is an error, never a column dropped.
    """
    import pandas as pd

    if key is not None:
        columns = _key_columns(key)
    elif getattr(profiles, "key_names", None):
        columns = list(profiles.key_names)
    elif any(isinstance(k, tuple) for k in profiles):
        raise ValueError("to_frame: the keys are tuples; name their parts "
                         "with key=[...]")
    else:
        columns = ["symbol"]
    frames = []
    for group_key, profile in profiles.items():
        if len(columns) == 1 and not isinstance(group_key, tuple):
            values = (group_key,)
        else:
            values = group_key if isinstance(group_key, tuple) else (group_key,)
        if len(values) != len(columns):
            shape = (f"tuples of {len(values)}" if isinstance(group_key, tuple)
                     else "single values")
            raise ValueError(
                f"to_frame: key names {len(columns)} column(s) {columns}, but "
                f"the keys are {shape} ({group_key!r})")
        frame = profile.to_pandas(ticks=ticks).reset_index()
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

    ``sides`` holds one side per trade: a number (above 0 where the buyer
    was the aggressor, below 0 for the seller, 0 for unknown) or a text as
    the command reads a side column ("B"/"S", "buy"/"sell", "ask"/"bid",
    "1"/"-1", "N"); a missing side (NaN, None, ``pd.NA``) is unknown. The rows are those of
    ``Profile.rows(ticks_per_row=...)`` (default: the profile's default
    height). Columns: low and high (the row's edges), total, buying, selling,
    unknown, delta (buying - selling), and whether the row is a buying or a
    selling imbalance: a side of at least ``imbalance_ratio`` times the other
    (``diagonal``: against the row below for buying and above for selling,
    as footprint charts compare; else the row's own other side) and at least
    ``min_volume``; a side against no volume at all is no imbalance, as the
    command has it by default. The value area, here and in ``value_area``
    and ``developing_levels``, follows the command's rules too: on equal
    rows above and below, the side above alone.
    """
    import pandas as pd

    prices = np.asarray(prices)
    volumes = np.asarray(volumes)
    sides = _side_codes(sides)
    if not (len(prices) == len(volumes) == len(sides)):
        raise ValueError("prices, volumes and sides differ in length")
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


def _side_codes(sides) -> np.ndarray:
    """Sides as 1 (buy), -1 (sell) and 0 (unknown, or missing)."""
    import pandas as pd

    values = sides if isinstance(sides, pd.Series) else pd.Series(
        sides, dtype=None if len(sides) else float)
    missing = values.isna().to_numpy()
    if pd.api.types.is_bool_dtype(values.dtype):
        raise TypeError("sides must be numbers or texts, not booleans: "
                        "True does not say which side it means")
    if pd.api.types.is_numeric_dtype(values.dtype):
        numbers = values.to_numpy(dtype=float, na_value=0.0)
        return np.sign(np.where(missing, 0.0, numbers)).astype(np.int8)
    texts = values.where(~missing, "").astype(str)
    return _trade_side_codes(texts.tolist())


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


def _nanoseconds(times):
    """Times (datetime64, tz-aware pandas datetimes, integer nanoseconds) as
    int64 nanoseconds since the epoch, UTC."""
    import pandas as pd

    values = pd.Series(times) if not isinstance(times, pd.Series) else times
    if isinstance(values.dtype, pd.DatetimeTZDtype):
        values = values.dt.tz_convert("UTC").dt.tz_localize(None)
    if pd.api.types.is_datetime64_any_dtype(values.dtype):
        if values.isna().any():
            raise ValueError("times hold a missing value (NaT)")
        return values.to_numpy(dtype="datetime64[ns]").view(np.int64)
    if np.issubdtype(values.dtype, np.integer):
        return values.to_numpy(dtype=np.int64)
    raise TypeError(f"times must be datetimes or integer nanoseconds, not {values.dtype}")


class TpoProfile(Profile):
    """A TPO profile: a Profile whose levels count periods, so its volume
    column is named ``tpo_count`` in ``levels()``, ``to_pandas()``,
    ``to_series()`` and the sequence of its levels."""

    @classmethod
    def _of(cls, profile: Profile) -> "TpoProfile":
        counts = cls.__new__(cls)
        counts.__setstate__(profile.__getstate__())
        return counts

    def levels(self, *, ticks: bool = False):
        from numpy.lib import recfunctions

        # A view under a new dtype: renaming the fields of the levels' own
        # dtype in place would rename them for every profile sharing it.
        return recfunctions.rename_fields(
            Profile.levels(self, ticks=ticks), {"volume": "tpo_count"})

    def to_pandas(self, *, ticks: bool = False):
        return Profile.to_pandas(self, ticks=ticks).rename(
            columns={"volume": "tpo_count"})

    def to_series(self, *, ticks: bool = False):
        return Profile.to_series(self, ticks=ticks).rename("tpo_count")


def _are_datetimes(values) -> bool:
    import pandas as pd

    return pd.api.types.is_datetime64_any_dtype(getattr(values, "dtype", None))


def developing_levels(prices, volumes, steps, **options):
    if not _are_datetimes(steps):
        return _developing_levels(prices, volumes, steps, **options)
    import pandas as pd

    levels = _developing_levels(prices, volumes, _nanoseconds(steps), **options)
    levels["step"] = pd.to_datetime(levels["step"], unit="ns", utc=True)
    return levels


developing_levels.__doc__ = _developing_levels.__doc__ + """
``steps`` may also be datetimes (datetime64, naive as UTC, or tz-aware):
each is taken as its instant in UTC, and ``step`` is then a UTC datetime.
"""


@dataclass
class TpoSession:
    """The time-price-opportunity (TPO) reading of one session (``tpo``).
    Prices are floats on the tick grid; a range is (lowest, highest)."""

    profile: TpoProfile
    """Counts of periods per row (``tpo_count``), as a profile on rows of
    ticks_per_row."""
    periods: "pandas.DataFrame"
    """The periods that traded: period (number from the session start),
    letter, low, high."""
    row_letters: list
    """Per row of ``profile``, lowest first, the letters of the periods that
    traded there, in period order ("AB", "zA2B2")."""
    point_of_control: float
    value_area: Tuple[float, float]
    initial_balance: Optional[Tuple[float, float]]
    extensions: "pandas.DataFrame"
    """Ranges beyond the initial balance: side ("above", "below"), period,
    letter, start (the first price past the extreme before) and end."""
    single_prints: "pandas.DataFrame"
    gaps: "pandas.DataFrame"
    selling_tail: Optional[Tuple[float, float]]
    buying_tail: Optional[Tuple[float, float]]
    poor_high: bool
    poor_low: bool
    open_row: int
    close_row: int


def tpo(times, prices=None, *, tick_size, period="30min", session_start=None,
        open=None, high=None, low=None, close=None, bar_length=None,
        ticks_per_row: int = 1, initial_balance: int = 2,
        value_area: float = 70.0, two_rows: bool = False) -> TpoSession:
    """The TPO profile of one session's trades or bars and what it shows.

    ``times`` (datetime64, tz-aware datetimes or integer nanoseconds) are the
    trades' times with their ``prices``, or the bars' start times with their
    ``open``, ``high``, ``low`` and ``close`` (all on the tick grid); a bar
    counts in the period its start falls into, and with ``bar_length`` (a
    Timedelta, its text or nanoseconds) a bar longer than a period is
    refused. ``period`` is the length of a period ("30min"); ``session_start``
    when period A begins (default: the first time floored to the period).
    Each period adds one to every row its range reaches;
    ``initial_balance`` is the number of first periods in the initial
    balance. Single prints, tails (two rows or more of one period at an
    extreme), gaps and poor highs and lows follow the library's rules.
    Errors: ``ValueError`` with the library's reason.
    """
    import pandas as pd

    def nanoseconds_of(length):
        if isinstance(length, (int, np.integer)):
            return int(length)
        return pd.Timedelta(length).value

    bars = (open, high, low, close)
    if prices is not None:
        if any(b is not None for b in bars):
            raise TypeError("give prices (trades) or open, high, low and "
                            "close (bars), not both")
        bars = (prices,) * 4
    elif any(b is None for b in bars):
        raise TypeError("tpo needs prices, or open, high, low and close")
    instants = _nanoseconds(times)
    length = nanoseconds_of(period)
    if session_start is None:
        if len(instants) == 0:
            raise ValueError("tpo: no trades")
        start = int(instants.min()) // length * length if length > 0 else 0
    else:
        start = int(_nanoseconds([session_start])[0])
    bar = -1 if bar_length is None else nanoseconds_of(bar_length)
    read = _tpo_session(np.ascontiguousarray(instants), *bars, tick_size,
                        start, length, bar, ticks_per_row, initial_balance,
                        value_area, two_rows)
    read["extensions"] = pd.DataFrame(
        read["extensions"],
        columns=["side", "period", "letter", "start", "end"])
    read["profile"] = TpoProfile._of(read["profile"])
    return TpoSession(**read)
