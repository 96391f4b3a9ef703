#!/usr/bin/env bash
# Creates .venv from a Python 3.13 and installs the build and test dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
VENV=${VENV:-.venv}
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; raise SystemExit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
  py="$(scripts/find-python.sh)"
  echo "bootstrap: creating $VENV from $py"
  rm -rf "$VENV"
  "$py" -m venv "$VENV"
fi
"$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null 2>&1 || true
echo "bootstrap: installing the build and test packages of requirements-dev.txt into $VENV"
"$VENV/bin/python" -m pip install -r requirements-dev.txt
touch "$VENV/.bootstrapped"
