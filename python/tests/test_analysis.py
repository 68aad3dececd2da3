"""Point of control, value area, rows and fold against the tool's results on
the sample data, and the analysis's refusals."""

import numpy as np
import pytest

import volprofile as vp


def tool_levels(report):
    return [(level["price"], level["high"], level["low"], level["volume"])
            for level in report["levels"]]


@pytest.fixture(scope="module")
def ticks_file(data_dir):
    return data_dir / "synthetic_ticks.csv"


@pytest.fixture(scope="module")
def sample(ticks_file):
    return vp.read_csv(ticks_file, tick_size="0.25")


@pytest.mark.parametrize("share, two_rows", [(70, False), (70, True), (35.5, False), (100, False)])
def test_value_area_is_the_tools(run_tool, ticks_file, sample, share, two_rows):
    options = ["--value-area", share] + (["--two-row-steps"] if two_rows else [])
    report = run_tool(ticks_file, "--tick-size", "0.25", "--ticks-per-row", 1, *options)
    grid = sample.rows(ticks_per_row=1)
    area = grid.value_area(share, two_rows=two_rows)
    tool_area = report["value_area"]
    assert grid.point_of_control() == report["point_of_control"]["price"]
    assert sample.point_of_control() == report["point_of_control"]["price"]
    assert area.point_of_control == report["point_of_control"]["price"]
    assert (area.low, area.high) == (tool_area["low_label"], tool_area["high_label"])
    assert (area.low_edge, area.high_edge) == (tool_area["low"], tool_area["high"])
    assert (area.volume, area.levels) == (tool_area["volume"], tool_area["levels"])
    assert area.total_volume == report["total_volume"]


@pytest.mark.parametrize(
    "rows, tool_options",
    [({"ticks_per_row": 10}, ["--ticks-per-row", 10]),
     ({"count": 7}, ["--rows", 7]),
     ({}, [])],
)
def test_rows_are_the_tools_rows(run_tool, ticks_file, sample, rows, tool_options):
    report = run_tool(ticks_file, "--tick-size", "0.25", *tool_options)
    grid = sample.rows(**rows)
    assert grid.ticks_per_row == report["rows"]["ticks_per_row"]
    assert [tuple(level) for level in grid.levels().tolist()] == tool_levels(report)
    area = grid.value_area()
    tool_area = report["value_area"]
    assert grid.point_of_control() == report["point_of_control"]["price"]
    assert (area.low, area.high) == (tool_area["low_label"], tool_area["high_label"])
    assert (area.low_edge, area.high_edge) == (tool_area["low"], tool_area["high"])


def test_row_count_and_default_height():
    profile = vp.Profile(1)
    profile.add_ticks(np.arange(0, 1000), np.ones(1000))
    assert profile.rows(count=7).ticks_per_row == 143  # ceil(1000 / 7)
    assert len(profile.rows(count=7)) == 7
    assert profile.rows().ticks_per_row == 10  # 1, 2, 5, 10: 100 rows
    small = vp.Profile(1)
    small.add_ticks([5, 9], [1, 1])
    grid = small.rows(ticks_per_row=1)
    assert grid.levels(ticks=True)["volume"].tolist() == [1, 0, 0, 0, 1]


def test_fold_is_the_tools_adaptive_rows(run_tool, ticks_file):
    report = run_tool(ticks_file, "--fold", 12)
    folded = vp.read_csv(ticks_file).fold(12)
    assert folded.folded
    # The tool shows each folded level's edges up to the next level; the
    # prices and volumes are the library's shrink.
    assert [(level[0], level[3]) for level in folded.levels().tolist()] == [
        (level["price"], level["volume"]) for level in report["levels"]]
    assert folded.point_of_control() == report["point_of_control"]["price"]
    area = folded.value_area()
    tool_area = report["value_area"]
    assert (area.low, area.high) == (tool_area["low_label"], tool_area["high_label"])
    assert area.volume == tool_area["volume"]


def test_analysis_refusals():
    empty = vp.Profile(1)
    silent = vp.Profile(1)
    silent.add_ticks([1, 2], [0, 0])
    small = vp.Profile(1)
    small.add_ticks([1, 2], [1, 1])
    some = vp.Profile(1)
    some.add_ticks([0, 2**31 - 1], [1, 1])
    cases = [
        (lambda: empty.point_of_control(), "the profile is empty"),
        (lambda: empty.value_area(), "the profile is empty"),
        (lambda: silent.value_area(), "total volume is zero"),
        (lambda: some.value_area(0), "share must be above 0"),
        (lambda: some.value_area(100.5), "share must be above 0"),
        (lambda: some.rows(count=3, ticks_per_row=2), "not both"),
        (lambda: some.rows(count=0), "count must be at least 1"),
        (lambda: some.rows(ticks_per_row=0), "at least 1"),
        (lambda: some.rows(ticks_per_row=1), "at most 1000000 rows"),
        (lambda: small.rows(ticks_per_row=1).rows(ticks_per_row=1), "already a grid"),
        (lambda: some.fold(1), "at least 2"),
        (lambda: empty.rows(), "empty"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError, match=message):
            call()


def test_fold_drops_empty_levels_and_keeps_few():
    profile = vp.Profile(1)
    profile.add_ticks([1, 2, 3, 4], [5, 0, 1, 7])
    assert profile.fold(10).levels(ticks=True).tolist() == [
        (1, 1, 1, 5.0), (3, 3, 3, 1.0), (4, 4, 4, 7.0)]
    assert len(profile.fold(2)) == 2
