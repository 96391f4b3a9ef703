"""Leak check: every success and error path of both functions, run for many rounds.

Fresh interpreters, one for each path of leak_paths.py and several at once, warm each path
up, then run it for three equal windows of rounds and record, at the end of each window, the
memory that tracemalloc traces, the resident set size, and the reference counts of the
objects passed in. In the typical (median) window nothing may grow: no traced memory beyond a few bytes
per call, no resident memory beyond allocator noise; and no reference count may change.

The resident size is read through psutil. Where it cannot be read (psutil missing, or /proc
hidden from the process), and under a sanitizer, only that figure is skipped.

``python tests/test_leaks.py [PATH ...]`` prints the figures for each path.
"""

import os
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

from helpers import run_child
from leak_paths import RSS_ROUNDS, TRACED_ROUNDS, WARM_UP, path_names

# Limits for the typical window. One leaked small object per call would add at least
# 16 bytes per call to traced memory; a leaked text-sized buffer (the texts of leak_paths.py
# are about 1,000 code points) adds kilobytes per call to the resident size.
TRACED_LIMIT = 4 * TRACED_ROUNDS
RSS_LIMIT = 1 << 20


def typical(growth):
    """The median window: a leak grows every window; a one-time step (a table of the
    interpreter reaching its next size) shows in one window only."""
    return sorted(growth)[len(growth) // 2]


def measure_in_child(names, prelude=""):
    """The figures of these paths, measured in a fresh interpreter."""
    code = prelude + f"from leak_paths import child_main\nchild_main({list(names)!r})\n"
    return run_child(code, flags=("-X", "faulthandler"), timeout=1200)


# One child for each path, as many at a time as there are cores (up to eight), so that the
# paths run side by side and a crash fails only its own path.
WORKERS = max(1, min(8, os.cpu_count() or 1))


@pytest.fixture(scope="module")
def figures():
    """name -> the figures of that path; each test waits only for its own path's child."""
    with ThreadPoolExecutor(WORKERS) as pool:
        running = {name: pool.submit(measure_in_child, [name]) for name in path_names()}
        yield lambda name: running[name].result()[name]


@pytest.mark.parametrize("name", path_names())
def test_references_and_traced_memory_stay_flat(figures, name):
    f = figures(name)
    assert f["reference_changes"] == [0] * len(f["reference_changes"]), f
    assert typical(f["traced"]) <= TRACED_LIMIT, f


@pytest.mark.parametrize("name", path_names())
def test_resident_memory_stays_flat(figures, name):
    f = figures(name)
    if f["rss"] is None:
        pytest.skip("no resident size here (a sanitizer, no psutil, or /proc hidden)")
    assert typical(f["rss"]) <= RSS_LIMIT, f


# Reading /proc fails in the child: an audit hook refuses every open of a path below it
# (on a platform without /proc nothing changes), and psutil is either importable or not.
HIDE_PROC = """
import sys
def refuse_proc(event, args):
    if event == "open" and str(args[0]).startswith("/proc"):
        raise PermissionError(f"{args[0]} is hidden")
sys.addaudithook(refuse_proc)
"""
NO_PSUTIL = 'sys.modules["psutil"] = None\n'


@pytest.mark.parametrize(
    "prelude",
    [
        pytest.param(HIDE_PROC + NO_PSUTIL, id="without_psutil"),
        pytest.param(HIDE_PROC, id="psutil_without_proc",
                     marks=pytest.mark.skipif(sys.platform != "linux", reason="psutil reads /proc on Linux only")),
    ],
)
def test_without_a_resident_size_only_that_figure_is_skipped(prelude):
    f = measure_in_child(["pt_replacements", "pa_generator_entry"], prelude)
    for name in ("pt_replacements", "pa_generator_entry"):
        assert f[name]["rss"] is None, f
        assert f[name]["reference_changes"] == [0] * len(f[name]["reference_changes"]), f
        assert typical(f[name]["traced"]) <= TRACED_LIMIT, f


if __name__ == "__main__":
    data = measure_in_child(sys.argv[1:] or path_names())
    print(f"growth per window of {TRACED_ROUNDS} calls (traced bytes) and "
          f"{RSS_ROUNDS} calls (resident bytes), after {WARM_UP} warm-up calls")
    print(f"{'path':36} {'traced':>26} {'resident':>30}  refs")
    for name, f in data.items():
        print(f"{name:36} {str(f['traced']):>26} {str(f['rss']):>30}  {f['reference_changes']}")
