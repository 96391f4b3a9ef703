#!/usr/bin/env bash
# The tests marked forced_paths against the sanitized builds that force each path (make paths),
# and with --asan also the whole suite against the plain sanitized build, beside them (make
# sanitizers: make asan and make paths at once, as CI runs them):
#   tools/paths.sh [--asan] PATH...
# The first build is compiled alone (with --asan the plain one, after the engine's C++ tests),
# then the others side by side: through ccache (tools/asan.sh) they take its objects of every
# file that their define leaves alone. Then the suites run side by side, each with its share of
# the CPUs as pytest workers (the whole suite half of them; PYTEST_JOBS overrides every share),
# each into a log of its own (build/asan*/test.log) that is shown when all have ended. Fails
# when a build or a suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
variants=()
if [ "${1:-}" = --asan ]; then
  variants+=(plain)
  shift
fi
if (( $# == 0 )); then
  echo "usage: tools/paths.sh [--asan] PATH..." >&2
  exit 2
fi
variants+=("$@")
cpus=$(nproc 2>/dev/null || echo 2)
whole_share=$(( cpus / 2 > 0 ? cpus / 2 : 1 ))
forced_cpus=$cpus
[ "${variants[0]}" = plain ] && forced_cpus=$(( cpus - whole_share ))
forced_share=$(( (forced_cpus + $# - 1) / $# ))

force_path() { [ "$1" = plain ] || echo "$1"; }
build_dir() { if [ "$1" = plain ]; then echo build/asan; else echo "build/asan-$1"; fi; }

# One step of tools/asan.sh for one variant, with the build parallelism and the pytest workers
# of a share of the CPUs: the whole suite for the plain build, the forced_paths tests otherwise.
run() {
  local variant=$1 step=$2 share=$3 selection=(-m forced_paths tests)
  [ "$variant" = plain ] && selection=(tests)
  FORCE_PATH=$(force_path "$variant") ASAN_STEP=$step CMAKE_BUILD_PARALLEL_LEVEL=$share \
    PYTEST_JOBS="${PYTEST_JOBS--n $share --dist loadfile}" tools/asan.sh "${selection[@]}"
}

# Runs STEP for each variant at once, each into its log; then shows the logs in order.
side_by_side() {
  local step=$1 variant dir share pids=() failed=() i=0
  shift
  for variant in "$@"; do
    dir=$(build_dir "$variant")
    mkdir -p "$dir"
    share=$forced_share
    [ "$variant" = plain ] && share=$whole_share
    run "$variant" "$step" "$share" >"$dir/$step.log" 2>&1 &
    pids+=($!)
  done
  for variant in "$@"; do
    wait "${pids[$i]}" || failed+=("$variant")
    i=$((i + 1))
  done
  for variant in "$@"; do
    dir=$(build_dir "$variant")
    echo "paths: $step, $variant ($dir/$step.log)"
    cat "$dir/$step.log"
  done
  if (( ${#failed[@]} > 0 )); then
    echo "paths: the $step failed for: ${failed[*]}" >&2
    return 1
  fi
}

run "${variants[0]}" build "$cpus"
if (( ${#variants[@]} > 1 )); then
  side_by_side build "${variants[@]:1}"
fi
side_by_side test "${variants[@]}"
