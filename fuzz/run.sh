#!/usr/bin/env bash
# Builds the fuzz targets when needed and runs each for SECONDS seconds, two
# at a time, through CTest (fuzz/run_one.sh runs one). Fails on the first
# crash, leak, timeout, out-of-memory or sanitizer report, and leaves the
# input that caused it in the build folder's fuzz-artifacts/.
#
#   ./fuzz/run.sh SECONDS [TARGET...]     e.g. ./fuzz/run.sh 20, ./fuzz/run.sh 600 read_node
#
# DRIVESIGN_FUZZ_BUILD names the build folder (default build-fuzz, the fuzz preset's).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
build=${DRIVESIGN_FUZZ_BUILD:-build-fuzz}
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for folder in fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/%/_fuzzer}"

# Each test is named fuzz_TARGET; its time limit leaves a minute beyond the run.
pattern="^fuzz_($(IFS='|'; echo "${targets[*]}"))\$"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! DRIVESIGN_FUZZ_SECONDS=$seconds ctest --test-dir "$build" --verbose --no-tests=error -j2 \
     --timeout $((seconds + 60)) -R "$pattern" >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
sed -n 's/^[0-9]*: \([a-z_0-9]*: .* executions in .*\)/\1/p' "$log"
