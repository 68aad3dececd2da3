"""Shared fixtures: the tool binary, the sample data, random ticks."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

DATA = Path(os.environ.get("VOLPROFILE_DATA", Path(__file__).parents[2] / "data"))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Where VOLPROFILE_NO_SKIPS is set (.ci/run sets it), a skipped case
    fails: on CI a case that did not run is a failure, never a pass."""
    outcome = yield
    report = outcome.get_result()
    if (os.environ.get("VOLPROFILE_NO_SKIPS") and report.skipped
            and not hasattr(report, "wasxfail")):
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) \
            else str(report.longrepr)
        report.outcome = "failed"
        report.longrepr = f"skipped where VOLPROFILE_NO_SKIPS is set: {reason}"


@pytest.fixture(scope="session")
def data_dir() -> Path:
    return DATA


@pytest.fixture(scope="session")
def run_tool():
    """Runs the volprofile tool with JSON output and returns it parsed."""
    tool = os.environ.get("VOLPROFILE_TOOL")
    if not tool:
        pytest.fail("VOLPROFILE_TOOL is not set (CTest sets it)")

    def run(*arguments):
        completed = subprocess.run(
            [tool, *map(str, arguments), "--format", "json"],
            capture_output=True,
            text=True,
        )
        assert completed.returncode == 0, completed.stderr
        return json.loads(completed.stdout)

    return run


def random_ticks(seed, count, span=200, whole=True):
    """Ticks around 18000 in a random walk, with random volumes."""
    rng = np.random.default_rng(seed)
    ticks = (18000 + np.cumsum(rng.integers(-2, 3, count))).astype(np.int64)
    ticks = np.clip(ticks, 18000 - span, 18000 + span)
    if whole:
        volumes = rng.integers(0, 50, count).astype(np.int64)
    else:
        volumes = rng.random(count) * 10
    return ticks, volumes
