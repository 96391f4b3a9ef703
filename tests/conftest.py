import json
import os
import subprocess
import sys
import textwrap
import traceback

import pytest

MODULE_FILENAME = "dictation_text"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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


@pytest.fixture(scope="session")
def mypy_env(request, tmp_path_factory):
    """Environment that makes mypy read the repository's stub, with a cache kept between runs."""
    if getattr(request.config, "cache", None) is not None:
        cache = request.config.cache.mkdir("mypy")
    else:  # -p no:cacheprovider
        cache = tmp_path_factory.mktemp("mypy-cache")
    env = dict(os.environ, MYPYPATH=ROOT, MYPY_CACHE_DIR=str(cache))
    env.pop("MYPY_CONFIG_FILE_DIR", None)
    return env
