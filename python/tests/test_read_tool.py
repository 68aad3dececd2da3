"""read_csv as a run of the tool: the parallel reader with its threads and
compressed files, sessions, windows, symbols, sides and developing levels,
each against the tool's own output for the same file and options."""

import gzip
import json
import lzma
import os
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import volprofile as vp

TOOL = os.environ.get("VOLPROFILE_TOOL")


def tool(*arguments, save=None):
    """The tool's JSON for the arguments (and its --save, read back)."""
    command = [TOOL, *map(str, arguments), "--format", "json"]
    if save is not None:
        command += ["--save", str(save)]
    completed = subprocess.run(command, capture_output=True, text=True)
    assert completed.returncode == 0, completed.stderr
    return json.loads(completed.stdout)


@pytest.fixture(scope="module")
def big_ticks(tmp_path_factory):
    """A file of ticks of several of the parallel reader's 4 MiB ranges,
    with fractional volumes, so that the ranges' order shows in the sums."""
    rng = np.random.default_rng(21)
    n = 700_000
    prices = 4500 + np.cumsum(rng.integers(-1, 2, n)) * 0.25
    volumes = rng.integers(1, 500, n) / 8
    path = tmp_path_factory.mktemp("big") / "ticks.csv"
    pd.DataFrame({"price": prices, "volume": volumes}).to_csv(
        path, index=False, float_format="%.3f")
    assert path.stat().st_size > 2 * (4 << 20)
    return path


def _packed(big_ticks, tmp_path, compression):
    """big_ticks as it is, or compressed into tmp_path."""
    if compression == "plain":
        return big_ticks
    if compression == "zstd":
        # No zstd module in the standard library: the zstd command writes it,
        # and its case skips (fails where VOLPROFILE_NO_SKIPS is set) without.
        if not shutil.which("zstd"):
            pytest.skip("zstd is not installed")
        path = tmp_path / "ticks.csv.zst"
        subprocess.run(["zstd", "-q", "-o", path, big_ticks], check=True)
        return path
    opener, suffix = {"gzip": (gzip.open, "gz"), "xz": (lzma.open, "xz")}[
        compression]
    path = tmp_path / f"ticks.csv.{suffix}"
    with open(big_ticks, "rb") as plain, opener(path, "wb") as out:
        out.write(plain.read())
    return path


@pytest.fixture(scope="module")
def big_ticks_profile(big_ticks, tmp_path_factory):
    """The tool's profile of big_ticks, saved and loaded back."""
    saved = tmp_path_factory.mktemp("saved") / "tool.vprofile"
    tool(big_ticks, "--tick-size", "0.25", "--threads", 3, save=saved)
    return vp.Profile.load(saved)


@pytest.mark.parametrize("compression", ["plain", "gzip", "xz", "zstd"])
def test_threads_and_compressed_files_give_the_tools_profile(
        big_ticks, big_ticks_profile, tmp_path, compression):
    expected = big_ticks_profile
    path = _packed(big_ticks, tmp_path, compression)
    for threads in (1, 4, None):
        profile = vp.read_csv(path, tick_size="0.25", threads=threads)
        assert profile == expected, (path.name, threads)


def test_several_files_are_read_into_one_profile(data_dir, tmp_path):
    saved = tmp_path / "tool.vprofile"
    ticks = data_dir / "synthetic_ticks.csv"
    tool(ticks, ticks, save=saved)
    assert vp.read_csv([ticks, ticks]) == vp.Profile.load(saved)


@pytest.fixture(scope="module")
def trades(tmp_path_factory):
    """Three days of trades of two symbols with sides."""
    rng = np.random.default_rng(5)
    n = 4000
    times = pd.Timestamp("2026-03-02 13:00", tz="UTC") + pd.to_timedelta(
        np.sort(rng.integers(0, 3 * 86400, n)), unit="s")
    frame = pd.DataFrame({
        "time": times.strftime("%Y-%m-%dT%H:%M:%SZ"),
        "symbol": rng.choice(["ES", "NQ"], n),
        "price": 4500 + np.cumsum(rng.integers(-1, 2, n)) * 0.25,
        "size": rng.integers(1, 20, n),
        "side": rng.choice(["buy", "sell", ""], n, p=[0.45, 0.45, 0.1]),
    })
    folder = tmp_path_factory.mktemp("trades")
    frame.to_csv(folder / "trades.csv", index=False)
    frame.drop(columns="symbol").to_csv(folder / "one.csv", index=False)
    return folder


def levels_of(entry):
    return [(level["price"], level["volume"]) for level in entry["levels"]]


def profile_levels(profile):
    return [(level["price"], level["volume"]) for level in profile.levels()]


def test_sessions_symbols_and_developing_levels_are_the_tools(trades):
    options = ["--tick-size", "0.25", "--session", "day", "--session-start",
               "17:00", "--session-tz", "America/Chicago", "--developing", "4h",
               "--ticks-per-row", "1"]
    expected = tool(trades / "trades.csv", *options)
    report = vp.read_csv_report(
        trades / "trades.csv", tick_size="0.25", session="day",
        session_start="17:00", session_tz="America/Chicago", developing="4h",
        ticks_per_row=1)
    assert [(e["symbol"], e["session"]["name"]) for e in expected] == list(report.sessions)
    table = report.session_table
    for entry, (_, row) in zip(expected, table.iterrows()):
        profile = report.sessions[(row["symbol"], row["session"])]
        assert profile_levels(profile.rows(ticks_per_row=1)) == levels_of(entry["profile"])
        assert {k: row[k] for k in ("open", "high", "low", "close")} == entry["ohlc"]
        assert row["start"] == pd.Timestamp(entry["session"]["start"])
        assert row["point_of_control"] == entry["profile"]["point_of_control"]["price"]
        assert row["point_of_control_reached_by"] == entry["point_of_control_reached_by"]
        developing = report.developing[
            (report.developing["symbol"] == row["symbol"])
            & (report.developing["session"] == row["session"])]
        assert [
            (pd.Timestamp(p["end"]), p["point_of_control"], p["value_area_low"],
             p["value_area_high"]) for p in entry["developing"]
        ] == list(developing[["end", "point_of_control", "value_area_low",
                              "value_area_high"]].itertuples(index=False, name=None))
    assert len(report.developing) > len(expected)
    # The profile of every row is the sessions merged.
    assert report.profile == vp.merge(report.sessions.values())


@pytest.mark.parametrize(
    "options, tool_options",
    [
        ({"time_from": "2026-03-03T00:00:00Z", "time_to": "2026-03-04T12:00:00Z"},
         ["--from", "2026-03-03T00:00:00Z", "--to", "2026-03-04T12:00:00Z"]),
        ({"session_hours": "14:30-21:00", "session": "day"},
         ["--session-hours", "14:30-21:00", "--session", "day", "--composite"]),
    ],
)
def test_time_windows_keep_the_tools_rows(trades, tmp_path, options, tool_options):
    saved = tmp_path / "tool.vprofile"
    tool(trades / "one.csv", "--tick-size", "0.25", *tool_options, save=saved)
    profile = vp.read_csv(trades / "one.csv", tick_size="0.25", **options)
    assert profile == vp.Profile.load(saved)
    assert 0 < profile.total_volume < vp.read_csv(trades / "one.csv").total_volume


def test_one_symbol_is_kept(trades):
    expected = tool(trades / "trades.csv", "--tick-size", "0.25", "--symbol", "NQ",
                    "--ticks-per-row", "1")
    report = vp.read_csv_report(trades / "trades.csv", tick_size="0.25", symbol="NQ")
    assert list(report.sessions) == [("NQ", "")]
    assert profile_levels(report.profile.rows(ticks_per_row=1)) == levels_of(expected[0]["profile"])


def test_sides_are_the_tools_order_flow(trades):
    expected = tool(trades / "one.csv", "--tick-size", "0.25", "--side-column",
                    "side", "--ticks-per-row", "1")
    report = vp.read_csv_report(trades / "one.csv", tick_size="0.25",
                                side_column="side")
    flow = report.order_flow(ticks_per_row=1)
    columns = ["buying", "selling", "unknown", "delta", "buying_imbalance",
               "selling_imbalance"]
    assert flow[columns].to_dict("records") == [
        {k: level[k] for k in columns} for level in expected["levels"]]
    assert report.sides["unknown"].total_volume == expected["order_flow"]["unknown"] > 0
    # Without a side column there are no sides to show.
    plain = vp.read_csv_report(trades / "one.csv", tick_size="0.25",
                               price_column="price", volume_column="size",
                               side_column=None)
    assert plain.sides is not None  # the side header is found by its name
    no_sides = vp.read_csv_report(data_dir_ticks())
    assert no_sides.sides is None
    with pytest.raises(ValueError, match="no sides were read"):
        no_sides.order_flow()


def test_a_save_with_sides_loads_with_its_sessions_and_sides(trades, tmp_path):
    saved = tmp_path / "days.vprofile"
    tool(trades / "trades.csv", "--tick-size", "0.25", "--session", "day",
         save=saved)
    read = vp.read_csv_report(trades / "trades.csv", tick_size="0.25",
                              session="day")
    loaded = vp.read_csv_report([], load=saved)
    assert list(loaded.sessions) == list(read.sessions)
    for key, profile in read.sessions.items():
        assert profile_levels(loaded.sessions[key]) == profile_levels(profile)
    assert loaded.sides is not None
    for side in ("buying", "selling", "unknown"):
        assert (profile_levels(loaded.sides[side])
                == profile_levels(read.sides[side]))
    pd.testing.assert_frame_equal(loaded.order_flow(ticks_per_row=1),
                                  read.order_flow(ticks_per_row=1))
    # Loaded after a file, as the tool's --load: its volume adds up.
    both = vp.read_csv_report(trades / "one.csv", tick_size="0.25",
                              load=[saved])
    assert both.volume_read == pytest.approx(2 * read.volume_read)
    # Profile.load keeps the levels only; a save without sides has none.
    merged = vp.Profile.load(saved)
    assert profile_levels(merged) == profile_levels(read.profile)
    plain = tmp_path / "plain.vprofile"
    read.profile.save(plain)
    assert vp.read_csv_report([], load=plain).sides is None
    with pytest.raises(ValueError, match="at least one file"):
        vp.read_csv_report([])


def data_dir_ticks():
    from conftest import DATA
    return DATA / "synthetic_ticks.csv"


@pytest.mark.parametrize(
    "options, error, message",
    [
        ({"time_from": "yesterday"}, ValueError, "time_from"),
        ({"signed_size": True, "side_column": "side"}, ValueError,
         "signed_size and side_column both say the side: give one"),
        ({"session": "fortnight"}, ValueError, "session: "),
        ({"session": "day", "tz": "Mars/Olympus"}, ValueError, "Mars/Olympus"),
        ({"developing": "4q"}, ValueError, "developing: "),
        ({"time_column": "nope", "session": "day"}, ValueError, "nope"),
        ({"threads": 0}, ValueError, "threads must be 1 to 1024"),
        ({"colour": "red"}, TypeError, "unexpected keyword 'colour'"),
    ],
)
def test_option_errors_name_the_keywords(trades, options, error, message):
    with pytest.raises(error, match=message):
        vp.read_csv(trades / "one.csv", **options)


def test_reading_releases_the_gil(tmp_path):
    # A reader thread waits inside read_csv for a pipe that this thread
    # fills, in two writes: with the GIL held while it waits, the writer
    # could not go on and the two would wait for each other. Run apart, so
    # that such a deadlock fails by the timeout instead of hanging the suite.
    fifo = tmp_path / "ticks.fifo"
    os.mkfifo(fifo)
    script = f"""
import threading, volprofile as vp
read = {{}}
reader = threading.Thread(target=lambda: read.update(
    profile=vp.read_csv({str(fifo)!r}, tick_size="0.25", threads=2)))
reader.start()
with open({str(fifo)!r}, "w") as pipe:
    pipe.write("price,volume\\n4500.25,3\\n")
    pipe.flush()
    pipe.write("4500.5,2\\n4500.25,1\\n")
reader.join()
print(read["profile"].levels(ticks=True).tolist())
"""
    completed = subprocess.run([sys.executable, "-c", script], capture_output=True,
                               text=True, timeout=60)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.strip() == "[(18001, 18001, 18001, 4.0), (18002, 18002, 18002, 2.0)]"


@pytest.mark.parametrize(
    "rows, options, message",
    [("time,price,volume\n09:30:00,1.0,1\n",
      dict(time_format="%Y-%m-%dT%H:%M:%S", session="day"),
      r'time "09:30:00" does not match time_format "%Y-%m-%dT%H:%M:%S"'),
     ("price,volume\n--tick-size,1\n", {}, r'"--tick-size"')],
)
def test_messages_of_bad_rows_name_the_keywords(tmp_path, rows, options, message):
    path = tmp_path / "rows.csv"
    path.write_text(rows)
    with pytest.raises(ValueError, match=message) as raised:
        vp.read_csv(path, tick_size=1, **options)
    assert "--time-format" not in str(raised.value)


def test_a_report_is_short_and_its_session_table_has_the_value_area(tmp_path):
    path = tmp_path / "days.csv"
    rows = [f"2026-03-0{day}T1{hour}:00:00Z,{100 + day + (hour % 3) * 0.25:.2f},{hour}"
            for day in (2, 3) for hour in range(6)]
    path.write_text("time,price,volume\n" + "\n".join(rows) + "\n")
    report = vp.read_csv_report(path, tick_size="0.25", session="day")
    assert len(repr(report)) < 200 and "sessions=" in repr(report)
    assert "<table" in report._repr_html_()
    table = report.session_table
    columns = list(table.columns)
    assert columns.index("value_area_low") == columns.index("point_of_control") + 1
    for row in table.itertuples():
        area = report.sessions[(row.symbol, row.session)].value_area()
        assert (row.value_area_low, row.value_area_high) == (area.low_edge, area.high_edge)


def test_file_objects_and_sep_as_pandas_takes_them(tmp_path):
    import io

    text = "price;volume\n1.00;2\n1.25;3\n"
    (tmp_path / "a.csv").write_text(text)
    expected = vp.read_csv(tmp_path / "a.csv", tick_size="0.25", delimiter=";")
    with open(tmp_path / "a.csv", "rb") as binary:
        cases = [io.StringIO(text), binary, [io.BytesIO(text.encode()), ]]
        for source in cases:
            assert vp.read_csv(source, tick_size="0.25", sep=";") == expected
    with pytest.raises(TypeError, match="sep or delimiter"):
        vp.read_csv(tmp_path / "a.csv", sep=";", delimiter=";")
