"""The examples of README.md: its doctests pass, and its type-hints example type-checks and runs."""

import doctest
import re
import subprocess
import sys
from pathlib import Path

import pytest

README = Path(__file__).resolve().parent.parent / "README.md"
FENCE = re.compile(r"^```python\n(.*?)^```$", re.S | re.M)


def python_blocks():
    """(line number of the first line, code) of each ```python block of the README."""
    text = README.read_text(encoding="utf-8")
    return [(text.count("\n", 0, m.start(1)) + 1, m.group(1)) for m in FENCE.finditer(text)]


DOCTESTS = [(line, code) for line, code in python_blocks() if code.startswith(">>>")]
SCRIPTS = [(line, code) for line, code in python_blocks() if ">>>" not in code]


def test_every_python_block_is_checked():
    # A block that is neither a doctest nor the type-hints script would go unchecked.
    assert len(DOCTESTS) >= 4
    assert len(DOCTESTS) + 1 == len(python_blocks()) and "TYPE_CHECKING" in SCRIPTS[0][1]


@pytest.mark.parametrize("line, code", DOCTESTS, ids=[f"README.md:{line}" for line, _ in DOCTESTS])
def test_readme_doctest(line, code):
    # Each block stands on its own (its own imports); a long result may be wrapped over lines.
    test = doctest.DocTestParser().get_doctest(code, {}, f"README.md:{line}", str(README), line - 1)
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test, out=report.append, clear_globs=True)
    assert runner.failures == 0, "".join(report)


def test_type_hints_example_passes_strict_mypy_and_does_what_the_readme_says(mypy_env, tmp_path):
    line, code = SCRIPTS[0]
    example = tmp_path / "readme_example.py"
    example.write_text(code, encoding="utf-8")
    proc = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", str(example)],
        capture_output=True, text=True, env=mypy_env, cwd=tmp_path, timeout=300,
    )
    assert proc.returncode == 0, f"README.md:{line}\n{proc.stdout}{proc.stderr}"

    run = subprocess.run(
        [sys.executable, "-c",
         "import readme_example; readme_example.run('Hello, comma. Stop listening.', {'comma': ','})"],
        capture_output=True, text=True, cwd=tmp_path, timeout=60,
    )
    assert (run.returncode, run.stderr) == (0, "")
    assert run.stdout.splitlines() == [
        "type 'Hello '", "type ','", "type ' '", "execute stop_mic stop_key",
    ]
