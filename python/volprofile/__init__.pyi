import os
from decimal import Decimal
from typing import (Any, Dict, Hashable, Iterable, Iterator, List, NamedTuple,
                    Optional, Sequence, Tuple, Union, overload)

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str

TickSize = Union[str, int, float, Decimal]
ArrayLike = npt.ArrayLike

class ArchiveError(ValueError):
    cause: int

class ValueArea(NamedTuple):
    point_of_control: Union[float, int]
    low: Union[float, int]
    high: Union[float, int]
    low_edge: Union[float, int]
    high_edge: Union[float, int]
    volume: float
    total_volume: float
    levels: int

class Profile:
    def __init__(self, tick_size: TickSize, *,
                 volume_decimals: Optional[int] = None) -> None: ...
    @property
    def tick_size(self) -> Decimal: ...
    @property
    def volume_decimals(self) -> Optional[int]: ...
    @property
    def ticks_per_row(self) -> Optional[int]: ...
    @property
    def folded(self) -> bool: ...
    @property
    def total_volume(self) -> float: ...
    def __len__(self) -> int: ...
    def add_ticks(self, prices: ArrayLike, volumes: ArrayLike, *,
                  ticks: bool = False,
                  threads: Optional[int] = None) -> None: ...
    def add_bars(self, high: ArrayLike, low: ArrayLike, volume: ArrayLike, *,
                 price: Optional[ArrayLike] = None,
                 spread: bool = False, ticks: bool = False) -> None: ...
    def levels(self, *, ticks: bool = False) -> np.ndarray: ...
    def to_pandas(self, *, ticks: bool = False) -> pd.DataFrame: ...
    def to_series(self, *, ticks: bool = False) -> pd.Series: ...
    def __iter__(self) -> Iterator[np.void]: ...
    def __getitem__(self, index: Any) -> Any: ...
    def __array__(self, dtype: Any = ...) -> np.ndarray: ...
    def _repr_html_(self) -> str: ...
    def point_of_control(self, *, ticks: bool = False) -> Union[float, int]: ...
    def value_area(self, share: float = 70.0, *, two_rows: bool = False,
                   ticks: bool = False) -> ValueArea: ...
    def rows(self, *, count: Optional[int] = None,
             ticks_per_row: Optional[int] = None) -> Profile: ...
    def fold(self, count: int) -> Profile: ...
    def volume_nodes(self, *, smoothing_rows: int = ...,
                     prominence: float = ...) -> pd.DataFrame: ...
    def copy(self) -> Profile: ...
    def __add__(self, other: Profile) -> Profile: ...
    def __radd__(self, other: int) -> Profile: ...
    def __iadd__(self, other: Profile) -> Profile: ...
    def __eq__(self, other: object) -> bool: ...
    def to_bytes(self) -> bytes: ...
    @staticmethod
    def from_bytes(data: bytes) -> Profile: ...
    def save(self, path: str) -> None: ...
    @staticmethod
    def load(path: str) -> Profile: ...

PathOrPaths = Union[str, os.PathLike, Sequence[Union[str, os.PathLike]]]

def read_csv(path: PathOrPaths, *, tick_size: Optional[TickSize] = ...,
             threads: Optional[int] = ...,
             price_column: Optional[str] = ..., volume_column: Optional[str] = ...,
             high_column: Optional[str] = ..., low_column: Optional[str] = ...,
             side_column: Optional[str] = ..., open_column: Optional[str] = ...,
             bar_price: str = ..., spread: bool = ..., round: bool = ...,
             skip_bad: bool = ..., delimiter: Optional[str] = ...,
             max_line_length: Optional[int] = ..., signed_size: bool = ...,
             classify: Optional[str] = ..., time_column: Optional[str] = ...,
             date_column: Optional[str] = ..., tz: Optional[str] = ...,
             day_first: bool = ..., epoch_unit: Optional[str] = ...,
             time_format: Optional[str] = ..., session: Optional[str] = ...,
             session_start: Optional[str] = ...,
             session_hours: Optional[str] = ..., session_tz: Optional[str] = ...,
             time_from: Optional[str] = ..., time_to: Optional[str] = ...,
             symbol: Optional[str] = ..., developing: Optional[str] = ...,
             ticks_per_row: Optional[int] = ..., value_area: Optional[float] = ...,
             two_row_steps: bool = ...,
             load: Optional[PathOrPaths] = ...) -> Profile: ...
def read_csv_counted(path: PathOrPaths,
                     **options: Any) -> Tuple[Profile, int]: ...

class Profiles(Dict[Hashable, Profile]):
    key_names: List[Hashable]
    def __init__(self, *args: Any,
                 key_names: Sequence[Hashable] = ..., **kwargs: Any) -> None: ...

class CsvReport:
    profile: Profile
    sessions: Profiles
    session_table: pd.DataFrame
    developing: pd.DataFrame
    sides: Optional[Dict[str, Profile]]
    volume_read: float
    skipped_rows: int
    skipped_messages: List[str]
    def order_flow(self, *, ticks_per_row: Optional[int] = ...,
                   imbalance_ratio: float = ..., diagonal: bool = ...,
                   min_volume: float = ...) -> pd.DataFrame: ...

def read_csv_report(path: PathOrPaths, **options: Any) -> CsvReport: ...

class TpoProfile(Profile):
    """Levels count periods: the volume column is named tpo_count."""

class TpoSession:
    profile: TpoProfile
    periods: pd.DataFrame
    row_letters: List[str]
    point_of_control: float
    value_area: Tuple[float, float]
    initial_balance: Optional[Tuple[float, float]]
    extensions: pd.DataFrame
    single_prints: pd.DataFrame
    gaps: pd.DataFrame
    selling_tail: Optional[Tuple[float, float]]
    buying_tail: Optional[Tuple[float, float]]
    poor_high: bool
    poor_low: bool
    open_row: int
    close_row: int

def tpo(times: Any, prices: Optional[ArrayLike] = ..., *, tick_size: TickSize,
        period: Union[str, int, pd.Timedelta] = ..., session_start: Any = ...,
        open: Optional[ArrayLike] = ..., high: Optional[ArrayLike] = ...,
        low: Optional[ArrayLike] = ..., close: Optional[ArrayLike] = ...,
        bar_length: Union[None, str, int, pd.Timedelta] = ...,
        ticks_per_row: int = ..., initial_balance: int = ...,
        value_area: float = ..., two_rows: bool = ...) -> TpoSession: ...
def developing_levels(prices: ArrayLike, volumes: ArrayLike, steps: ArrayLike, *,
                      tick_size: TickSize, ticks_per_row: int = ...,
                      value_area: float = ...,
                      two_rows: bool = ...) -> pd.DataFrame: ...
def naked_points_of_control(point_of_control: ArrayLike, low: ArrayLike,
                            high: ArrayLike, *,
                            tick_size: TickSize) -> np.ndarray: ...
def merge(profiles: Iterable[Profile]) -> Profile: ...
def profiles_by(df: pd.DataFrame,
                key: Union[Hashable, Sequence[Hashable]] = ...,
                price: str = ..., volume: str = ..., *, tick_size: TickSize,
                volume_decimals: Optional[int] = ...) -> Profiles: ...
def to_frame(profiles: Dict[Hashable, Profile],
             key: Union[None, Hashable, Sequence[Hashable]] = ..., *,
             ticks: bool = ...) -> pd.DataFrame: ...
def order_flow(prices: ArrayLike, volumes: ArrayLike, sides: ArrayLike, *,
               tick_size: TickSize, ticks_per_row: Optional[int] = ...,
               imbalance_ratio: float = ..., diagonal: bool = ...,
               min_volume: float = ...) -> pd.DataFrame: ...
def sessions(times: Any, kind: str = ..., *, start: Optional[str] = ...,
             hours: Optional[str] = ..., zone: str = ...) -> pd.Categorical: ...
