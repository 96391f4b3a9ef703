#!/usr/bin/env bash
# Sets up the venv (VENV, default .venv) from a Python 3.13, in one of two sets:
#   tools/bootstrap.sh build   what building the module needs: pyproject.toml's build
#                              requirements, and CMake from PyPI only where no CMake of the
#                              version it asks for is on PATH (make build, make demo)
#   tools/bootstrap.sh dev     that, and the test and maintainer packages of requirements-dev.txt
# Each set leaves a mark in the venv ($VENV/.bootstrapped, $VENV/.dev) for make to read.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV=${VENV:-.venv}
set_name=${1:-}
if [ "$set_name" != build ] && [ "$set_name" != dev ]; then
  echo "usage: tools/bootstrap.sh build|dev" >&2
  exit 2
fi
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; raise SystemExit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
  py="$(tools/find-python.sh)"
  echo "bootstrap: creating $VENV from $py"
  rm -rf "$VENV"
  "$py" -m venv "$VENV"
fi

if [ "$set_name" = build ] || [ ! -f "$VENV/.bootstrapped" ]; then
  "$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null 2>&1 || true
  requires="$("$VENV/bin/python" -c 'import tomllib; print(*tomllib.load(open("pyproject.toml", "rb"))["build-system"]["requires"], sep="\n")')"
  echo "bootstrap: installing the build requirements into $VENV:" $requires
  # shellcheck disable=SC2086  # one requirement a word
  "$VENV/bin/python" -m pip install -q $requires
  cmake_wanted="$("$VENV/bin/python" - <<'PY'
import re, shutil, subprocess, tomllib
from packaging.specifiers import SpecifierSet

wanted = SpecifierSet(tomllib.load(open("pyproject.toml", "rb"))["tool"]["scikit-build"]["cmake"]["version"])
cmake = shutil.which("cmake")
found = None
if cmake:
    try:
        out = subprocess.run([cmake, "--version"], capture_output=True, text=True, timeout=60).stdout
        found = re.search(r"cmake version (\d+\.\d+\.\d+)", out)
    except (OSError, subprocess.SubprocessError):
        pass
print("" if found and found.group(1) in wanted else f"cmake{wanted}")
PY
)"
  if [ -n "$cmake_wanted" ]; then
    echo "bootstrap: no CMake $cmake_wanted on PATH; installing it from PyPI"
    "$VENV/bin/python" -m pip install -q "$cmake_wanted"
  fi
  touch "$VENV/.bootstrapped"
fi

if [ "$set_name" = dev ]; then
  echo "bootstrap: installing the test and maintainer packages of requirements-dev.txt into $VENV"
  "$VENV/bin/python" -m pip install -r requirements-dev.txt
  touch "$VENV/.dev"
fi
