"""A thread that is inside a call of the module when the interpreter exits.

CPython 3.13 ends a daemon thread that takes the interpreter lock again while the interpreter
finalises; where glibc ends it, the thread's C++ frames are unwound and their destructors run,
with no thread state, while the interpreter goes on in the main thread. Each case runs in a
child interpreter (the scenarios of tests/exit_scenarios.py, run by name): a daemon thread
calls the module, and Python code that the call runs tells the main thread it is inside and
runs on. The main thread prints "inside" and exits while the call is still going on, and lets
the lock go for a while during finalisation (an object whose finaliser sleeps), so that the
thread is ended before the process is. The child must exit normally and print nothing else: a crash
shows as a signal or an abort in its return code, or as a report on its stderr.

A few runs of each case here; DICTATION_TEXT_EXIT_RUNS=100 runs each a hundred times.
"""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import exit_scenarios
from helpers import TESTS_DIR

pytestmark = pytest.mark.forced_paths

RUNS = int(os.environ.get("DICTATION_TEXT_EXIT_RUNS", "2"))
PARALLEL = 4  # children at once


def run_case(name):
    code = f"import sys\nsys.path[:0] = [{TESTS_DIR!r}]\nimport exit_scenarios\nexit_scenarios.main({name!r})"
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=120)


@pytest.mark.parametrize("case", exit_scenarios.SCENARIOS)
def test_interpreter_exits_cleanly_with_a_thread_inside_a_call(case):
    with ThreadPoolExecutor(PARALLEL) as pool:
        runs = list(pool.map(run_case, [case] * RUNS))
    # A fault in the ended thread may also show only as a report on stderr (a sanitizer's,
    # whose exit status the main thread's exit can overtake).
    failed = [r for r in runs if (r.returncode, r.stdout, r.stderr) != (0, "inside\n", "")]
    assert not failed, (
        f"{len(failed)} of {RUNS} runs failed; the first exited with {failed[0].returncode}\n"
        f"--- stdout ---\n{failed[0].stdout[-2000:]}\n--- stderr ---\n{failed[0].stderr[-4000:]}"
    )
