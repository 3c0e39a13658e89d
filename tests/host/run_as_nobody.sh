#!/bin/sh
# Usage: run_as_nobody.sh SETPRIV PROGRAM [ARGUMENT...]
# Runs PROGRAM as user and group nobody, with no other groups, from a copy in
# a folder of its own: the build tree may lie below a folder that only its
# owner may enter, as a clone in a mktemp -d folder does. Exits 77 (skipped)
# unless run as root, the only user who may switch to another.
set -eu
[ "$(id -u)" = 0 ] || exit 77
setpriv=$1 program=$2
shift 2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
chmod 755 "$folder"
cp "$program" "$folder/"
cd "$folder"
"$setpriv" --reuid=65534 --regid=65534 --clear-groups "$folder/$(basename "$program")" "$@"
