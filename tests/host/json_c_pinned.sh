#!/bin/sh
# A json-c other than the one the request parser's wiping was reviewed
# against stops the build: the parser is compiled against a copy of json-c's
# headers that reports another version, and the compiler must refuse it with
# the review message.
# Usage: json_c_pinned.sh COMPILER SOURCE JSON_C_HEADER_DIR [COMPILER_ARGUMENTS...]
set -eu
compiler=$1 source=$2 headers=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$headers" "$work/json-c"
sed -i 's/^#define JSON_C_MINOR_VERSION .*/#define JSON_C_MINOR_VERSION 99/' "$work/json-c/json_c_version.h"
if "$compiler" -std=c++17 -fsyntax-only -I"$work" "$@" "$source" 2>"$work/errors"; then
  echo "the request parser compiled against json-c headers of another version"
  exit 1
fi
if ! grep -q "review" "$work/errors"; then
  cat "$work/errors"
  exit 1
fi
echo "refused: json-c version pinned"
