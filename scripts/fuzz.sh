#!/usr/bin/env bash
# A fuzz run of FUZZ_SECONDS seconds in all (default 300) over both functions, compared with the
# Python model of tests/model.py:
#   1. atheris (coverage-guided, libFuzzer) for three quarters of the time, with FUZZ_JOBS
#      parallel workers when set; corpus in build/fuzz/corpus, failing inputs in
#      build/fuzz/artifacts (replay one with: .venv/bin/python fuzz/fuzz_dictation_text.py --replay FILE);
#   2. the property tests of tests/test_model_properties.py for the time that is left
#      (fuzz/properties.py), or for all of it when atheris cannot be installed.
# The time counts from the start of this script, installing atheris included. FUZZ_VENV picks
# the venv (default .venv, which `make build` fills). Extra arguments go to libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
PY="${FUZZ_VENV:-.venv}/bin/python"
OUT=build/fuzz
TOTAL="${FUZZ_SECONDS:-300}"
mkdir -p "$OUT/corpus" "$OUT/artifacts"
"$PY" -m pip install -q -r requirements-fuzz.txt || echo "fuzz: could not install atheris" >&2

if "$PY" -c 'import atheris' 2>/dev/null; then
  fuzz_seconds=$(( TOTAL * 3 / 4 - SECONDS ))
  (( fuzz_seconds >= 1 )) || fuzz_seconds=1
  echo "fuzz: atheris for $fuzz_seconds s"
  worker="$OUT/worker"
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$(cd "$(dirname "$PY")" && pwd)/$(basename "$PY")" \
    "$PWD/fuzz/fuzz_dictation_text.py" > "$worker"
  chmod +x "$worker"
  DICTATION_TEXT_FUZZ_ARGV0="$PWD/$worker" "$PY" fuzz/fuzz_dictation_text.py \
    -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 \
    ${FUZZ_JOBS:+-fork="$FUZZ_JOBS"} "$@" "$OUT/corpus"
else
  echo "fuzz: atheris is not installed in ${FUZZ_VENV:-.venv}; running the property tests only" >&2
fi

left=$(( TOTAL - SECONDS ))
if (( left < 1 )); then
  echo "fuzz: no time left for the property tests" >&2
  exit 0
fi
echo "fuzz: the property tests for $left s"
"$PY" fuzz/properties.py "$left"
