"""Parquet files read by read_csv and read_csv_report through the tool's
reader: each fixture (written by DuckDB or polars) gives what its CSV gives,
profile, sessions, sides and developing levels, with the same keywords."""

from pathlib import Path

import pandas as pd
import pytest

import volprofile as vp

FIXTURES = Path(__file__).parents[2] / "tests" / "tools" / "parquet"

CASES = [
    ("duckdb_snappy_decimal32", "duckdb_snappy_decimal32"),
    ("duckdb_zstd_v2_plain", "duckdb_zstd_v2_plain"),
    ("duckdb_brotli_decimal128_nanos", "duckdb_brotli_decimal128_nanos"),
    ("polars_zstd", "polars"),
]


@pytest.mark.parametrize("parquet, csv", CASES)
def test_a_parquet_file_gives_the_report_of_its_csv(parquet, csv):
    options = dict(session="day", developing="1h")
    got = vp.read_csv_report(FIXTURES / f"{parquet}.parquet", threads=3,
                             **options)
    want = vp.read_csv_report(FIXTURES / f"{csv}.csv", threads=1, **options)
    assert got.profile == want.profile
    assert got.sessions == want.sessions
    assert (got.sides is None) == (want.sides is None)
    if want.sides is not None:
        assert got.sides == want.sides
    pd.testing.assert_frame_equal(got.session_table, want.session_table)
    pd.testing.assert_frame_equal(got.developing, want.developing)
    assert got.volume_read == want.volume_read


def test_nulls_are_bad_rows_that_skip_bad_skips():
    path = FIXTURES / "duckdb_nulls.parquet"
    with pytest.raises(ValueError, match="duckdb_nulls.parquet:6:"):
        vp.read_csv(path)
    profile, skipped = vp.read_csv_counted(path, skip_bad=True)
    assert skipped == 2
    assert profile.total_volume > 0
