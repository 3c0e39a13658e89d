#!/usr/bin/env bash
# Builds drivesign and runs every test: the suites (the host under valgrind
# among them), FAT32 key drives in a user-mode-linux kernel, the extension's unit and real-browser suites, the Debian
# package from build to purge, the suites again under AddressSanitizer and
# UndefinedBehaviorSanitizer, every fuzz target for a short while, and the
# Windows host, cross-built with mingw-w64, with its suites under Wine.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${HARDENING_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}"
build_into build -DDRIVESIGN_BUILD_TESTS=ON -DDRIVESIGN_BUILD_BENCHMARKS=ON
ctest --test-dir build --output-on-failure --no-tests=error -j2

# FAT32 key drives in a real kernel: Debian's user-mode-linux boots with a
# crafted FAT32 image as its disk and runs the host and the tool inside.
tests/uml/run.sh build

# The extension: its unit tests, then the real-browser suites (headless
# Chromium and Firefox ESR with a simulated key drive).
ensure_node_modules
node --test tests/extension/
tests/browser/run.sh

# The Debian package: built, checked, linted, installed, used in a real
# browser, removed and purged.
tests/package/run.sh

# Any sanitizer report fails the run: the reporting process aborts, and the
# host's tests also require an empty standard error.
build_into build-asan -DDRIVESIGN_BUILD_TESTS=ON -DDRIVESIGN_SANITIZE=ON -DDRIVESIGN_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j2

# Long enough to replay the seed corpora and catch a regression on inputs
# near them; fuzz/run.sh with a longer time is the real search.
./fuzz/run.sh 20

# The Wine suites use the Linux build above (its tool writes their key drives).
./scripts/build-windows.sh
ctest --test-dir build-windows --output-on-failure --no-tests=error -j2
