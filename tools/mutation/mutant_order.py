"""pytest plugin of tools/mutation/mutants.py: runs the tests in the order that kills a mutant soonest,
and records how long each test takes.

MUTANT_ORDER=FILE (JSON, test id -> seconds, as MUTANT_RECORD writes it) orders the tests: those
that took under 0.05 s first, then those under 0.5 s, then the rest (a test the file does not
name counts as quick); within each group the files whose tests took least in all come first
(most of the quick files' tests are table tests, which kill most mutants), each file's tests as
collected. MUTANT_RECORD=FILE writes how long each test of this run took (setup, call and
teardown) to FILE.
"""

import json
import os
from collections import defaultdict

GROUPS = (0.05, 0.5)  # seconds: the upper bounds of the quick groups

_seconds: dict[str, float] = {}


def file_of(nodeid: str) -> str:
    return nodeid.split("::")[0]


def pytest_collection_modifyitems(session, config, items):
    path = os.environ.get("MUTANT_ORDER")
    if not path:
        return
    with open(path) as f:
        seconds = json.load(f)
    per_file: dict[str, float] = defaultdict(float)
    for nodeid, t in seconds.items():
        per_file[file_of(nodeid)] += t

    def rank(item):
        group = sum(seconds.get(item.nodeid, 0.0) >= bound for bound in GROUPS)
        file = file_of(item.nodeid)
        return group, per_file.get(file, 0.0), file

    items.sort(key=rank)  # stable: a file's tests stay in their order


def pytest_runtest_logreport(report):
    _seconds[report.nodeid] = _seconds.get(report.nodeid, 0.0) + report.duration


def pytest_sessionfinish(session):
    path = os.environ.get("MUTANT_RECORD")
    if path:
        with open(path, "w") as f:
            json.dump(_seconds, f, indent=0, sort_keys=True)
