#!/usr/bin/env bash
# Builds and runs the matching engine's C++ tests (tests/engine, doctest) in a CMake tree of
# their own:
#   tools/engine-tests.sh BUILD_DIR [CMAKE_OPTION...]
# doctest is Debian's doctest-dev, installed when this runs as root where apt-get exists;
# DOCTEST_INCLUDE_DIR names the folder that holds another one (its doctest/doctest.h). Where
# doctest cannot be had, one line says so and how to get it, and this exits 0 so that the
# Python suite still runs; ENGINE_TESTS=required (CI, make engine-tests) makes that an error.
set -euo pipefail
cd "$(dirname "$0")/.."
if (( $# < 1 )); then
  echo "usage: tools/engine-tests.sh BUILD_DIR [CMAKE_OPTION...]" >&2
  exit 2
fi
build=$1
shift
required=${ENGINE_TESTS:-}
options=("$@")
[ -n "${DOCTEST_INCLUDE_DIR:-}" ] && options+=(-DDOCTEST_INCLUDE_DIR="$DOCTEST_INCLUDE_DIR")
if [ "$required" = required ]; then
  tools/apt-install.sh doctest-dev || true
else
  tools/apt-install.sh doctest-dev 2>/dev/null || true  # what is missing is said below
fi
status=0
tools/engine-build.sh "$build" engine_tests "${options[@]}" || status=$?
if (( status == 3 )); then
  how="Debian: apt-get install doctest-dev; macOS: brew install doctest; elsewhere: DOCTEST_INCLUDE_DIR=FOLDER"
  if [ "$required" = required ]; then
    echo "engine-tests: the engine's C++ tests need doctest, which is not installed ($how)" >&2
    exit 1
  fi
  echo "engine-tests: skipped the engine's C++ tests: doctest is not installed ($how)" >&2
  exit 0
fi
(( status == 0 )) || exit "$status"
"$build/engine_tests"
