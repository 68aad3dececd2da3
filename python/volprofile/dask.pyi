import os
from typing import Any, Dict, Hashable, Optional, Sequence, Union

from . import Profile, TickSize

DEFAULT_SPLIT_EVERY: int

def tree_merge(partials: list, split_every: int = ...) -> Any: ...
def profile(ddf: Any, *, tick_size: TickSize, price: str = ..., volume: str = ...,
            key: Union[None, Hashable, Sequence[Hashable]] = ...,
            volume_decimals: Union[None, int, str] = ...,
            split_every: int = ...,
            compute: bool = ...) -> Union[Profile, Dict[Hashable, Profile], Any]: ...
def profile_files(paths: Sequence[Union[str, os.PathLike]], *, tick_size: TickSize,
                  split_every: int = ..., compute: bool = ...,
                  threads: int = ..., **read_options: Any) -> Union[Profile, Any]: ...
