#!/usr/bin/env bash
# Builds the module with AddressSanitizer and UndefinedBehaviorSanitizer into its own venv
# (.venv-asan, CMake tree build/asan; .venv is left alone) and runs the whole test suite
# against that build. Arguments go to pytest (default: the whole suite). Before it, the
# matching engine's C++ tests are built with both sanitizers in build/asan-engine-tests and
# run (not for FORCE_PATH, below: they take every scan path in any build).
#
# CPython itself is not instrumented: libasan is preloaded, the interpreter's own leaks are
# not reported (detect_leaks=0), and PYTHONMALLOC=malloc sends every Python object through
# malloc, so that a freed object the module still touches is reported as a use after free.
# Child interpreters started by the tests inherit all of this.
#
# FORCE_PATH=spans, trie or reuse builds the variant that forces that path for every call
# (CMake option DICTATION_TEXT_FORCE_PATH) into build/asan-<path>, installed beside the venv
# in build/asan-<path>/site rather than into it.
#
# ASAN_STEP=build stops after the build, ASAN_STEP=test runs the suite against the build made
# before (tools/paths.sh builds and runs the forced paths so, side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
VENV=${ASAN_VENV:-.venv-asan}
FORCE_PATH=${FORCE_PATH:-}
BUILD=${ASAN_BUILD:-build/asan${FORCE_PATH:+-$FORCE_PATH}}
STEP=${ASAN_STEP:-all}
case "$STEP" in
  build | test | all) ;;
  *) echo "asan: ASAN_STEP must be build, test or all, not $STEP" >&2; exit 2 ;;
esac

# Through ccache where it is installed: the builds that force a path then compile only the
# files that read it, and take the others from the first sanitized build.
CCACHE=${CCACHE:-$(command -v ccache >/dev/null 2>&1 && echo ON || echo OFF)}
install=(-Cbuild-dir="$BUILD" -Ccmake.define.DICTATION_TEXT_SANITIZE=ON
         -Ccmake.define.DICTATION_TEXT_WERROR="${WERROR:-ON}"
         -Ccmake.define.DICTATION_TEXT_CCACHE="$CCACHE"
         -Ccmake.define.DICTATION_TEXT_FORCE_PATH="$FORCE_PATH")
where="into $VENV"
if [ -n "$FORCE_PATH" ]; then
  install+=(--target "$BUILD/site" --upgrade)
  export PYTHONPATH="$PWD/$BUILD/site"
  export DICTATION_TEXT_FORCED_PATH="$FORCE_PATH"  # for the tests that depend on it
  where="forcing the $FORCE_PATH path into $BUILD/site"
fi

build() {
  if [ ! -f "$VENV/.dev" ] || [ requirements-dev.txt -nt "$VENV/.dev" ]; then
    VENV="$VENV" tools/bootstrap.sh dev
  fi
  if [ -z "$FORCE_PATH" ]; then
    echo "asan: compiling and running the engine's C++ tests with the sanitizers (build/asan-engine-tests)"
    VENV="$VENV" tools/engine-tests.sh build/asan-engine-tests \
      -DDICTATION_TEXT_SANITIZE=ON -DDICTATION_TEXT_WERROR="${WERROR:-ON}"
  fi
  echo "asan: compiling the instrumented module $where (a few minutes from scratch)"
  "$VENV/bin/python" -m pip install -v --no-build-isolation --no-deps "${install[@]}" .
  if ! grep -qx "DICTATION_TEXT_FORCE_PATH:STRING=$FORCE_PATH" "$BUILD/CMakeCache.txt"; then
    echo "asan: $BUILD was not configured with DICTATION_TEXT_FORCE_PATH=$FORCE_PATH" >&2
    exit 1
  fi
}

[ "$STEP" = test ] || build
[ "$STEP" = build ] && exit 0

CXX=${CXX:-c++}
libasan="$("$CXX" -print-file-name=libasan.so)"
libubsan="$("$CXX" -print-file-name=libubsan.so)"
if [ ! -e "$libasan" ]; then
  echo "asan: $CXX has no libasan.so" >&2
  exit 1
fi
so="$("$VENV/bin/python" - <<'PY'
import importlib.util
print(importlib.util.find_spec("dictation_text").origin)
PY
)"
if [ -n "$FORCE_PATH" ] && [ "$(dirname "$so")" != "$PWD/$BUILD/site" ]; then
  echo "asan: imports $so instead of the $FORCE_PATH-only variant" >&2
  exit 1
fi
if ! nm -D "$so" | grep __asan_init >/dev/null; then
  echo "asan: $so is not instrumented" >&2
  exit 1
fi

export LD_PRELOAD="$libasan${libubsan:+:$libubsan}"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:exitcode=99:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=98${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export PYTHONMALLOC=malloc
export DICTATION_TEXT_SANITIZED=1
echo "asan: running the test suite against $so"
# With no arguments pytest runs its testpaths (tests/).
exec "$VENV/bin/python" -m pytest -q -p no:cacheprovider ${PYTEST_JOBS--n auto --dist loadfile} "$@"
