#!/bin/sh
# The program must end with exit status 1, as the host does on every path,
# and write nothing to standard error (no runtime message, no abort).
# Usage: ends_quietly.sh PROGRAM
set -u
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
"$1" 2>"$errors"
status=$?
if [ "$status" -ne 1 ] || [ -s "$errors" ]; then
  echo "exit status $status (expected 1), standard error:"
  cat "$errors"
  exit 1
fi
echo "ended with exit status 1, nothing written"
