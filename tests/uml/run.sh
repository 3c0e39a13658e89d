#!/usr/bin/env bash
# FAT32 key drives in a real Linux kernel: boots Debian's user-mode-linux
# kernel (its vfat driver is the real one) with a FAT32 image crafted here as
# its disk, once holding the key folder "..." as Windows writes it (a
# long-name entry beside a checksummed 8.3 entry; a decoy "...." listed before
# it), once holding the container only in a folder "....". The real host and
# tool run inside the guest (tests/uml/guest.sh); their answers are judged
# here, the signature with openssl cms.
# Usage: tests/uml/run.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh
build=$(realpath "${1:-build}")

# Skips with the reason, or fails when CI is set: a suite that cannot run
# must not pass silently there.
cannot_run() {
  if [ -n "${CI:-}" ]; then
    echo "uml suite: cannot run: $1" >&2
    exit 1
  fi
  echo "uml suite: skipped: $1"
  exit 0
}

failures=0
fail() {
  echo "uml suite: FAIL: $1" >&2
  failures=$((failures + 1))
}

[ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null || cannot_run "installing user-mode-linux needs root or sudo"
ensure_packages "${UML_PACKAGES[@]}"
if [ ! -x "$build/drivesign-host" ] || [ ! -x "$build/drivesign" ]; then
  cannot_run "no drivesign-host and drivesign in $build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
container_name=924a98573ce1437bc75432a647f27508

subject="/CN=FAT32 Tester/O=drivesign uml tests"
# A signer and a container written by the real tool onto a plain folder.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 30 -subj "$subject" 2>/dev/null
printf 'Fjord kettle 7 vinyl granola' >"$work/password"
printf 'Pay 100 EUR to ACME' >"$work/data"
mkdir "$work/plain"
"$build/drivesign" create --drive "$work/plain" --any-folder --cert "$work/cert.pem" --key "$work/key.pem" \
  --password-file "$work/password" >/dev/null
head -c 300 /dev/urandom >"$work/junk"

# Formats a 64 MiB FAT32 image and fills it with the folders given
# (LONG_NAME SHORT_NAME FILE each); fsck.fat must call it clean.
make_image() {
  local image=$1
  shift
  truncate -s 64M "$image"
  mkfs.fat -F 32 -n STICK "$image" >/dev/null
  local folders=()
  while [ $# -gt 0 ]; do
    folders+=(--folder "$1" "$2" "$3")
    shift 3
  done
  python3 tests/uml/fill_fat_image.py "$image" "${folders[@]}" --file-name "$container_name"
  fsck.fat -n "$image" >"$image.fsck" || { cat "$image.fsck"; fail "fsck.fat finds $image unclean"; }
}

# Boots the guest on image; its results land in folder.
boot() {
  local image=$1 folder=$2
  mkdir "$folder"
  timeout 300 linux.uml mem=256M root=/dev/root rootfstype=hostfs rootflags=/ ro "ubd0=$image" \
    init="$PWD/tests/uml/guest.sh" "DRIVESIGN_RESULTS=$folder" "DRIVESIGN_BUILD=$build" "DRIVESIGN_WORK=$work" \
    con=null con0=null,fd:1 >"$folder/console.log" 2>&1 </dev/null || true
  if [ ! -f "$folder/finished" ]; then
    tail -20 "$folder/console.log" "$folder/guest.log" 2>/dev/null || true
    fail "the guest did not finish on $(basename "$image")"
  fi
}

member() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], ""))' "$1" "$2"; }

expect_member() {
  local file=$1 key=$2 expected=$3 actual
  actual=$(member "$file" "$key" 2>/dev/null) || actual="(no reply)"
  [ "$actual" = "$expected" ] || fail "$(basename "$(dirname "$file")") $(basename "$file"): \"$key\" is \"$actual\", not \"$expected\""
}

started=$SECONDS
make_image "$work/key.img" '....' 'DOTS~2' "$work/junk" '...' 'DOTS~1' "$work/plain/.../$container_name"
make_image "$work/four-dots.img" '....' '7154~1' "$work/plain/.../$container_name"

echo "== The key folder \"...\" on FAT32"
boot "$work/key.img" "$work/key"
expect_member "$work/key/state.json" code ok
expect_member "$work/key/info.json" subj "$subject"
expect_member "$work/key/sign.json" code ok
{ member "$work/key/sign.json" p7s 2>/dev/null || true; } | xxd -r -p >"$work/signature.der"
openssl cms -verify -binary -inform DER -in "$work/signature.der" -content "$work/data" -CAfile "$work/cert.pem" \
  -purpose any -out /dev/null 2>"$work/verify.log" || { cat "$work/verify.log"; fail "the signature does not verify"; }
grep -q "/run/media/tester/STICK/.../$container_name (the host uses this one)" "$work/key/drives.txt" ||
  fail "drivesign drives does not report the container: $(cat "$work/key/drives.txt")"
if [ "$(cat "$work/key/check.rc" 2>/dev/null)" != 0 ] ||
  ! grep -q "^Container: .*/\.\.\./$container_name$" "$work/key/check.txt"; then
  fail "drivesign check does not report the container: $(cat "$work/key/check.txt" 2>/dev/null)"
fi

echo "== A container only in a folder \"....\""
boot "$work/four-dots.img" "$work/four-dots"
expect_member "$work/four-dots/state.json" code err_no_storage

echo "uml suite: $((SECONDS - started)) s"
[ "$failures" -eq 0 ] || exit 1
echo "uml suite: passed"
