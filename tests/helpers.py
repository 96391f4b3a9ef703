"""What the test files share: the action dictionaries, the module's traceback entries, and a
fresh interpreter to run code in (where a fault may crash it without taking the test run along)."""

import json
import os
import subprocess
import sys
import textwrap
import traceback

MODULE_FILENAME = "dictation_text"
TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TESTS_DIR)


def T(value):
    """A text action."""
    return {"type": "text", "value": value}


def S(value, original):
    """A symbol action."""
    return {"type": "symbol", "value": value, "original": original}


def C(action, original, config_key):
    """A command action."""
    return {"type": "command", "action": action, "original": original, "config_key": config_key}


def module_entries(exc):
    """Function names of the traceback entries added by the module, outermost first."""
    return [
        frame.f_code.co_name
        for frame, _ in traceback.walk_tb(exc.__traceback__)
        if frame.f_code.co_filename == MODULE_FILENAME
    ]


def run_child(code, *, flags=(), timeout=120):
    """Run ``code`` in a fresh interpreter (``python *flags -c code``) and return the JSON
    document that it prints as the last line of its output.

    The repository and tests/ come first on the child's ``sys.path``, so that it can import the
    references and these helpers. A non-zero exit status, a crash included, fails the calling
    test and shows the child's output.
    """
    prelude = f"import sys\nsys.path[:0] = [{ROOT!r}, {TESTS_DIR!r}]\n"
    proc = subprocess.run(
        [sys.executable, *flags, "-c", prelude + textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=timeout,
    )
    assert proc.returncode == 0, (
        f"child exited with {proc.returncode}\n"
        f"--- stdout ---\n{proc.stdout[-3000:]}\n--- stderr ---\n{proc.stderr[-6000:]}"
    )
    lines = proc.stdout.strip().splitlines()
    assert lines, f"child printed nothing\n--- stderr ---\n{proc.stderr[-6000:]}"
    return json.loads(lines[-1])
