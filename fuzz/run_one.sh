#!/usr/bin/env bash
# Runs one fuzz target for DRIVESIGN_FUZZ_SECONDS seconds (20 by default) on
# a copy of its seed corpus (the repository's corpus stays as it is). Fails on
# the first crash, leak, timeout, out-of-memory or sanitizer report, and
# leaves the input that caused it in ARTIFACTS. CTest runs it for every
# target (fuzz/CMakeLists.txt); fuzz/run.sh sets the time.
#
#   fuzz/run_one.sh FUZZER CORPUS ARTIFACTS
set -euo pipefail

fuzzer=$1 corpus=$2 artifacts=$3
seconds=${DRIVESIGN_FUZZ_SECONDS:-20}
target=$(basename "$fuzzer" _fuzzer)

mkdir -p "$artifacts"
work=$(mktemp -d /tmp/drivesign-fuzz-XXXXXX)
log="$work.log"
trap 'rm -rf "$work" "$log"' EXIT
cp "$corpus"/* "$work"/

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || echo /usr/lib/llvm-14/bin/llvm-symbolizer)}

if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$work" >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "FAILED: $target (the input is in $artifacts)" >&2
  exit 1
fi
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "$target: ${executions:-?} executions in ${seconds}s, corpus $(ls "$work" | wc -l) inputs"
