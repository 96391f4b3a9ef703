#!/usr/bin/env bash
# A fuzz run of FUZZ_SECONDS seconds of fuzzing (default 300). Installing and compiling come
# first and are not counted; then the fuzzing time is shared out among the steps below, by
# weight: each step gets its weight's share of the time left when it starts, among itself and
# the steps after it, so that a step that cannot run, or ends early or late, leaves its time
# (or takes it) from those after it:
#   1. a third: the matching engine against its plain reference matcher (tools/fuzz/engine_fuzz.cpp,
#      libFuzzer with AddressSanitizer and UBSan, Clang); CMake tree build/engine-fuzz, corpus
#      in build/fuzz/engine/corpus, failing inputs in build/fuzz/engine/artifacts (replay one
#      with: build/engine-fuzz/engine_fuzz FILE). Clang is Debian's clang and libclang-rt-dev,
#      installed when this runs as root; else CLANGXX=/path/to/clang++ names one, or the
#      engine fuzzer is skipped with a message;
#   2. a half: both functions against the Python model of references/model.py with atheris
#      (coverage-guided, libFuzzer); corpus in build/fuzz/corpus, failing inputs in
#      build/fuzz/artifacts (replay one with: .venv/bin/python -m tools.fuzz.fuzz_dictation_text --replay FILE);
#   3. a twelfth: random sessions of calls whose configurations change between and during the
#      calls (tools/fuzz/changes.py);
#   4. a twelfth: the property tests of tests/test_model_properties.py (tools/fuzz/properties.py).
# Each step reports the runs it made and the seconds it took, and the last line the set-up's
# seconds and the fuzzing's in all.
# The fuzzers run from the repository as modules (python -m tools.fuzz.NAME), which import the
# references (references/) as a package.
# FUZZ_JOBS runs both fuzzers with that many parallel workers. FUZZ_VENV picks the venv
# (default .venv, which `make build` fills). Extra arguments go to atheris's libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/../.."
VENV="${FUZZ_VENV:-.venv}"
PY="$VENV/bin/python"
OUT=build/fuzz
TOTAL="${FUZZ_SECONDS:-300}"
mkdir -p "$OUT/corpus" "$OUT/artifacts" "$OUT/engine/corpus" "$OUT/engine/artifacts" "$OUT/logs"

# Milliseconds of a clock (bash 5's EPOCHREALTIME, else whole seconds).
ms() {
  if [ -n "${EPOCHREALTIME:-}" ]; then
    local t="${EPOCHREALTIME/[.,]/}"
    echo $(( t / 1000 ))
  else
    echo $(( SECONDS * 1000 ))
  fi
}
seconds_of() {  # milliseconds as seconds with one decimal
  printf '%d.%d' $(( $1 / 1000 )) $(( $1 % 1000 / 100 ))
}

# --- set-up (not counted) ---------------------------------------------------------------------
setup_start=$(ms)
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
atheris=
if "$PY" -c 'import atheris' 2>/dev/null; then
  atheris=yes
  # In fork mode libFuzzer starts its workers through argv[0]: an executable wrapper.
  worker="$OUT/worker"
  printf '#!/bin/sh\ncd "%s" && exec "%s" -m tools.fuzz.fuzz_dictation_text "$@"\n' "$PWD" \
    "$(cd "$(dirname "$PY")" && pwd)/$(basename "$PY")" > "$worker"
  chmod +x "$worker"
else
  echo "fuzz: atheris is not installed in $VENV; its time goes to the steps after it" >&2
fi
setup_ms=$(( $(ms) - setup_start ))
echo "fuzz: set-up took $(seconds_of "$setup_ms") s (not counted); $TOTAL s of fuzzing follow"

# --- fuzzing (FUZZ_SECONDS) ------------------------------------------------------------------
# The steps that run, and their weights in twelfths.
steps=()
[ -n "$engine_fuzzer" ] && steps+=("engine:4")
[ -n "$atheris" ] && steps+=("atheris:6")
steps+=("changes:1" "properties:1")
fuzz_start=$(ms)
summary=()

# The runs a libFuzzer run reports in its log: its final statistics, else its last status line.
libfuzzer_runs() {
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$1" | tail -1 | grep -o '[0-9]*$' || true)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$1" | tail -1 | tr -d '#' || true)
  echo "${runs:-0}"
}

for i in "${!steps[@]}"; do
  name="${steps[i]%%:*}"
  weight="${steps[i]##*:}"
  rest=0
  for later in "${steps[@]:i}"; do rest=$(( rest + ${later##*:} )); done
  left=$(( TOTAL * 1000 - ($(ms) - fuzz_start) ))
  given=$(( (left * weight + rest * 500) / rest / 1000 ))
  (( given >= 1 )) || given=1
  log="$OUT/logs/$name.log"
  echo "fuzz: $name for $given s"
  step_start=$(ms)
  case "$name" in
    engine)
      "$engine_fuzzer" -max_total_time="$given" -max_len=1024 -timeout=30 \
        -artifact_prefix="$OUT/engine/artifacts/" -print_final_stats=1 \
        ${FUZZ_JOBS:+-fork="$FUZZ_JOBS"} "$OUT/engine/corpus" 2>&1 | tee "$log"
      runs=$(libfuzzer_runs "$log") ;;
    atheris)
      DICTATION_TEXT_FUZZ_ARGV0="$PWD/$worker" "$PY" -m tools.fuzz.fuzz_dictation_text \
        -max_total_time="$given" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
        -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 \
        ${FUZZ_JOBS:+-fork="$FUZZ_JOBS"} "$@" "$OUT/corpus" 2>&1 | tee "$log"
      runs=$(libfuzzer_runs "$log") ;;
    changes)
      "$PY" -m tools.fuzz.changes "$given" 2>&1 | tee "$log"
      runs=$(sed -n 's/^changes: .* sessions, \([0-9]*\) calls compared.*/\1/p' "$log") ;;
    properties)
      "$PY" -m tools.fuzz.properties "$given" 2>&1 | tee "$log"
      runs=$(sed -n 's/^properties: .* tests, \([0-9]*\) examples.*/\1/p' "$log") ;;
  esac
  took=$(seconds_of $(( $(ms) - step_start )))
  echo "fuzz: $name: ${runs:-0} runs in $took s (given $given s)"
  summary+=("$name ${runs:-0} runs in $took s")
done
fuzz_ms=$(( $(ms) - fuzz_start ))
echo "fuzz: set-up $(seconds_of "$setup_ms") s; fuzzing $(seconds_of "$fuzz_ms") s of $TOTAL s:" \
     "$(IFS=';'; echo "${summary[*]}" | sed 's/;/, /g')"
