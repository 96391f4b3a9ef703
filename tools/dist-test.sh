#!/usr/bin/env bash
# Installs the manylinux wheel of dist/ with its test extra into a fresh venv (build/dist-test)
# and runs the test suite against it. Arguments go to pytest (default: the whole suite).
set -euo pipefail
cd "$(dirname "$0")/.."
VENV=build/dist-test
wheels=(dist/*-manylinux*.whl)
if [ ! -f "${wheels[0]}" ]; then
  echo "dist-test: no manylinux wheel in dist/; run make dist first" >&2
  exit 1
fi

py="$(tools/find-python.sh)"
echo "dist-test: installing ${wheels[0]} into a fresh $VENV"
rm -rf "$VENV"
"$py" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --upgrade pip >/dev/null 2>&1 || true
# With auditwheel too (tools/requirements-dist.txt), for the test of the wheel's platform tag.
"$VENV/bin/python" -m pip install "${wheels[0]}[test]" -r tools/requirements-dist.txt

# pytest's own entry point, not `python -m pytest`, which would put the working directory on
# sys.path; the module must come from the wheel.
so="$("$VENV/bin/python" -I -c 'import dictation_text; print(dictation_text.__file__)')"
echo "dist-test: running the test suite against $so"
exec "$VENV/bin/pytest" -q -p no:cacheprovider ${PYTEST_JOBS--n auto --dist loadfile} "$@"
