#!/usr/bin/env bash
# Load test of tessaron-service with wrk: starts the service on a temporary folder,
# registers an account, pushes change-sets, then measures GET /api/sync/changesets
# and the offline POST /api/llm/chat. Prints requests/s and p99 per scenario.
#
#   bench/service_wrk.sh [path/to/tessaron-service] [connections] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build-service-bench/service/tessaron-service}"
conns="${2:-32}"
secs="${3:-10}"
threads=2
changesets=50

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
[ -x "$bin" ] || { echo "no service binary at $bin" >&2; exit 1; }

data="$(mktemp -d /tmp/tessaron-wrk-XXXXXX)"
log="$data/service.log"
cleanup() { [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$data"; }
trap cleanup EXIT

# Request logging off would hide nothing here, but logging to a file keeps the console clean.
"$bin" --data "$data" --port 0 >"$data/stdout" 2>"$log" &
pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$data/stdout" 2>/dev/null && break
  sleep 0.05
done
base="$(sed -n 's/^tessaron-service listening on \(http:[^ ]*\)$/\1/p' "$data/stdout")"
[ -n "$base" ] || { echo "service did not start" >&2; cat "$log" >&2; exit 1; }

token="$(curl -sf -X POST "$base/api/auth/register" -H 'Content-Type: application/json' \
  -d '{"email":"bench@example.org","password":"Bench-Password-1"}' | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')"
[ -n "$token" ] || { echo "registration failed" >&2; exit 1; }

ct="$(head -c 3000 /dev/urandom | base64 -w0)"
for i in $(seq "$changesets"); do
  curl -sf -o /dev/null -X POST "$base/api/sync/changesets" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' \
    -d "{\"libraryId\":\"bench-lib\",\"nonce\":\"bm9uY2Vub25jZW5v\",\"ciphertextBase64\":\"$ct\",\"sizeBytes\":3000}"
done

echo "service: $base  binary: $bin"
echo "wrk: $threads threads, $conns connections, ${secs}s per scenario; list holds $changesets change-sets of 3000 bytes"
for mode in changesets chat; do
  WRK_TOKEN="$token" WRK_MODE="$mode" WRK_LIBRARY="bench-lib" \
    wrk -t"$threads" -c"$conns" -d"${secs}s" --latency -s "$here/service_wrk.lua" "$base" | grep '^RESULT'
done
