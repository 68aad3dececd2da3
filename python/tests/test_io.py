"""Files: the tool's reader and the tool's saved profiles."""

import os
import subprocess

import numpy as np
import pytest

import volprofile as vp


@pytest.mark.parametrize(
    "name, options, tool_options",
    [
        ("synthetic_ticks.csv", {}, []),
        ("synthetic_ticks.csv", {"tick_size": 0.25}, ["--tick-size", "0.25"]),
        ("synthetic_bars.csv", {"tick_size": "0.25", "spread": True},
         ["--tick-size", "0.25", "--spread"]),
        ("synthetic_bars.csv", {"spread": True}, ["--spread"]),
        ("synthetic_bars.csv", {"bar_price": "typical"}, ["--bar-price", "typical"]),
        ("synthetic_bars.csv", {"price_column": "open"}, ["--price-column", "open"]),
    ],
)
def test_read_csv_gives_the_tools_levels(data_dir, tmp_path, name, options, tool_options):
    # The tool's own reading, saved before it lays out rows.
    saved = tmp_path / "tool.vprofile"
    subprocess.run([os.environ["VOLPROFILE_TOOL"], data_dir / name, *tool_options,
                    "--save", saved, "--format", "csv"], check=True, capture_output=True)
    profile = vp.read_csv(data_dir / name, **options)
    assert profile == vp.Profile.load(saved)
    assert profile.tick_size == vp.Profile.load(saved).tick_size


def write(path, text):
    path.write_text(text)
    return path


def test_read_csv_failures_carry_the_tools_messages(tmp_path):
    with pytest.raises(OSError, match="cannot open"):
        vp.read_csv(tmp_path / "missing.csv")
    bad = write(tmp_path / "bad.csv", "price,volume\n1.5,2\nx,3\n")
    with pytest.raises(ValueError, match=r"bad.csv:3:1: malformed price \"x\""):
        vp.read_csv(bad)
    profile, skipped = vp.read_csv_counted(bad, skip_bad=True)
    assert skipped == 1
    assert profile.levels().tolist() == [(1.5, 1.5, 1.5, 2.0)]
    with pytest.raises(ValueError, match="not a multiple of the tick size 0.25"):
        vp.read_csv(write(tmp_path / "off.csv", "price,volume\n1.3,2\n"), tick_size=0.25)
    rounded = vp.read_csv(tmp_path / "off.csv", tick_size=0.25, round=True)
    assert rounded.levels().tolist() == [(1.25, 1.25, 1.25, 2.0)]
    semicolons = write(tmp_path / "semi.csv", "p;v\n1;2\n")
    profile = vp.read_csv(semicolons, price_column="p", volume_column="v", delimiter=";")
    assert profile.levels(ticks=True).tolist() == [(1, 1, 1, 2.0)]
    with pytest.raises(ValueError, match=r"bar_price: \"open\" is not close, typical or mid"):
        vp.read_csv(semicolons, bar_price="open")
    with pytest.raises(ValueError, match="longer than"):
        vp.read_csv(semicolons, delimiter=";", price_column="p",
                    volume_column="v", max_line_length=2)
    with pytest.raises(ValueError, match="max_line_length must be"):
        vp.read_csv(semicolons, max_line_length=0)
    with pytest.raises(ValueError, match="empty input"):
        vp.read_csv(write(tmp_path / "empty.csv", ""))


def test_saved_profiles_travel_both_ways(tmp_path, data_dir):
    tool = os.environ["VOLPROFILE_TOOL"]
    ticks = data_dir / "synthetic_ticks.csv"
    saved_by_tool = tmp_path / "tool.vprofile"
    subprocess.run([tool, ticks, "--save", saved_by_tool, "--format", "csv"],
                   check=True, capture_output=True)
    loaded = vp.Profile.load(saved_by_tool)
    assert loaded == vp.read_csv(ticks)

    rng = np.random.default_rng(7)
    profile = vp.Profile("0.05")
    profile.add_ticks(rng.integers(-500, 500, 10_000), rng.random(10_000))
    saved_by_module = tmp_path / "module.vprofile"
    profile.save(saved_by_module)
    assert vp.Profile.load(saved_by_module) == profile
    # The tool loads the module's file and saves the very same levels.
    saved_again = tmp_path / "again.vprofile"
    subprocess.run([tool, "--load", saved_by_module, "--save", saved_again,
                    "--format", "csv"], check=True, capture_output=True)
    assert vp.Profile.load(saved_again) == profile


def test_damaged_saved_profiles(tmp_path):
    with pytest.raises(OSError, match="cannot open"):
        vp.Profile.load(tmp_path / "missing.vprofile")
    not_saved = write(tmp_path / "text.vprofile", "price,volume\n")
    with pytest.raises(vp.ArchiveError, match="not a saved volprofile profile"):
        vp.Profile.load(not_saved)
    profile = vp.Profile(1)
    profile.add_ticks([1, 2], [3, 4])
    profile.save(tmp_path / "good.vprofile")
    data = (tmp_path / "good.vprofile").read_bytes()
    (tmp_path / "cut.vprofile").write_bytes(data[:-3])
    with pytest.raises(vp.ArchiveError, match="damaged saved profile"):
        vp.Profile.load(tmp_path / "cut.vprofile")
    with pytest.raises(OSError, match="cannot open for writing"):
        profile.save(tmp_path / "no" / "such" / "dir.vprofile")


@pytest.mark.parametrize("spread", [False, True])
def test_add_bars_is_the_tools_reading_of_bars(data_dir, spread):
    import pandas as pd

    path = data_dir / "synthetic_bars.csv"
    bars = pd.read_csv(path)
    profile = vp.Profile("0.25")
    profile.add_bars(bars["high"].to_numpy(), bars["low"].to_numpy(),
                     bars["volume"].to_numpy(), price=bars["close"].to_numpy(),
                     spread=spread)
    assert profile == vp.read_csv(path, tick_size="0.25", spread=spread)
