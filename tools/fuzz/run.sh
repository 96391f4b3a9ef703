#!/usr/bin/env bash
# A fuzz run of FUZZ_SECONDS seconds in all (default 300). The time counts from the start of
# this script: installing and compiling come first, and the time left is shared out as
#   1. a third: the matching engine against its plain reference matcher (tools/fuzz/engine_fuzz.cpp,
#      libFuzzer with AddressSanitizer and UBSan, Clang); CMake tree build/engine-fuzz, corpus
#      in build/fuzz/engine/corpus, failing inputs in build/fuzz/engine/artifacts (replay one
#      with: build/engine-fuzz/engine_fuzz FILE). Clang is Debian's clang and libclang-rt-dev,
#      installed when this runs as root; else CLANGXX=/path/to/clang++ names one, or the
#      engine fuzzer is skipped with a message;
#   2. a half: both functions against the Python model of references/model.py with atheris
#      (coverage-guided, libFuzzer); corpus in build/fuzz/corpus, failing inputs in
#      build/fuzz/artifacts (replay one with: .venv/bin/python -m tools.fuzz.fuzz_dictation_text --replay FILE);
#   3. the rest, a sixth, in halves: random sessions of calls whose configurations change
#      between and during the calls (tools/fuzz/changes.py), then the property tests of
#      tests/test_model_properties.py (tools/fuzz/properties.py).
# The fuzzers run from the repository as modules (python -m tools.fuzz.NAME), which import the
# references (references/) as a package.
# A fuzzer that cannot be had leaves its time to the step after it.
# FUZZ_JOBS runs both fuzzers with that many parallel workers. FUZZ_VENV picks the venv
# (default .venv, which `make build` fills). Extra arguments go to atheris's libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/../.."
VENV="${FUZZ_VENV:-.venv}"
PY="$VENV/bin/python"
OUT=build/fuzz
TOTAL="${FUZZ_SECONDS:-300}"
mkdir -p "$OUT/corpus" "$OUT/artifacts" "$OUT/engine/corpus" "$OUT/engine/artifacts"

engine_fuzzer_compiler() {
  if [ -n "${CLANGXX:-}" ]; then
    echo "$CLANGXX"
  elif tools/apt-install.sh clang libclang-rt-dev >&2; then
    command -v clang++
  else
    return 1
  fi
}

engine_fuzzer=
if clangxx="$(engine_fuzzer_compiler)"; then
  echo "fuzz: compiling the engine fuzzer with $clangxx (build/engine-fuzz)"
  VENV="$VENV" tools/engine-build.sh build/engine-fuzz engine_fuzz \
    -DCMAKE_CXX_COMPILER="$clangxx" -DDICTATION_TEXT_WERROR="${WERROR:-ON}"
  engine_fuzzer=build/engine-fuzz/engine_fuzz
else
  echo "fuzz: no clang++ with libFuzzer (Debian's clang and libclang-rt-dev as root, or" \
       "CLANGXX=/path/to/clang++); skipping the engine fuzzer" >&2
fi
"$PY" -m pip install -q -r tools/fuzz/requirements.txt || echo "fuzz: could not install atheris" >&2

fuzzing=$(( TOTAL - SECONDS ))
if [ -n "$engine_fuzzer" ]; then
  engine_seconds=$(( fuzzing / 3 ))
  (( engine_seconds >= 1 )) || engine_seconds=1
  echo "fuzz: the engine fuzzer for $engine_seconds s"
  "$engine_fuzzer" -max_total_time="$engine_seconds" -max_len=1024 -timeout=30 \
    -artifact_prefix="$OUT/engine/artifacts/" -print_final_stats=1 \
    ${FUZZ_JOBS:+-fork="$FUZZ_JOBS"} "$OUT/engine/corpus"
fi

if "$PY" -c 'import atheris' 2>/dev/null; then
  fuzz_seconds=$(( TOTAL - fuzzing / 6 - SECONDS ))
  (( fuzz_seconds >= 1 )) || fuzz_seconds=1
  echo "fuzz: atheris for $fuzz_seconds s"
  worker="$OUT/worker"
  printf '#!/bin/sh\ncd "%s" && exec "%s" -m tools.fuzz.fuzz_dictation_text "$@"\n' "$PWD" \
    "$(cd "$(dirname "$PY")" && pwd)/$(basename "$PY")" > "$worker"
  chmod +x "$worker"
  DICTATION_TEXT_FUZZ_ARGV0="$PWD/$worker" "$PY" -m tools.fuzz.fuzz_dictation_text \
    -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 \
    ${FUZZ_JOBS:+-fork="$FUZZ_JOBS"} "$@" "$OUT/corpus"
else
  echo "fuzz: atheris is not installed in $VENV; running the property tests only" >&2
fi

left=$(( TOTAL - SECONDS ))
if (( left < 2 )); then
  echo "fuzz: no time left for the changing configurations and the property tests" >&2
  exit 0
fi
echo "fuzz: configurations changing between and during calls for $(( left / 2 )) s"
"$PY" -m tools.fuzz.changes "$(( left / 2 ))"
left=$(( TOTAL - SECONDS ))
if (( left < 1 )); then
  echo "fuzz: no time left for the property tests" >&2
  exit 0
fi
echo "fuzz: the property tests for $left s"
"$PY" -m tools.fuzz.properties "$left"
