#!/usr/bin/env bash
# Builds drivesign and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}"
build_into build
ctest --test-dir build --output-on-failure -j2
