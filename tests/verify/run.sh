#!/usr/bin/env bash
# The ways to verify a drivesign signature on a server, each given a real
# signature made by drivesign-host from a simulated key drive, a forgery
# under the signer's name (a self-made certificate) and the signed text with
# changed bytes (CR LF for LF): each must accept the first and refuse the
# other two. The ways are those the
# documentation for web developers shows: drivesign verify, openssl cms
# -verify -CAfile, and the examples in examples/verify/ (Python with Debian's
# python3-m2crypto, Node.js with the pinned pkijs).
# Usage: tests/verify/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
repository=$PWD
build=$(realpath "${1:-build}")
drivesign=$build/drivesign
python=/usr/bin/python3

for needed in "$drivesign" /usr/bin/openssl "$python"; do
  [ -x "$needed" ] || { echo "verify examples: $needed is missing"; exit 1; }
done
if ! "$python" -c 'import M2Crypto' 2>/dev/null || [ ! -d node_modules/pkijs ]; then
  echo "verify examples: python3-m2crypto or node_modules/pkijs (npm ci) is missing"
  [ -n "${CI:-}" ] && exit 1
  echo "skipped"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
quiet() { "$@" >/dev/null 2>&1; }

# A certification authority, a signer it issued and a forger's certificate
# under the signer's name.
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 30 \
  -subj '/CN=ACME Signing CA/O=ACME' -addext 'keyUsage=critical,keyCertSign'
quiet openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout signer.key -out signer.csr \
  -utf8 -subj '/CN=Zoë Tester/O=ACME'
printf 'keyUsage=critical,digitalSignature,nonRepudiation\n' >signer.ext
quiet openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -days 10 -set_serial 0x1A2B -extfile signer.ext \
  -out signer.pem
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout forger.key -out forger.pem \
  -days 10 -utf8 -subj '/CN=Zoë Tester/O=ACME'

# Each signed by the real host from a simulated key drive of its own, as the
# browser asks it: one framed request on its standard input, one framed
# reply on its standard output (the host exits with status 1 on every path:
# its reply tells). Where drives cannot be simulated, by the host's code
# through drivesign request.
text='Pay 100 EUR to ACME\nfor order 4711, Zoë'
printf "$text" >text.txt
request="{\"command\": \"sign\", \"req_id\": \"1\", \"password\": \"key drive password\", \"data\": \"$text\"}"
frame='import struct, sys; body = sys.argv[1].encode(); sys.stdout.buffer.write(struct.pack("<I", len(body)) + body)'
unframe='import json, struct, sys; reply = sys.stdin.buffer.read(); (length,) = struct.unpack("<I", reply[:4])
sys.stdout.buffer.write(bytes.fromhex(json.loads(reply[4:4 + length])["p7s"]))'
simulated=yes
"$build/tests/with_simulated_drive" 0123456789AB true 2>/dev/null || {
  [ -n "${CI:-}" ] && { echo "verify examples: key drives cannot be simulated here"; exit 1; }
  echo "verify examples: key drives cannot be simulated here; signing through drivesign request"
  simulated=no
}
sign() {  # CERT KEY OUTPUT
  if [ $simulated = yes ]; then
    "$build/tests/with_simulated_drive" 0123456789AB sh -c '
      echo "key drive password" | "$1" create --drive "$DRIVESIGN_TEST_DRIVE" --cert "$2" --key "$3" --password-stdin --weak-password \
        >/dev/null && { "$4" -c "$5" "$6" | "$7"; true; }' \
      sign "$drivesign" "$1" "$2" "$python" "$frame" "$request" "$build/drivesign-host" | "$python" -c "$unframe" >"$3"
  else
    local drive=drive-$3
    mkdir "$drive"
    echo 'key drive password' | quiet "$drivesign" create --drive "$drive" --any-folder --cert "$1" --key "$2" \
      --password-stdin --weak-password
    "$drivesign" request --drive "$drive" --json "$request" |
      "$python" -c 'import json, sys; sys.stdout.buffer.write(bytes.fromhex(json.load(sys.stdin)["p7s"]))' >"$3"
  fi
}
sign signer.pem signer.key signature.p7s
sign forger.pem forger.key forged.p7s
sed 's/$/\r/' text.txt >changed.txt

passed=0
failed=0
# check WHAT EXPECTED REFUSAL COMMAND...: EXPECTED is 0 (exit 0), or
# "refused" (another exit status, and output holding REFUSAL).
check() {
  local what=$1 expected=$2 refusal=$3 status=0
  shift 3
  "$@" >output.txt 2>&1 || status=$?
  if { [ "$expected" = 0 ] && [ $status -eq 0 ]; } ||
     { [ "$expected" = refused ] && [ $status -ne 0 ] && grep -q -- "$refusal" output.txt; }; then
    passed=$((passed + 1))
    echo "ok: $what (exit $status): $(head -c 300 output.txt | tr '\n' ' ')"
  else
    failed=$((failed + 1))
    echo "FAILED: $what: exit $status, expected $expected"
    cat output.txt
  fi
}

for case in "a signature by the host:0:text.txt:signature.p7s" \
            "a self-made certificate under the signer's name:refused:text.txt:forged.p7s" \
            "CR LF where LF was signed:refused:changed.txt:signature.p7s"; do
  IFS=: read -r what expected data signature <<<"$case"
  check "drivesign verify, $what" "$expected" "not valid: " \
    "$drivesign" verify --data "$data" --signature "$signature" --ca ca.pem
  check "openssl cms -verify -CAfile, $what" "$expected" "CMS Verification failure" \
    openssl cms -verify -binary -inform DER -in "$signature" -content "$data" -CAfile ca.pem \
    -signer verified-signer.pem -out /dev/null
  check "examples/verify/verify.py, $what" "$expected" "not valid: " \
    "$python" "$repository/examples/verify/verify.py" "$data" "$signature" ca.pem
  check "examples/verify/verify.mjs, $what" "$expected" "not valid: " \
    node "$repository/examples/verify/verify.mjs" "$data" "$signature" ca.pem
done

# Why never -noverify: it takes the forgery.
check "openssl cms -verify -noverify takes the forgery under the signer's name" 0 "" \
  openssl cms -verify -binary -inform DER -in forged.p7s -content text.txt -noverify -out /dev/null

# The signer's names as text, from the certificate of a verified signature.
rm -f verified-signer.pem
quiet openssl cms -verify -binary -inform DER -in signature.p7s -content text.txt -CAfile ca.pem \
  -signer verified-signer.pem -out /dev/null
openssl x509 -in verified-signer.pem -noout -subject -issuer -serial -nameopt utf8 >names.txt
check "openssl x509 -nameopt utf8 names the signer as text" 0 "" grep -qx 'subject=CN=Zoë Tester, O=ACME' names.txt

echo "verify examples: $passed passed, $failed failed"
[ $failed -eq 0 ]
