#!/usr/bin/env bash
# The tests marked forced_paths against the sanitized builds that force each path (make paths):
#   tools/paths.sh PATH...
# The first path's build is compiled alone, then the others side by side: through ccache
# (tools/asan.sh) they take its objects of every file that their define leaves alone. Then the
# suites run side by side, each with its share of the CPUs as pytest workers (PYTEST_JOBS
# overrides it), each into a log of its own (build/asan-PATH/*.log) that is shown when all have
# ended. Fails when a build or a suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if (( $# == 0 )); then
  echo "usage: tools/paths.sh PATH..." >&2
  exit 2
fi
paths=("$@")
cpus=$(nproc 2>/dev/null || echo 2)
share=$(( (cpus + ${#paths[@]} - 1) / ${#paths[@]} ))

# Runs STEP of tools/asan.sh for each of the paths at once, each into its log, with the build
# parallelism and pytest workers of its share; shows the logs in order.
side_by_side() {
  local step=$1 path failed=()
  shift
  declare -A pid
  for path in "$@"; do
    mkdir -p "build/asan-$path"
    FORCE_PATH=$path ASAN_STEP=$step CMAKE_BUILD_PARALLEL_LEVEL=$share \
      PYTEST_JOBS="${PYTEST_JOBS--n $share --dist loadfile}" \
      tools/asan.sh -m forced_paths tests >"build/asan-$path/$step.log" 2>&1 &
    pid[$path]=$!
  done
  for path in "$@"; do
    wait "${pid[$path]}" || failed+=("$path")
  done
  for path in "$@"; do
    echo "paths: the $step of the $path path (build/asan-$path/$step.log)"
    cat "build/asan-$path/$step.log"
  done
  if (( ${#failed[@]} > 0 )); then
    echo "paths: the $step failed for: ${failed[*]}" >&2
    return 1
  fi
}

FORCE_PATH=${paths[0]} ASAN_STEP=build tools/asan.sh
if (( ${#paths[@]} > 1 )); then
  side_by_side build "${paths[@]:1}"
fi
side_by_side test "${paths[@]}"
