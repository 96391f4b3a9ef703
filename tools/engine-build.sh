#!/usr/bin/env bash
# Configures and builds one of the matching engine's own programs (tests/engine) with CMake,
# in a tree of its own:
#   tools/engine-build.sh BUILD_DIR TARGET [CMAKE_OPTION...]
# TARGET is engine_tests (the C++ tests, doctest) or engine_fuzz (the libFuzzer target, which
# needs Clang: pass -DCMAKE_CXX_COMPILER=clang++); the program is BUILD_DIR/TARGET. It links the
# libpython of the venv's Python 3.13 (VENV, default .venv), and the venv's cmake builds it
# when the venv has one. Only what changed is compiled again. Exits 3, saying nothing, when
# engine_tests cannot be configured for want of doctest (tools/engine-tests.sh says what to do).
set -euo pipefail
cd "$(dirname "$0")/.."
if (( $# < 2 )); then
  echo "usage: tools/engine-build.sh BUILD_DIR engine_tests|engine_fuzz [CMAKE_OPTION...]" >&2
  exit 2
fi
build=$1 target=$2
shift 2
VENV=${VENV:-.venv}
case "$target" in
  engine_tests) option=DICTATION_TEXT_ENGINE_TESTS ;;
  engine_fuzz) option=DICTATION_TEXT_ENGINE_FUZZ ;;
  *) echo "engine-build: unknown target $target" >&2; exit 2 ;;
esac
cmake=cmake
[ -x "$VENV/bin/cmake" ] && cmake="$VENV/bin/cmake"
mkdir -p "$build"
rm -f "$build/doctest-missing"
# CMake's report of the configuration is shown only when it fails.
if ! "$cmake" -S . -B "$build" -D"$option"=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPython_EXECUTABLE="$PWD/$VENV/bin/python" "$@" >"$build/configure.log" 2>&1; then
  [ -f "$build/doctest-missing" ] && exit 3
  cat "$build/configure.log" >&2
  exit 1
fi
# Under make (make test) the inner make would name every folder it enters.
MAKEFLAGS="${MAKEFLAGS:-} --no-print-directory" \
  "$cmake" --build "$build" --target "$target" --parallel "$(nproc 2>/dev/null || echo 2)"
