#!/usr/bin/env bash
# Builds drivesign and does the real job on a throwaway key drive: a test
# signer, a key container written with drivesign create, the host's answers
# to "version", "state", "info" and "sign" for that drive, and the signature
# verified with openssl. Leaves nothing behind; safe to run again.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" openssl python3
build_preset release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive="$work/drive"
mkdir "$drive"
# A passphrase of six random words, as drivesign offers one for a new key drive.
password=$(./build/drivesign create --generate-password)
data='Pay 100 EUR to ACME, invoice 2024-117'

section() { printf '\n== %s\n' "$1"; }

# Asks the host's request handling about the drive folder, as the browser
# extension would ask drivesign-host.
ask() {
  local request
  request=$(python3 -c 'import json, sys
print(json.dumps({"command": sys.argv[1], "req_id": "1", "password": sys.argv[2], "data": sys.argv[3]}))' \
    "$1" "$password" "${2:-}")
  echo "request: $request" >&2
  ./build/drivesign request --drive "$drive" --json "$request"
}

section "A test signer: a self-signed certificate and its key (openssl req -x509)"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=drivesign demo signer/O=drivesign" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl x509 -in "$work/cert.pem" -noout -subject -enddate

section "drivesign create: a key container on the throwaway drive $drive"
# The folder stands for a USB stick: --any-folder writes where the host
# itself would not look, since it is no removable drive.
printf '%s\n' "$password" |
  ./build/drivesign create --drive "$drive" --any-folder --cert "$work/cert.pem" --key "$work/key.pem" --password-stdin
ls -l "$drive/..."

section "drivesign check: what the host sees there"
printf '%s\n' "$password" | ./build/drivesign check --drive "$drive" --password-stdin

section "The host's answers"
for command in version state info; do
  echo "reply:   $(ask "$command")"
done
reply=$(ask sign "$data")
python3 -c 'import json, sys
reply = json.loads(sys.argv[1])
p7s = reply["p7s"]
print("reply:   code %s, p7s %s... (%d hex digits)" % (reply["code"], p7s[:48], len(p7s)))
open(sys.argv[2], "wb").write(bytes.fromhex(p7s))' "$reply" "$work/signature.der"

section "The signature, verified with openssl cms over the signed data"
printf '%s' "$data" >"$work/data.txt"
openssl cms -verify -binary -inform DER -in "$work/signature.der" -content "$work/data.txt" -noverify -out /dev/null
