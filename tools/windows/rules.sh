#!/usr/bin/env bash
# Runs the test suite under the rules of CPython on Windows that it meets there, on this
# machine: Windows' filesystem encoding and no _testcapi or other _test* module
# (tools/windows/rules/sitecustomize.py, loaded by every interpreter the tests start), so
# that what would stop the suite from being collected or run on Windows shows here.
# Arguments go to pytest (default: the whole suite); VENV picks the venv (default .venv).
set -euo pipefail
cd "$(dirname "$0")/../.."
VENV=${VENV:-.venv}
export PYTHONPATH="$PWD/tools/windows/rules${PYTHONPATH:+:$PYTHONPATH}"
# The rules must be in force, or the run would check nothing.
"$VENV/bin/python" - <<'PY'
import importlib.util, os
try:
    os.fsdecode(b"a \xc3 b")
    raise SystemExit("windows-rules: os.fsdecode is not Windows' here: sitecustomize was not loaded")
except UnicodeDecodeError:
    pass
if importlib.util.find_spec("_testcapi") is not None:
    raise SystemExit("windows-rules: _testcapi can still be imported")
PY
echo "windows-rules: running the test suite with Windows' filesystem encoding and no _test* modules"
exec "$VENV/bin/python" -m pytest -q -p no:cacheprovider ${PYTEST_JOBS--n auto --dist loadfile} "$@"
