#!/usr/bin/env bash
# Builds drivesign and runs every test: the suites (the host under valgrind
# among them), FAT32 key drives in a user-mode-linux kernel, the extension's unit and real-browser suites, the Debian
# package from build to purge, the suites again under AddressSanitizer and
# UndefinedBehaviorSanitizer, every fuzz target for a short while, and the
# Windows host, cross-built with mingw-w64, with its suites under Wine.
# Each build is a preset of CMakePresets.json and CTest runs its tests.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${HARDENING_PACKAGES[@]}" "${LINT_PACKAGES[@]}" \
  "${BROWSER_PACKAGES[@]}"
ensure_node_modules

# The C++ suites, then the extension's unit tests (Node), the real-browser
# suites (headless Chromium and Firefox ESR with a simulated key drive) and
# the Debian package: built, checked, linted, installed, used in a real
# browser, removed and purged.
cmake --workflow --preset test

# FAT32 key drives in a real kernel: Debian's user-mode-linux boots with a
# crafted FAT32 image as its disk and runs the host and the tool inside.
tests/uml/run.sh build

# Any sanitizer report fails the run: the reporting process aborts, and the
# host's tests also require an empty standard error.
cmake --workflow --preset asan

# Every fuzz target for 20 seconds: long enough to replay the seed corpora
# and catch a regression on inputs near them; fuzz/run.sh with a longer time
# is the real search.
cmake --workflow --preset fuzz

# The Wine suites use the Linux build above (its tool writes their key drives).
./scripts/build-windows.sh
ctest --preset windows
