#!/usr/bin/env bash
# Creates .venv from a Python 3.13 and installs the build and test dependencies: the PyPI
# packages of requirements-dev.txt, and doctest for the matching engine's C++ tests (Debian's
# doctest-dev, installed when this runs as root).
set -euo pipefail
cd "$(dirname "$0")/.."
VENV=${VENV:-.venv}
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; raise SystemExit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
  py="$(tools/find-python.sh)"
  echo "bootstrap: creating $VENV from $py"
  rm -rf "$VENV"
  "$py" -m venv "$VENV"
fi
"$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null 2>&1 || true
echo "bootstrap: installing the build and test packages of requirements-dev.txt into $VENV"
"$VENV/bin/python" -m pip install -r requirements-dev.txt
if ! tools/apt-install.sh doctest-dev; then
  echo "bootstrap: the engine's C++ tests need doctest: install Debian's doctest-dev as root," \
       "or doctest elsewhere and pass its folder to CMake as DOCTEST_INCLUDE_DIR" >&2
fi
touch "$VENV/.bootstrapped"
