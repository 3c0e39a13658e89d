#!/usr/bin/env bash
# Builds drivesign and shows the host answering framed requests.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" python3
build_into build

ask_host() {
  local request=$1
  echo "request: $request"
  printf 'reply:   '
  python3 -c 'import struct, sys; t = sys.argv[1].encode(); sys.stdout.buffer.write(struct.pack("<I", len(t)) + t)' "$request" \
    | ./build/drivesign-host | tail -c +5
  echo
}

ask_host '{"command": "version", "req_id": "1", "password": "", "data": ""}'
ask_host '{"command": "state", "req_id": "2", "password": "", "data": ""}'
