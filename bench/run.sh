#!/usr/bin/env bash
# Whole-process benchmark of drivesign-host. The browser starts a new host for
# every request, so what a user waits for is the whole process; this times it
# from outside, side by side with peers on the same inputs:
#   "version"            against bare_process (links libcrypto and json-c, exits),
#                        and against parse_process (reads and parses the
#                        request with json-c, writes the reply)
#   "state", "info"      against the same bare process
#   "sign" RSA 2048, RSA 4096, EC P-256 (800 bytes of data)
#                        against openssl cms -sign with the same certificate,
#                        the same key encrypted the same way (PBES2,
#                        PBKDF2-SHA256, AES-256-CBC, the same iteration count)
# and the peak resident memory and minor page faults of host and peer
# (/usr/bin/time -f '%M %R'), and
# the container tree reader's time per byte at 4 MiB against 64 KiB. The
# real host gets a key drive from the tests' drive simulation (root, mount
# namespaces). Prints a table of medians and ratios host/peer and writes it to
# bench/results.md. DRIVESIGN_HOST=path times another build of the host.
# Usage: bench/run.sh [ROUNDS]   (40 by default; each round runs every command
# 5 times: short rounds keep host and peer close in time, so a slower spell
# of a shared machine falls on both)
#        bench/run.sh --callgrind   (instructions instead of time, which stay
# the same however busy the machine is: one "version", "state" and "sign"
# request and the bare process under callgrind, split by
# bench/callgrind_split.py into start-up, OpenSSL start, drive discovery and
# the request, with the wiping free() and OpenSSL's allocation hooks)
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."

readonly serial="BENCH-5E21A0"
readonly password="bench kettle 7 vinyl granola"
readonly container_name="924a98573ce1437bc75432a647f27508"
readonly kinds=(rsa2048 rsa4096 ec256)

# With the simulated drive plugged in: makes the containers there, bound to
# the drive, keeps them in $work (use_key KIND puts one in place), and checks
# that the host answers every command "ok" with the RSA 2048 key.
prepare_key_drive() {
  local kind command reply
  for kind in "${kinds[@]}"; do
    printf '%s\n' "$password" | build/drivesign create --drive "$DRIVESIGN_TEST_DRIVE" --bind --password-stdin \
      --cert "$work/$kind-cert.pem" --key "$work/$kind-key.pem" >/dev/null
    mv "$DRIVESIGN_TEST_DRIVE/.../$container_name" "$work/$kind.container"
  done
  # The host exits with status 1 on every path, so hyperfine ignores exit
  # statuses.
  use_key rsa2048
  for command in version state info sign; do
    reply=$("$host" <"$work/$command.frame" | tail -c +5 || true)
    case $reply in
      *'"code": "ok"'* | *'"algoritm"'*) ;;
      *) echo "bench: the host answered $command with: $reply" >&2; exit 1 ;;
    esac
  done
}
use_key() { cp "$work/$1.container" "$DRIVESIGN_TEST_DRIVE/.../$container_name"; }

# With the simulated drive plugged in: one request of "version", "state" and
# "sign" (RSA 2048) and the bare process, each under callgrind, into $work.
profile_on_key_drive() {
  prepare_key_drive
  use_key rsa2048
  valgrind --tool=callgrind --callgrind-out-file="$work/bare.cg" build/bench/bare_process </dev/null 2>/dev/null || true
  local command
  for command in version state sign; do
    valgrind --tool=callgrind --callgrind-out-file="$work/$command.cg" "$host" <"$work/$command.frame" \
      >/dev/null 2>&1 || true
  done
}

# With the simulated drive plugged in: times everything.
measure_on_key_drive() {
  local rounds=$1
  local runs=$runs_per_round
  local command kind
  prepare_key_drive

  # Times round $1 of two commands, given as NAME COMMAND NAME COMMAND, into
  # the JSON file $2, the first one first on odd rounds and the second one
  # first on even rounds. Whatever hyperfine runs first in an invocation may
  # run slower (the machine settling after the previous invocation); taking
  # turns lays that evenly on host and peer.
  time_in_turn() {
    local round=$1 json=$2
    local -a one=(-n "$3" "$4") other=(-n "$5" "$6")
    if ((round % 2 == 0)); then
      local -a swap=("${one[@]}")
      one=("${other[@]}")
      other=("${swap[@]}")
    fi
    hyperfine -N --ignore-failure --style none --warmup 1 --runs "$runs" --export-json "$json" "${one[@]}" "${other[@]}" \
      >/dev/null 2>>"$work/hyperfine.log"
  }

  # hyperfine's warnings (short commands, exit status 1) go to a log that is
  # shown only when it fails.
  trap 'cat "$work/hyperfine.log" >&2' ERR
  # No shell: each command starts through the same small static launcher.
  local feed=build/bench/stdin_from
  local peer_sign="openssl cms -sign -binary -outform DER -in $work/data.bin -out /dev/null"
  local round
  for ((round = 1; round <= rounds; round++)); do
    use_key rsa2048
    time_in_turn "$round" "$work/round$round-version.json" version "$feed $work/version.frame $host" \
      bare "$feed /dev/null build/bench/bare_process"
    time_in_turn "$round" "$work/round$round-parse.json" version-beside-parse "$feed $work/version.frame $host" \
      parse "$feed $work/version.frame build/bench/parse_process"
    time_in_turn "$round" "$work/round$round-drive.json" state "$feed $work/state.frame $host" \
      info "$feed $work/info.frame $host"
    for kind in "${kinds[@]}"; do
      use_key "$kind"
      time_in_turn "$round" "$work/round$round-$kind.json" "sign-$kind" "$feed $work/sign.frame $host" \
        "openssl-$kind" "$feed /dev/null $peer_sign -signer $work/$kind-cert.pem -inkey $work/$kind-key-enc.pem -passin 'pass:$password'"
    done
  done

  # Peak resident memory and minor page faults, five runs of each program:
  # the largest peak and the fewest faults count. Where a page fault costs
  # as much as thousands of instructions (on a paravirtualised machine), the
  # faults tell more of a short process's time than its instructions do, and
  # unlike times they hardly move from run to run.
  sample_usage() {
    local name=$1 input=$2 sample
    shift 2
    for sample in 1 2 3 4 5; do
      /usr/bin/time -f '%M %R' -a -o "$work/usage-$name" "$@" <"$input" >/dev/null || true
    done
  }
  use_key rsa2048
  for command in version state info; do
    sample_usage "$command" "$work/$command.frame" "$host"
  done
  sample_usage bare /dev/null build/bench/bare_process
  sample_usage parse "$work/version.frame" build/bench/parse_process
  for kind in "${kinds[@]}"; do
    use_key "$kind"
    sample_usage "sign-$kind" "$work/sign.frame" "$host"
    sample_usage "openssl-$kind" /dev/null openssl cms -sign -binary -outform DER -in "$work/data.bin" -out /dev/null \
      -signer "$work/$kind-cert.pem" -inkey "$work/$kind-key-enc.pem" -passin "pass:$password"
  done
}

readonly runs_per_round=5
host=${DRIVESIGN_HOST:-build/drivesign-host}

if [ "${1:-}" = --on-key-drive ]; then
  work=$2
  measure_on_key_drive "$3"
  exit 0
fi
if [ "${1:-}" = --profile-on-key-drive ]; then
  work=$2
  profile_on_key_drive
  exit 0
fi

profile=false
if [ "${1:-}" = --callgrind ]; then
  profile=true
  shift
fi
rounds=${1:-40}
source scripts/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build_preset test drivesign-host drivesign-tool with_simulated_drive bare_process parse_process stdin_from \
  tree_reader_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Signers: self-signed certificates with unencrypted keys for drivesign
# create, and each key encrypted for openssl as the host's key is: PKCS#8,
# PBES2 with PBKDF2-HMAC-SHA256 and AES-256-CBC, 2048 iterations (OpenSSL's
# default, which the tool's PEM_write_bio_PKCS8PrivateKey uses).
for kind in "${kinds[@]}"; do
  case $kind in
    rsa2048) newkey=(-newkey rsa:2048) ;;
    rsa4096) newkey=(-newkey rsa:4096) ;;
    ec256) newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256) ;;
  esac
  openssl req -x509 "${newkey[@]}" -nodes -days 30 -subj "/CN=drivesign bench $kind" \
    -keyout "$work/$kind-key.pem" -out "$work/$kind-cert.pem" 2>/dev/null
  openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 2048 -passout "pass:$password" \
    -in "$work/$kind-key.pem" -out "$work/$kind-key-enc.pem"
done

# 800 bytes of data (a request is at most 1023 bytes) and the four request frames.
python3 - "$work" "$password" <<'EOF'
import json, struct, sys
work, password = sys.argv[1], sys.argv[2]
data = ("Pay 100 EUR to ACME, invoice 2024-117. " * 21)[:800]
open(work + "/data.bin", "w").write(data)
for command in ("version", "state", "info", "sign"):
    text = json.dumps({"command": command, "req_id": "1", "password": password,
                       "data": data if command == "sign" else ""}).encode()
    open(work + "/" + command + ".frame", "wb").write(struct.pack("<I", len(text)) + text)
EOF

if $profile; then
  echo "Instructions of one request each under callgrind (DRIVESIGN_HOST=$host):"
  build/tests/with_simulated_drive "$serial" bash "$script" --profile-on-key-drive "$work"
  python3 bench/callgrind_split.py "$work/bare.cg" version="$work/version.cg" state="$work/state.cg" \
    sign="$work/sign.cg"
  exit 0
fi

# The host is timed as the packages install it: without the debug
# information of the test build (dh_strip takes it out of the .deb).
if [ -z "${DRIVESIGN_HOST:-}" ]; then
  strip -o "$work/drivesign-host" "$host"
  host=$work/drivesign-host
  export DRIVESIGN_HOST=$host
fi
echo "Timing $rounds rounds of $runs_per_round runs per command (DRIVESIGN_HOST=$host) ..."
build/tests/with_simulated_drive "$serial" bash "$script" --on-key-drive "$work" "$rounds"
# The container tree reader must stay linear in the plaintext size: reading
# is the budget; reading and destroying the tree, as a container load does,
# is shown beside it (freeing a tree of many megabytes outruns the caches).
# Each size is timed five times, the runs of all sizes shuffled together, and
# the least time counts: another process taking the processor, or a slower
# spell of the machine, only ever adds time, and seldom to every run of one
# size while sparing the other.
build/bench/tree_reader_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$work/tree.json" >/dev/null

python3 - "$work" "$rounds" "$runs_per_round" <<'EOF'
import datetime, glob, json, os, platform, re, statistics, sys
work, rounds, runs_per_round = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times, cpu_means = {}, {}
for path in glob.glob(work + "/round*.json"):
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        cpu_means.setdefault(result["command"], []).append(result["user"] + result["system"])
median = {name: statistics.median(values) * 1000 for name, values in times.items()}
# Processor time (user + system, mean of the rounds' means): steadier than
# wall time on a busy machine, shown beside it.
cpu = {name: statistics.mean(values) * 1000 for name, values in cpu_means.items()}
def usage(name):
    """Largest peak RSS in MiB and fewest minor page faults of five runs."""
    # /usr/bin/time also notes the exit status 1 on a line of its own.
    samples = [[int(field) for field in line.split()] for line in open(work + "/usage-" + name)
               if re.fullmatch(r"\d+ \d+\s*", line)]
    return max(peak for peak, _ in samples) / 1024, min(faults for _, faults in samples)

rows = [  # command, host timing, peer, peer timing, host usage, budget host/peer
    ('"version"', "version", "bare process", "bare", "version", 1.05),
    ('"version"', "version-beside-parse", "parse process", "parse", "version", None),
    ('"state"', "state", "bare process", "bare", "state", None),
    ('"info"', "info", "bare process", "bare", "info", None),
    ('"sign" RSA 2048', "sign-rsa2048", "openssl cms -sign", "openssl-rsa2048", "sign-rsa2048", 0.83),
    ('"sign" RSA 4096', "sign-rsa4096", "openssl cms -sign", "openssl-rsa4096", "sign-rsa4096", 0.90),
    ('"sign" EC P-256', "sign-ec256", "openssl cms -sign", "openssl-ec256", "sign-ec256", 0.90),
]
model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
             platform.processor())
lines = [
    "# Whole-process benchmark",
    "",
    "%s on %s: %s, %d cores, Linux %s, load average %.1f at the end. `bench/run.sh %d`: medians of %d "
    "runs per command, host and peer timed side by side in each round." % (
        datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), platform.node(), model, os.cpu_count(),
        platform.release(), os.getloadavg()[0], rounds, runs_per_round * rounds),
    "",
    "| command | host ms | peer | peer ms | host/peer | budget | host/peer CPU time | page faults host/peer "
    "| host peak RSS MiB |",
    "|---|---:|---|---:|---:|---:|---:|---:|---:|",
]
over = []
for label, host, peer, peer_key, host_usage, budget in rows:
    ratio = median[host] / median[peer_key]
    peak, faults = usage(host_usage)
    peer_faults = usage(peer_key)[1]
    if budget is not None and ratio > budget:
        over.append("%s: ratio %.2f over %.2f" % (label, ratio, budget))
    if peak > 6:
        over.append("%s: peak RSS %.1f MiB over 6 MiB" % (label, peak))
    lines.append("| %s | %.2f | %s | %.2f | %.2f | %s | %.2f | %d / %d | %.1f |" % (
        label, median[host], peer, median[peer_key], ratio,
        "%.2f" % budget if budget is not None else "-", cpu[host] / cpu[peer_key], faults, peer_faults, peak))
per_byte = {}  # (benchmark, KiB): least seconds per byte
for run in json.load(open(work + "/tree.json"))["benchmarks"]:
    if run["run_type"] == "iteration":
        key = (run["run_name"].split("/")[0], int(run["plaintext_bytes"]) // 1024)
        per_byte[key] = min(per_byte.get(key, run["time_per_byte"]), run["time_per_byte"])
def linearity(benchmark):
    sizes = sorted(size for name, size in per_byte if name == benchmark)
    return sizes[-1], sizes[1], per_byte[(benchmark, sizes[-1])] / per_byte[(benchmark, sizes[1])]
large, medium, reading = linearity("BM_ReadNode")
destroying = linearity("BM_ReadAndDestroyNode")[2]
if reading > 1.3:
    over.append("tree reader: %.2f over 1.30" % reading)
lines.append("")
lines.append("Tree reader, time per byte of a %d KiB plaintext / of a %d KiB one, least of five each: %.2f "
             "(budget 1.30); reading and destroying the tree: %.2f." % (large, medium, reading, destroying))
lines.append("")
lines.append("Over budget: " + ("; ".join(over) if over else "nothing") + ".")
text = "\n".join(lines) + "\n"
print(text)
open("bench/results.md", "w").write(text)
EOF
echo "Written to bench/results.md"
