#!/usr/bin/env bash
# Prints the path of a working CPython 3.13 interpreter, or fails with a hint.
# Order: $PYTHON, python3.13 on PATH, pyenv versions, Debian's python3.13 (installed if the
# release packages it).
set -euo pipefail

is_313() {
  [ -n "$1" ] && "$1" -c 'import sys; raise SystemExit(sys.version_info[:2] != (3, 13))' >/dev/null 2>&1
}

if [ -n "${PYTHON:-}" ]; then
  if is_313 "$PYTHON"; then echo "$PYTHON"; exit 0; fi
  echo "find-python: PYTHON=$PYTHON is not a working Python 3.13" >&2
  exit 1
fi

candidates=()
if command -v python3.13 >/dev/null 2>&1; then candidates+=("$(command -v python3.13)"); fi
pyenv_root="$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")"
for p in "$pyenv_root"/versions/3.13.*/bin/python3.13; do
  [ -x "$p" ] && candidates+=("$p")
done
candidates+=(/usr/bin/python3.13 /usr/local/bin/python3.13)

for c in "${candidates[@]}"; do
  if is_313 "$c"; then echo "$c"; exit 0; fi
done

# Debian releases that package 3.13 (trixie and later): install it with its headers and venv.
if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  apt-get update -qq >/dev/null 2>&1 || true
  if apt-cache show python3.13-dev >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3.13-dev python3.13-venv >/dev/null
    if is_313 /usr/bin/python3.13; then echo /usr/bin/python3.13; exit 0; fi
  fi
fi

echo "find-python: no Python 3.13 found; install one or run with PYTHON=/path/to/python3.13" >&2
exit 1
