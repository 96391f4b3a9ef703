import json
import os
import subprocess
import sys
import textwrap
import traceback

import pytest
from hypothesis import Phase, settings

# Mutation runs (scripts/mutants.py) only need to know whether a test fails: the same
# examples on every run, no example database and no shrinking, which can take minutes
# on a long failing input. DICTATION_TEXT_HYPOTHESIS_PROFILE=mutants selects it.
settings.register_profile(
    "mutants",
    phases=[Phase.explicit, Phase.reuse, Phase.generate],
    database=None,
    derandomize=True,
)
if os.environ.get("DICTATION_TEXT_HYPOTHESIS_PROFILE"):
    settings.load_profile(os.environ["DICTATION_TEXT_HYPOTHESIS_PROFILE"])

MODULE_FILENAME = "dictation_text"


@pytest.fixture
def run_child():
    """Run Python code in a fresh interpreter process.

    The code must print one JSON document as its last line of output; the
    decoded document is returned. A non-zero exit status fails the test and
    shows the child's output.
    """

    def run(code):
        proc = subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            capture_output=True,
            text=True,
            timeout=120,
        )
        assert proc.returncode == 0, (
            f"child exited with {proc.returncode}\n"
            f"--- stdout ---\n{proc.stdout}\n--- stderr ---\n{proc.stderr}"
        )
        lines = proc.stdout.strip().splitlines()
        assert lines, f"child printed nothing\n--- stderr ---\n{proc.stderr}"
        return json.loads(lines[-1])

    return run


def module_entries(exc):
    """Function names of the traceback entries added by the module, outermost first."""
    return [
        frame.f_code.co_name
        for frame, _ in traceback.walk_tb(exc.__traceback__)
        if frame.f_code.co_filename == MODULE_FILENAME
    ]


@pytest.fixture
def tb_names():
    return module_entries
