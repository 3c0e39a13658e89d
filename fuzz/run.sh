#!/usr/bin/env bash
# Builds the fuzz targets when needed and runs each for SECONDS seconds on a
# copy of its seed corpus (the repository's corpus stays as it is). Fails on
# the first crash, leak, timeout, out-of-memory or sanitizer report, and
# leaves the input that caused it in the build folder's fuzz-artifacts/.
#
#   ./fuzz/run.sh SECONDS [TARGET...]     e.g. ./fuzz/run.sh 20, ./fuzz/run.sh 600 read_node
#
# DRIVESIGN_FUZZ_BUILD names the build folder (default build-fuzz).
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

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DDRIVESIGN_BUILD_FUZZERS=ON -DDRIVESIGN_BUILD_TESTS=OFF -DDRIVESIGN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/%/_fuzzer}"

artifacts="$PWD/$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/drivesign-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || echo /usr/lib/llvm-14/bin/llvm-symbolizer)}

for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  log="$work/$target.log"
  if ! "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAILED: $target (the input is in $artifacts)" >&2
    exit 1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: ${executions:-?} executions in ${seconds}s, corpus $(ls "$corpus" | wc -l) inputs"
done
