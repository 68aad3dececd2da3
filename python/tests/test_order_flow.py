"""Order flow: volume by aggressor side per row, against numpy's exact
aggregation."""

import numpy as np
import pandas as pd
import pytest

import volprofile as vp
from conftest import random_ticks


def test_order_flow_rows_are_the_sides_sums():
    ticks, volumes = random_ticks(31, 50_000, span=300)
    sides = np.random.default_rng(32).integers(-1, 2, len(ticks))
    flow = vp.order_flow(ticks * 0.25, volumes, sides, tick_size="0.25",
                         ticks_per_row=4)
    assert list(flow.columns) == ["low", "high", "total", "buying", "selling",
                                  "unknown", "delta", "buying_imbalance",
                                  "selling_imbalance"]
    rows = np.floor_divide(ticks, 4)
    first = rows.min()
    count = rows.max() - first + 1
    def per_row(mask):
        return np.bincount(rows[mask] - first, weights=volumes[mask], minlength=count)
    buying, selling, unknown = per_row(sides > 0), per_row(sides < 0), per_row(sides == 0)
    np.testing.assert_array_equal(flow["low"], (np.arange(count) + first) * 4 * 0.25)
    np.testing.assert_array_equal(flow["high"], flow["low"] + 0.75)
    np.testing.assert_array_equal(flow["total"], buying + selling + unknown)
    np.testing.assert_array_equal(flow["buying"], buying)
    np.testing.assert_array_equal(flow["selling"], selling)
    np.testing.assert_array_equal(flow["unknown"], unknown)
    np.testing.assert_array_equal(flow["delta"], buying - selling)
    # Diagonal 3:1: buying against the selling of the row below, selling
    # against the buying of the row above.
    below = np.concatenate([[np.inf], selling[:-1]])
    above = np.concatenate([buying[1:], [np.inf]])
    np.testing.assert_array_equal(flow["buying_imbalance"], (buying > 0) & (below > 0) & (buying >= 3 * below))
    np.testing.assert_array_equal(flow["selling_imbalance"], (selling > 0) & (above > 0) & (selling >= 3 * above))
    horizontal = vp.order_flow(ticks * 0.25, volumes, sides, tick_size="0.25",
                               ticks_per_row=4, diagonal=False, imbalance_ratio=2)
    np.testing.assert_array_equal(horizontal["buying_imbalance"], (buying > 0) & (selling > 0) & (buying >= 2 * selling))


def test_order_flow_refusals():
    with pytest.raises(ValueError, match="differ in length"):
        vp.order_flow([1, 2], [1, 1], [1], tick_size=1)
    with pytest.raises(TypeError, match="not booleans"):
        vp.order_flow([1], [1], [True], tick_size=1)
    with pytest.raises(ValueError, match="the profile is empty"):
        vp.order_flow([], [], [], tick_size=1, ticks_per_row=1)
    with pytest.raises(ValueError, match="order flow"):
        vp.order_flow([1, 2], [1, 1], [1, -1], tick_size=1, ticks_per_row=1,
                      imbalance_ratio=1.0)
